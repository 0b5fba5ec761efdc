/*
 * Checks that page templates load, that bad template text is refused with an exact message, and
 * that the home page shows the right parts for its data. Templates come either from the embedded
 * set or from name and text pairs given by a test. Rendering then takes a ViewData, and the tests
 * search the resulting HTML for fixed phrases. A change of wording in the home template therefore
 * has to be matched here.
 */
#include "web/templates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vlt::web {
namespace {

using ::testing::HasSubstr;

TEST(TemplatesTest, EmbeddedTemplatesLoad) {
  Result<Templates> templates = Templates::Load();
  ASSERT_TRUE(templates) << templates.error().message();
  for (const char* name : {"home", "tx", "head", "topbar", "banner", "footer"}) {
    EXPECT_TRUE(templates->Has(name)) << name;
  }
}

// Syntax errors and unknown partials are found while the templates are built, before anything is
// rendered. Two kinds of tag are refused although they are well formed: those that print a value
// unescaped and those that change the delimiters.
TEST(TemplatesTest, BrokenTemplatesAreRefused) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"{{#a}}x", "template page: unclosed section \"a\""},
      {"{{#a}}{{/b}}", "template page: section end \"b\" does not match"},
      {"{{/a}}", "template page: section end \"a\" does not match"},
      {"{{> missing}}", "template page: unknown partial \"missing\""},
      {"{{{raw}}}", "template page: unescaped values are not allowed"},
      {"{{&raw}}", "template page: unescaped values are not allowed"},
      {"{{=<% %>=}}", "template page: delimiter changes are not allowed"},
      {"{{open", "template page: unclosed tag"},
  };
  for (const Case& c : cases) {
    // The broken text is always the source called `page`, next to a valid `part`, so the name in
    // the message must be that of the broken template.
    Result<Templates> t = Templates::FromSources({{"page", c.text}, {"part", "p"}});
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().message(), c.message);
  }
  // The counterpart to the refusals: nested and inverted sections, a comment and a known partial
  // are accepted. `page` includes `part` although it is listed before it.
  EXPECT_TRUE(Templates::FromSources(
      {{"page", "{{#a}}{{^b}}{{> part}}{{! note}}{{/b}}{{/a}}"}, {"part", "{{x}}"}}));
}

TEST(TemplatesTest, RendersFirstRunAndWalletLayoutsWithEscaping) {
  Result<Templates> templates = Templates::Load();
  ASSERT_TRUE(templates);
  // `Wallet.Exists` is not set here, and that selects the first-run layout.
  ViewData first;
  first.Title = "VLT Wallet";
  first.Overview.Wallet.Path = "/w/simnet/wallet.json";
  // Markup in a value shows whether it is escaped; the slash has to be escaped too, as `&#x2F;`.
  first.Error = "<script>alert(1)</script>";
  std::string page = templates->Render("home", first);
  EXPECT_THAT(page, HasSubstr("Set up Veltrium Wallet"));
  EXPECT_THAT(page, HasSubstr("Use This Endpoint"));
  EXPECT_THAT(page, HasSubstr("Create Wallet"));
  EXPECT_THAT(page, HasSubstr("Restore Wallet"));
  EXPECT_THAT(page, HasSubstr("&lt;script&gt;alert(1)&lt;&#x2F;script&gt;"));
  // This looks at the entire page, so the template itself may not contain a bare script tag
  // either.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("Switch Endpoint"), std::string::npos);
  EXPECT_EQ(page.find("aria-label=\"Wallet sections\""), std::string::npos);

  // The copy keeps the title and wallet path; the lines below change just what turns the first-run
  // page into the wallet page.
  ViewData full = first;
  full.Error.clear();
  full.Notice = "Wallet created.";
  full.Overview.Wallet.Exists = true;
  full.Overview.Wallet.Network = "simnet";
  // The key list is optional, so it has to be created before a key can be added through it.
  full.Overview.Wallet.Keys.emplace();
  // The empty label is what makes the page show "Unnamed key".
  full.Overview.Wallet.Keys->push_back({"", "SsAddr1", "02ab", {}});
  // Amounts are whole numbers of the smallest unit, with 100000000 to one VLT, so this is shown as
  // 1.50000000 VLT.
  full.Overview.Balance.Total = 150000000;
  // Rendering does not pick a key by itself in this test; the address in the QR link comes from
  // the data set here.
  full.SelectedKey = full.Overview.Wallet.Keys->front();
  page = templates->Render("home", full);
  for (const char* text : {"Wallet created.",
                           "Overview",
                           "Receive",
                           "Send VLT",
                           "New Address",
                           "Switch Endpoint",
                           "Save Endpoint",
                           "Switch to this endpoint right away",
                           "Download pubkeys.txt",
                           "Download wallet.json",
                           "3-of-5 project multisig",
                           "1.50000000 VLT",
                           "Unencrypted",
                           "No UTXOs available yet.",
                           "No wallet activity yet.",
                           "No archived wallet backups yet.",
                           "Unnamed key",
                           "Replace the current wallet and archive the old one first",
                           "Defaults to first wallet address",
                           "Search by txid or address",
                           "Node offline",
                           "&#x2F;receive&#x2F;qr&#x2F;SsAddr1?size=240"}) {
    EXPECT_THAT(page, HasSubstr(text));
  }
  EXPECT_EQ(page.find("Set up Veltrium Wallet"), std::string::npos);
}

// The node section warns, in both layouts, exactly when the node in use is
// reached over plain HTTP on another machine.
TEST(TemplatesTest, NodeSectionWarnsAboutPlainHTTPToAnotherMachine) {
  Result<Templates> templates = Templates::Load();
  ASSERT_TRUE(templates);
  struct Case {
    std::string url;
    bool warn;
  };
  // Both conditions are needed for a warning: plain HTTP and another machine. The third row fails
  // the second condition, the fourth fails the first.
  const Case cases[] = {
      {"http://10.1.2.3:19556", true},
      {"http://node.example/rpc", true},
      {"http://127.0.0.1:19556", false},
      {"https://node.example/rpc", false},
  };
  for (bool walletExists : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url + (walletExists ? " with a wallet" : " at first run"));
      ViewData view;
      view.Overview.Wallet.Exists = walletExists;
      // The address is set in both places that carry it, so the view is consistent whichever of
      // them the template reads.
      view.Overview.RPCURL = c.url;
      view.Overview.Upstream.ActiveURL = c.url;
      const std::string page = templates->Render("home", view);
      const std::size_t node = page.find("id=\"node\"");
      ASSERT_NE(node, std::string::npos);
      // The phrase starts after the address, because the address appears escaped in the page and
      // is checked separately below.
      const std::size_t warning = page.find("is reached over plain HTTP on another machine");
      if (!c.warn) {
        EXPECT_EQ(warning, std::string::npos);
        continue;
      }
      ASSERT_NE(warning, std::string::npos);
      EXPECT_GT(warning, node);
      // Searching on from one character past the first hit shows that the warning appears once
      // only.
      EXPECT_EQ(page.find("is reached over plain HTTP", warning + 1), std::string::npos);
      std::string escaped;
      for (char ch : c.url) escaped += ch == '/' ? std::string("&#x2F;") : std::string(1, ch);
      EXPECT_THAT(page, HasSubstr("Warning: the node " + escaped + " is reached"));
    }
  }
}

}  // namespace
}  // namespace vlt::web
