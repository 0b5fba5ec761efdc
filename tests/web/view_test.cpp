/*
 * Checks the functions that turn wallet data, request values and form text into what the home page
 * shows. They are called directly, without a server or a node, on data built by the small helpers
 * here. The homeView test runs several of them together: the filter is normalized, the search and
 * address are trimmed, and a key is chosen.
 */
#include "web/view.h"

#include <gtest/gtest.h>

namespace vlt::web {
namespace {

// The signed net amount fills one side only: -200 gives Sent 200 and Received 0, and 0 leaves both
// at zero.
chain::HistoryEntry Entry(std::string hash, std::int64_t net, bool pending, bool coinbase,
                           std::vector<std::string> addresses) {
  chain::HistoryEntry e;
  e.TxHash = std::move(hash);
  e.Net = net;
  e.Received = net > 0 ? net : 0;
  e.Sent = net < 0 ? -net : 0;
  e.Pending = pending;
  e.Coinbase = coinbase;
  e.Addresses = std::move(addresses);
  return e;
}

// Reducing entries to their hashes lets one comparison check both which entries are left and their
// order.
std::vector<std::string> Hashes(const std::vector<chain::HistoryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.TxHash);
  return out;
}

// Case and outer blanks are ignored, and anything unknown falls back to "all". A blank inside the
// word is not removed, so "in coming" is unknown.
TEST(ViewTest, NormalizesTheHistoryFilter) {
  struct Case {
    std::string in, out;
  } cases[] = {{"INCOMING ", "incoming"},
               {" Outgoing", "outgoing"},
               {"pending", "pending"},
               {"coinbase", "coinbase"},
               {"sideways", "all"},
               {"", "all"},
               {"all", "all"},
               {"in coming", "all"}};
  for (const Case& c : cases) EXPECT_EQ(normalizeHistoryFilter(c.in), c.out) << c.in;
}

TEST(ViewTest, FiltersAndSearchesHistoryKeepingItsOrder) {
  // An entry can pass several filters: the first is both coinbase and incoming, the third both
  // pending and incoming. The last has a net of 0 and is neither incoming nor outgoing.
  const std::vector<chain::HistoryEntry> history = {
      Entry("aaAA01", 500, false, true, {"SsMinerAddr"}),
      Entry("bbbb02", -200, false, false, {"SsPayerAddr", "SsSecond"}),
      Entry("cccc03", 50, true, false, {"SsSecond"}),
      Entry("dddd04", 0, false, false, {"SsZero"}),
  };
  // The search ignores case and outer blanks and looks for a part of the hash or of any address:
  // "AAA" finds aaAA01, and " sssecond " finds bbbb02 through its second address. Filter and
  // search must both match.
  struct Case {
    std::string filter, search;
    std::vector<std::string> hashes;
  } cases[] = {
      {"all", "", {"aaAA01", "bbbb02", "cccc03", "dddd04"}},
      {"incoming", "", {"aaAA01", "cccc03"}},
      {"outgoing", "", {"bbbb02"}},
      {"pending", "", {"cccc03"}},
      {"coinbase", "", {"aaAA01"}},
      {"all", "AAA", {"aaAA01"}},
      {"all", " sssecond ", {"bbbb02", "cccc03"}},
      {"incoming", "second", {"cccc03"}},
      {"all", "nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter + "/" + c.search);
    EXPECT_EQ(Hashes(filterHistory(history, c.filter, c.search)), c.hashes);
  }
  EXPECT_TRUE(filterHistory(std::nullopt, "all", "").empty());
}

service::WalletSummary Summary(std::vector<std::pair<std::string, std::string>> keys) {
  service::WalletSummary summary;
  summary.Exists = true;
  // The list is created even when no keys are given, so `Summary({})` stands for a wallet with an
  // empty list, while a default WalletSummary has no list set up.
  summary.Keys.emplace();
  for (auto& [label, address] : keys) {
    summary.Keys->push_back({label, address, "02ab", {}});
  }
  return summary;
}

TEST(ViewTest, ChoosesTheReceiveKey) {
  service::WalletSummary wallet = Summary({{"default", "SsFirst"}, {"savings", "SsSecond"}});
  EXPECT_EQ(chooseReceiveKey(wallet, "SsSecond")->Address, "SsSecond");
  EXPECT_EQ(chooseReceiveKey(wallet, "")->Address, "SsFirst");
  // An unknown address falls back to the first key, the same as an empty one; no key comes back
  // only when the wallet has none.
  EXPECT_EQ(chooseReceiveKey(wallet, "SsUnknown")->Address, "SsFirst");
  EXPECT_FALSE(chooseReceiveKey(Summary({}), "SsFirst"));
  EXPECT_FALSE(chooseReceiveKey(service::WalletSummary{}, ""));
}

TEST(ViewTest, HomeViewWithoutKeysHasNoReceivePanel) {
  service::Overview overview;
  overview.Wallet = Summary({});
  // The three strings are the history filter, the search text and the receive address, in that
  // order.
  ViewData view = homeView(overview, {"", "", "SsAnything"}, Timestamp::Now());
  EXPECT_FALSE(view.SelectedKey);
  EXPECT_EQ(view.ReceiveURI, "");
  EXPECT_EQ(view.Title, "VLT Wallet");
  EXPECT_EQ(view.MultiSigRequired, 3);

  overview.Wallet = Summary({{" lbl ", "SsFirst"}, {"", "SsSecond"}});
  view = homeView(overview, {"INCOMING ", " q ", " SsSecond "}, Timestamp::Now());
  EXPECT_EQ(view.SelectedKey->Address, "SsSecond");
  EXPECT_EQ(view.ReceiveURI, "veltrium:SsSecond");
  EXPECT_EQ(view.HistoryFilter, "incoming");
  EXPECT_EQ(view.HistorySearch, "q");
  // One line per key with label, address and public key. The label is trimmed, and an empty one
  // still leaves its separating blank at the start of the line.
  EXPECT_EQ(view.PubKeysExport, "lbl SsFirst 02ab\n SsSecond 02ab\n");
}

// Text that is not a whole number, or one too large for 64 bits, gives the default 3. Numbers that
// do parse are passed on without a range check, as -1 and 0 show.
TEST(ViewTest, ParsesTheMultisigForm) {
  EXPECT_EQ(parseMultiSigRequired(""), 3);
  EXPECT_EQ(parseMultiSigRequired("x"), 3);
  EXPECT_EQ(parseMultiSigRequired(" 2 "), 2);
  EXPECT_EQ(parseMultiSigRequired("+4"), 4);
  EXPECT_EQ(parseMultiSigRequired("-1"), -1);
  EXPECT_EQ(parseMultiSigRequired("0"), 0);
  EXPECT_EQ(parseMultiSigRequired("2.5"), 3);
  EXPECT_EQ(parseMultiSigRequired("99999999999999999999"), 3);

  std::string text =
      "  default SsFirst 02aa\r\n"
      "03bb\n"
      "\n"
      "label with words SsX 04cc extra 05dd\n"
      "  0211\t0322  ";
  // Keys come back in the order of the text, without labels, addresses or line ends. A line can
  // give more than one, as the last does, but 05dd is not taken.
  EXPECT_EQ(parseMultiSigPubKeys(text),
            (std::vector<std::string>{"02aa", "03bb", "04cc", "0211", "0322"}));
  EXPECT_TRUE(parseMultiSigPubKeys("  \n ").empty());
}

TEST(ViewTest, ShortTextAndPageTimes) {
  // Sixteen characters is the longest text left whole. With 17, the first eight and last eight are
  // joined by dots, which drops just the "8" in the middle.
  EXPECT_EQ(shortText("0123456789abcdef"), "0123456789abcdef");
  EXPECT_EQ(shortText("0123456789abcdefX"), "01234567...9abcdefX");
  EXPECT_EQ(shortText(""), "");
  // The fraction of a second is dropped, and the time is shown in UTC.
  EXPECT_EQ(formatPageTime(Timestamp::FromUnix(1773479702, 999)), "2026-03-14 09:15:02");
  EXPECT_EQ(formatPageTime(Timestamp{}), "0001-01-01 00:00:00");
}

}  // namespace
}  // namespace vlt::web
