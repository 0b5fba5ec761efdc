// The browser pages and forms over loopback HTTP against the simnet node.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "base/files.h"
#include "wallet/wallet_file.h"
#include "web/urls.h"
#include "web_fixture.h"

namespace vlt::web {
namespace {

using testing::Body;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::StatusOf;

// A node in front of the simnet node that passes every request on but
// submits each transaction twice and answers with the second reply: what a
// node says of a transaction it already holds, "accepted": false.
class RefusingNode {
 public:
  // Binds before the thread starts, so port_ is set and URL() is usable as soon as the constructor
  // returns. Both handlers match every path; Forward tells the paths apart.
  explicit RefusingNode(std::string upstream) : upstream_(std::move(upstream)) {
    auto forward = [this](const httplib::Request& req, httplib::Response& res) {
      Forward(req, res);
    };
    server_.Get(".*", forward);
    server_.Post(".*", forward);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind() return, which lets the join finish; destroying a thread that
  // is still joinable would end the program.
  ~RefusingNode() {
    server_.stop();
    thread_.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Forward(const httplib::Request& req, httplib::Response& res) {
    // A client per request, because the server may run handlers on several threads at once.
    httplib::Client node(upstream_);
    // target keeps the query string and its escapes, so the upstream node sees the request as it
    // was sent; path, used below, is without the query.
    httplib::Result reply = req.method == "GET"
                                ? node.Get(req.target)
                                : node.Post(req.target, req.body, "application/json");
    // The first reply is discarded. By the time the second copy is sent the upstream node already
    // has the transaction, so the refusal reported later concerns one it really holds.
    if (reply && req.path == "/submitrawtransaction") {
      reply = node.Post(req.target, req.body, "application/json");
    }
    // An empty result means no HTTP reply came at all; an error status from the node is a reply
    // and passes through below.
    if (!reply) {
      res.status = 502;
      return;
    }
    res.status = reply->status;
    res.set_content(reply->body, reply->get_header_value("Content-Type").c_str());
  }

  std::string upstream_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class PagesTest : public testing::WebFixture {
 protected:
  // The notice a 303 after a form carries, decoded.
  std::string NoticeOf(const httplib::Result& res) {
    // EXPECT with an early return, because ASSERT macros need a function that returns void.
    EXPECT_TRUE(res);
    if (!res) return "";
    EXPECT_EQ(res->status, 303) << res->body;
    std::string location = res->get_header_value("Location");
    EXPECT_THAT(location, StartsWith("/?notice="));
    // A notice with a broken escape comes back as "?", which makes the caller's comparison fail
    // instead of reading a missing value.
    return QueryUnescape(location.substr(std::string("/?notice=").size())).value_or("?");
  }
};

TEST_F(PagesTest, FirstRunLeadsToACreatedWallet) {
  StartServer();
  auto first = Get("/");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(first->body, HasSubstr("Set up Veltrium Wallet"));
  EXPECT_THAT(first->body, HasSubstr("Choose a node endpoint"));
  EXPECT_THAT(first->body, HasSubstr("Create or restore wallet"));
  EXPECT_THAT(first->body, HasSubstr("Node online"));
  // The send link is the mark of an existing wallet here: absent now, present once the create form
  // has succeeded.
  EXPECT_THAT(first->body, Not(HasSubstr("href=\"#send\"")));

  // A passphrase of blanks counts as none, which is why the home page then says Unencrypted.
  EXPECT_EQ(NoticeOf(PostForm("/wallet/create", {{"passphrase", "   "}})), "Wallet created.");
  auto home = Get("/?notice=Wallet+created.");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  EXPECT_THAT(home->body, HasSubstr("feedback-ok\" role=\"status\">Wallet created.</div>"));
  EXPECT_THAT(home->body, HasSubstr("href=\"#send\""));
  EXPECT_THAT(home->body, HasSubstr("Unencrypted"));
  EXPECT_THAT(home->body, Not(HasSubstr("Set up Veltrium Wallet")));

  // A second create fails and shows why, with the page around it.
  auto again = PostForm("/wallet/create", {{"passphrase", ""}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
  EXPECT_THAT(again->body,
              HasSubstr("role=\"alert\">wallet create failed: wallet already exists at "));
  EXPECT_THAT(again->body, HasSubstr("href=\"#send\""));
}

// The rows run in order and build on each other: encrypting sets first-pass, the change needs it
// and sets second-pass, and the import needs that one. Padding is trimmed: " first-pass " is set,
// and "first-pass" then opens the wallet.
TEST_F(PagesTest, FormsRedirectWithTheirNotices) {
  StartServer();
  std::string address = CreateWallet();
  struct Case {
    std::string path;
    httplib::Params fields;
    std::string notice;
  } cases[] = {
      {"/addresses/create", {{"label", "  savings "}}, "New receive address created."},
      {"/upstream/add", {{"name", "Mine"}, {"url", "127.0.0.1:1/rpc"}}, "Node endpoint saved."},
      {"/upstream/select", {{"upstream_id", " local-node "}}, "Node endpoint switched."},
      {"/wallet/encrypt", {{"passphrase", " first-pass "}}, "Wallet encryption enabled."},
      {"/wallet/changepassphrase",
       {{"old_passphrase", "first-pass"}, {"new_passphrase", " second-pass "}},
       "Wallet passphrase updated."},
      {"/keys/import",
       {{"label", "imported"},
        {"privkey", "0000000000000000000000000000000000000000000000000000000000000001"},
        {"passphrase", " second-pass "}},
       "Private key imported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NoticeOf(PostForm(c.path, c.fields)), c.notice);
  }
  Json wallet = Body(Get("/api/overview"))["wallet"];
  EXPECT_EQ(wallet["encrypted"], true);
  // One key from CreateWallet, one from the address form and one imported: 1 + 1 + 1 = 3.
  EXPECT_EQ(wallet["key_count"], 3);
  auto labels = std::set<std::string>{};
  for (const auto& key : wallet["keys"]) labels.insert(key["label"]);
  EXPECT_EQ(labels, (std::set<std::string>{"default", "savings", "imported"}));
  EXPECT_EQ(Body(Get("/api/overview"))["upstream"]["active_id"], "local-node");
}

TEST_F(PagesTest, FailedFormsShowTheirPrefixAndTheError) {
  StartServer();
  CreateWallet();
  struct Case {
    std::string path;
    httplib::Params fields;
    // The start of the message; rows ending in "failed: " leave the reason open. Quotes appear as
    // entities because the page escapes the error text.
    std::string banner;
  } cases[] = {
      {"/wallet/encrypt",
       {{"passphrase", "  "}},
       "wallet encryption failed: passphrase is required"},
      {"/wallet/changepassphrase",
       {{"old_passphrase", "a"}, {"new_passphrase", "b"}},
       "passphrase change failed: "},
      {"/keys/import", {{"privkey", "zz"}}, "private key import failed: "},
      {"/upstream/add",
       {{"name", "x"}, {"url", " "}},
       "upstream add failed: upstream URL is required"},
      {"/upstream/select",
       {{"upstream_id", "nope"}},
       "upstream switch failed: upstream profile &quot;nope&quot; not found"},
      {"/send", {{"to", "x"}, {"amount", "abc"}}, "send failed: amount: "},
      {"/multisig/preview",
       {{"pubkeys", "02zz"}},
       "multisig preview failed: pubkey &quot;02zz&quot;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = PostForm(c.path, c.fields);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_THAT(res->body, HasSubstr("role=\"alert\">" + c.banner));
  }

  // Restore: a missing file, a file of another network and a forged key.
  auto missing = PostMultipart("/wallet/restore", {{"overwrite", "on", "", ""}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  EXPECT_THAT(
      missing->body,
      HasSubstr("wallet restore failed: no file was uploaded in field &quot;walletfile&quot;"));

  // Overwrite is ticked in this upload and the next, so the refusal comes from the file's contents
  // and not from the wallet that already exists.
  std::string mainnet = service::testing::NewWalletFileBytes(chaincfg::MainNetParams());
  auto other = PostMultipart(
      "/wallet/restore",
      {{"walletfile", mainnet, "wallet.json", "application/json"}, {"overwrite", "on", "", ""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 400);
  EXPECT_THAT(other->body, HasSubstr("wallet restore failed: wallet restore network "
                                     "&quot;mainnet&quot; does not match &quot;simnet&quot;"));

  // A key whose address is not the one of its public key.
  const std::string fresh = service::testing::NewWalletFileBytes(chaincfg::SimNetParams());
  // Start from a valid simnet file and swap in an address of the mainnet wallet, so that the
  // network check passes and the key check is the one that fails.
  Result<wallet::Wallet> forged = wallet::DecodeWallet(fresh);
  Result<wallet::Wallet> stranger = wallet::DecodeWallet(mainnet);
  ASSERT_TRUE(forged && stranger);
  const std::string foreignAddress = stranger->KeyList()[0].Address;
  (*forged->Keys)[0].Address = foreignAddress;
  auto mismatched = PostMultipart("/wallet/restore",
                                  {{"walletfile", wallet::EncodeWallet(*forged), "wallet.json", ""},
                                   {"overwrite", "on", "", ""}});
  ASSERT_TRUE(mismatched);
  EXPECT_EQ(mismatched->status, 400);
  EXPECT_THAT(mismatched->body,
              HasSubstr("wallet restore failed: wallet restore key &quot;default&quot;: address &quot;" +
                        foreignAddress + "&quot; does not follow from its public key"));

  // A body that is not a form at all is refused in plain text.
  auto broken = Post("/send", "to=%zz", "application/x-www-form-urlencoded");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);
  EXPECT_EQ(broken->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(broken->body, "invalid URL escape \"%zz\"\n");
}

TEST_F(PagesTest, RestoreFormReplacesAndArchives) {
  StartServer();
  CreateWallet();
  std::string replacement = service::testing::NewWalletFileBytes(chaincfg::SimNetParams());
  auto refused = PostMultipart("/wallet/restore", {{"walletfile", replacement, "w.json", ""}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_THAT(refused->body, HasSubstr("wallet restore failed: wallet already exists"));

  auto replaced = PostMultipart(
      "/wallet/restore", {{"walletfile", replacement, "w.json", ""}, {"overwrite", "on", "", ""}});
  EXPECT_EQ(NoticeOf(replaced), "Wallet restored and previous wallet archived.");
  auto home = Get("/");
  ASSERT_TRUE(home);
  EXPECT_THAT(home->body, HasSubstr("href=\"/download/backup/wallet-"));
}

TEST_F(PagesTest, SendFormAndTransactionPage) {
  StartServer();
  std::string address = CreateWallet();
  Fund(address, 1);
  auto sent = PostForm("/send", {{"to", " " + address + " "}, {"amount", " 2 "}, {"fee", ""}});
  std::string notice = NoticeOf(sent);
  ASSERT_THAT(notice, StartsWith("Transaction sent: "));
  std::string txid = notice.substr(std::string("Transaction sent: ").size());
  // A transaction id is 32 bytes, written as 64 hex digits; the slices below rely on that length.
  EXPECT_EQ(txid.size(), 64u);

  auto page = Get("/tx/" + txid);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The title shortens the id to its first 8 and last 8 digits: substr(56) of 64 leaves 8.
  EXPECT_THAT(page->body, HasSubstr("<title>Transaction " + txid.substr(0, 8) + "..." +
                                    txid.substr(56) + "</title>"));
  EXPECT_THAT(page->body, HasSubstr(txid));
  EXPECT_THAT(page->body, HasSubstr("Pending"));
  EXPECT_THAT(page->body, HasSubstr("Node context"));

  // The id has the right length but names nothing, so the reply speaks of the transaction; the
  // blank id further down gets the general 404 text instead.
  auto unknown = Get("/tx/" + std::string(64, 'e'));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(unknown->body, "transaction " + std::string(64, 'e') + " not found\n");
  auto blank = Get("/tx/%20");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->status, 404);
  EXPECT_EQ(blank->body, "404 page not found\n");

  // The history filter and search on the home page.
  struct Case {
    std::string query;
    bool shows_payment;
  } cases[] = {
      {"", true},
      {"?history=PENDING%20", true},
      {"?history=coinbase", false},
      {"?history=outgoing", false},  // paid to itself: nothing left the wallet
      {"?history=sideways&q=" + txid.substr(10, 12), true},
      {"?q=" + txid.substr(0, 6) + "XYZ", false},
  };
  const std::string history_link = "href=\"/tx/" + txid + "\" title=";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto home = Get("/" + c.query);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
    EXPECT_EQ(home->body.find(history_link) != std::string::npos, c.shows_payment);
  }
  auto none = Get("/?q=no-such-text");
  ASSERT_TRUE(none);
  EXPECT_THAT(none->body, HasSubstr("0 shown"));
  EXPECT_THAT(none->body, HasSubstr("No wallet activity yet."));
}

TEST_F(PagesTest, SendFormShowsTheErrorBannerWhenTheNodeRefuses) {
  RefusingNode refusing(Node().URL());
  StartServer("", refusing.URL());
  std::string address = CreateWallet();
  Fund(address, 2);

  auto res = PostForm("/send", {{"to", address}, {"amount", "1"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  std::smatch match;
  // The id is matched by pattern because it is not known in advance; the closing tag right after
  // it shows that nothing follows it in the banner.
  ASSERT_TRUE(std::regex_search(
      res->body, match,
      std::regex("role=\"alert\">send failed: the node did not accept the transaction "
                 "([0-9a-f]{64})</div>")))
      << res->body.substr(0, 2000);
  EXPECT_THAT(res->body, Not(HasSubstr("Transaction sent")));

  // The JSON API still returns the node's record as it came.
  auto api = Post("/api/send", R"({"to":")" + address + R"(","amount":"1"})");
  ASSERT_TRUE(api);
  // The form turns "accepted": false into a 400 with a banner, but the API passes it on with 200,
  // so API clients must look at the field themselves.
  EXPECT_EQ(api->status, 200) << api->body;
  EXPECT_EQ(Body(api)["accepted"], false);
  EXPECT_EQ(Body(api)["txid"].get<std::string>().size(), 64u);
}

TEST_F(PagesTest, MultisigPreviewFormKeepsItsInput) {
  StartServer();
  CreateWallet();
  // The lines take different shapes: words before the key and an LF ending, a bare key with a CRLF
  // ending, and a last line with no ending. Each yields one key, hence "of 3" in the results.
  const std::string keys =
      "cosigner SsAddr 0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798\n"
      "02c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5\r\n"
      "02f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9";
  // An empty or unreadable count falls back to the number of keys, 3, and the form is filled in
  // with that value.
  for (const char* required : {"", "x"}) {
    auto res = PostForm("/multisig/preview", {{"required", required}, {"pubkeys", keys}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_THAT(res->body, HasSubstr("<dd>3 of 3</dd>"));
    EXPECT_THAT(res->body, HasSubstr("value=\"3\""));
    EXPECT_THAT(res->body, HasSubstr("cosigner SsAddr 0279be"));
  }
  // The history filter in the form's address survives the POST, so the page drawn with the result
  // still has incoming selected.
  auto two = PostForm("/multisig/preview?history=incoming", {{"required", "2"}, {"pubkeys", keys}});
  ASSERT_TRUE(two);
  EXPECT_THAT(two->body, HasSubstr("<dd>2 of 3</dd>"));
  EXPECT_THAT(two->body, HasSubstr("value=\"incoming\" selected"));
}

TEST_F(PagesTest, HomeWithTheOverviewFailing) {
  StartServer();
  // A wallet file that does not parse makes the overview itself fail.
  std::string path = service().WalletPath();
  // The wallet has to be created first: create refuses when a file is already there. The broken
  // text then replaces a good file.
  ASSERT_TRUE(CreateWallet().size());
  ASSERT_TRUE(WriteFileAtomic(path, "{not json"));
  auto home = Get("/");
  ASSERT_TRUE(home);
  // The page is still drawn, with the setup sections and an alert, although the status is 502.
  EXPECT_EQ(home->status, 502);
  EXPECT_THAT(home->body, HasSubstr("Set up Veltrium Wallet"));
  EXPECT_THAT(home->body, HasSubstr("role=\"alert\">"));
  EXPECT_EQ(StatusOf(Get("/api/overview")), 502);
  EXPECT_EQ(StatusOf(Get("/tx/abc")), 502);
  auto health = Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_EQ(Body(health)["ok"], false);
}

// A path as the page template writes it into an attribute.
std::string InAttribute(std::string_view path) {
  // Handles just the slash, so it suits paths without quotes, angle brackets or ampersands. For
  // example, /tx/ab12?x=1 keeps its ? and = and has both slashes turned into entities.
  std::string out;
  for (char c : path) out += c == '/' ? std::string("&#x2F;") : std::string(1, c);
  return out;
}

// The session id in a Set-Cookie value, checked for its attributes.
std::string SessionIdOf(const httplib::Result& res) {
  EXPECT_TRUE(res);
  if (!res) return "";
  std::smatch match;
  std::string cookie = res->get_header_value("Set-Cookie");
  EXPECT_TRUE(std::regex_match(
      cookie, match,
      std::regex("vltwallet_session=([0-9a-f]{64}); Path=/; HttpOnly; SameSite=Strict")))
      << cookie;
  return match.size() > 1 ? match[1].str() : "";
}

TEST_F(PagesTest, WithATokenEveryBrowserRouteAsksForTheSignInPage) {
  // The configured token is padded and the requests below send it bare, so this also shows that it
  // is trimmed.
  StartServer(" s3cret ");
  const httplib::Headers token = {{"X-VLTWallet-Token", "s3cret"}};
  Json created =
      Body(Post("/api/wallet/create", R"({"passphrase":""})", "application/json", token));
  ASSERT_TRUE(created.contains("keys")) << created.dump();
  const std::string address = created["keys"][0]["address"];
  const std::string session = SessionIdOf(PostForm("/signin", {{"token", "s3cret"}}));
  ASSERT_FALSE(session.empty());

  struct Route {
    std::string method, path;
    // The POSTs are sent without fields, so most fail with 400 once past the token check;
    // /addresses/create needs no field and adds an address for each signed-in credential.
    int status;  // once signed in
  } routes[] = {
      {"GET", "/", 200},
      {"GET", "/?receive=" + address, 200},
      {"GET", "/nothing-here", 404},
      {"GET", "/tx/" + std::string(64, 'e'), 404},
      {"GET", "/download/wallet", 200},
      {"GET", "/download/pubkeys", 200},
      {"GET", "/download/backup/none.json", 404},
      {"GET", "/receive/qr/" + address, 200},
      {"POST", "/send", 400},
      {"POST", "/wallet/create", 400},
      {"POST", "/wallet/encrypt", 400},
      {"POST", "/wallet/changepassphrase", 400},
      {"POST", "/wallet/restore", 400},
      {"POST", "/keys/import", 400},
      {"POST", "/addresses/create", 303},
      {"POST", "/upstream/add", 400},
      {"POST", "/upstream/select", 400},
      {"POST", "/multisig/preview", 400},
  };
  // Three that must be turned away and three that count as signed in. The unknown session id has
  // the right form but was not issued by this server; the real one stands behind another cookie,
  // so the header has to be split.
  struct Credentials {
    std::string name;
    httplib::Headers headers;
    bool signed_in;
  } credentials[] = {
      {"nothing", {}, false},
      {"unknown session", {{"Cookie", "vltwallet_session=" + std::string(64, '0')}}, false},
      {"wrong token", {{"X-VLTWallet-Token", "nope"}}, false},
      {"session", {{"Cookie", "theme=dark; vltwallet_session=" + session}}, true},
      {"token header", token, true},
      {"bearer token", {{"Authorization", "Bearer s3cret"}}, true},
  };
  for (const Route& r : routes) {
    for (const Credentials& c : credentials) {
      SCOPED_TRACE(r.method + " " + r.path.substr(0, 50) + " with " + c.name);
      auto res = r.method == "GET" ? Get(r.path, c.headers) : PostForm(r.path, {}, c.headers);
      ASSERT_TRUE(res);
      if (c.signed_in) {
        EXPECT_EQ(res->status, r.status);
        EXPECT_THAT(res->body, Not(HasSubstr("id=\"signin-title\"")));
        continue;
      }
      // Unknown paths and unknown transactions get 401 as well, so the status does not tell a
      // visitor what exists.
      EXPECT_EQ(res->status, 401);
      EXPECT_THAT(res->body, HasSubstr("<h1 id=\"signin-title\">Sign in</h1>"));
      // Back to the page after signing in; a post cannot be replayed.
      const std::string next = r.method == "GET" ? r.path : "/";
      EXPECT_THAT(res->body, HasSubstr("name=\"next\" value=\"" + InAttribute(next) + "\""));
      // Two routes carry the address in their own path, and the page repeats that path in next; on
      // the others the address must not appear.
      if (r.path.find(address) == std::string::npos) {
        EXPECT_THAT(res->body, Not(HasSubstr(address)));
      }
    }
  }

  // The JSON API keeps its own rules; health and the static files stay
  // open.
  EXPECT_EQ(StatusOf(Get("/api/overview")), 200);
  EXPECT_EQ(StatusOf(Get("/api/tx/" + std::string(64, 'e'))), 404);
  EXPECT_EQ(StatusOf(Get("/healthz")), 200);
  EXPECT_EQ(StatusOf(Get("/static/style.css")), 200);
  // Reading through the API works without the token; sending does not, and it is refused in JSON
  // rather than with the sign-in page.
  auto send = Post("/api/send", R"({"to":"x","amount":"1"})");
  ASSERT_TRUE(send);
  EXPECT_EQ(send->status, 401);
  EXPECT_EQ(send->body, "{\"error\":\"wallet token required\"}\n");
}

TEST_F(PagesTest, SignInGivesASessionCookieAndSignOutEndsIt) {
  StartServer("s3cret");
  // next arrives percent-encoded and is decoded once: %2Ftx%2Fab12%3Fx%3D1 stands for
  // /tx/ab12?x=1, query included.
  auto page = Get("/signin?next=%2Ftx%2Fab12%3Fx%3D1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->body, HasSubstr("name=\"next\" value=\"" + InAttribute("/tx/ab12?x=1") + "\""));
  EXPECT_THAT(page->body, HasSubstr("type=\"password\" id=\"signin-token\" name=\"token\""));

  // One character short of the token, so matching a prefix is not enough. The form keeps next, so
  // a second try can still lead to the page first asked for.
  auto wrong = PostForm("/signin", {{"token", "s3cre"}, {"next", "/tx/ab12"}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_THAT(wrong->body, HasSubstr("role=\"alert\">sign-in failed: wrong token</div>"));
  EXPECT_THAT(wrong->body, HasSubstr("name=\"next\" value=\"" + InAttribute("/tx/ab12") + "\""));
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  // A form without a token field is treated as a failed sign-in, not as a malformed request: 401,
  // not 400.
  auto empty = PostForm("/signin", {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 401);

  struct Case {
    // next is followed when it is a path on this server. A browser would read two leading slashes
    // as the start of a host name, so that value falls back to / like the full URL and the empty
    // one.
    std::string next, location;
  } cases[] = {
      {"/?receive=x", "/?receive=x"},
      {"", "/"},
      {"//evil.example/", "/"},
      {"http://evil.example/", "/"},
  };
  std::set<std::string> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    auto res = PostForm("/signin", {{"token", "  s3cret "}, {"next", c.next}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), c.location);
    ids.insert(SessionIdOf(res));
  }
  EXPECT_EQ(ids.size(), 4u) << "every sign-in gets its own random id";

  // The set is sorted by id, so these are two different sessions but not necessarily the first two
  // signed in.
  const std::string first = *ids.begin();
  const std::string second = *std::next(ids.begin());
  const httplib::Headers signed_in = {{"Cookie", "vltwallet_session=" + first}};
  auto home = Get("/", signed_in);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  EXPECT_THAT(home->body, HasSubstr("action=\"/signout\""));

  auto out = PostForm("/signout", {}, signed_in);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 303);
  EXPECT_EQ(out->get_header_value("Location"), "/signin");
  // An empty value with Max-Age=0 makes the browser drop the cookie; Path has to equal the one it
  // was set with, or the old cookie would stay.
  EXPECT_EQ(out->get_header_value("Set-Cookie"),
            "vltwallet_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
  // The same cookie sent again is refused, so the session ends on the server and not just in the
  // browser; the other session is untouched.
  EXPECT_EQ(StatusOf(Get("/", signed_in)), 401);
  EXPECT_EQ(StatusOf(Get("/", {{"Cookie", "vltwallet_session=" + second}})), 200);
}

// With no token configured there is nothing to sign in to: the sign-in routes answer 404, the
// pages open without credentials and the home page offers no sign-out.
TEST_F(PagesTest, WithoutATokenThereIsNoSignIn) {
  StartServer();
  CreateWallet();
  EXPECT_EQ(StatusOf(Get("/signin")), 404);
  EXPECT_EQ(StatusOf(PostForm("/signin", {{"token", ""}})), 404);
  EXPECT_EQ(StatusOf(PostForm("/signout", {})), 404);
  auto home = Get("/");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  EXPECT_THAT(home->body, Not(HasSubstr("/signout")));
  EXPECT_EQ(StatusOf(Get("/download/wallet")), 200);
}

}  // namespace
}  // namespace vlt::web
