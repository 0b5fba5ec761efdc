// The JSON API over loopback HTTP against the simnet node: status codes and
// bodies per route, the token rules, the order of checks, escaping, health,
// downloads, the QR image and the static files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "base/files.h"
#include "raw_client.h"
#include "web/png_info.h"
#include "web_fixture.h"

namespace vlt::web {
namespace {

using namespace std::chrono_literals;
using testing::Body;
using testing::BodyOfRaw;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::StatusOf;
using testing::StatusOfRaw;

// Five compressed public keys: the generator point and its first multiples.
const std::vector<std::string> kPubKeys = {
    "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
    "02c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5",
    "02f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9",
    "02e493dbf1c10d80f3581e4904930b1404cc6c13900ee0758474fa94abe8c4cd13",
    "022f8bde4d1a07209355b4a7250a5c5128e88b84bddc619ab7cba8d569b240efe4",
};

// Starting from an explicit array makes an empty list print as [] and not as null. The text is
// spliced into raw request bodies, so it has to be valid JSON by itself.
std::string JsonList(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list.dump();
}

// One request and what must come back. `body` is compared exactly when
// `exact` is set, else it must appear in the reply.
struct Exchange {
  std::string method;
  // The path goes out as written, so blanks and slashes inside a segment must already be
  // percent-encoded.
  std::string path;
  // Not sent when the method is GET.
  std::string request;
  int status;
  std::string body;
  bool exact = true;
};

// Adds a table-driven check to the fixture. Each test calls StartServer first, since the server's
// token and node address are fixed there, and then creates a wallet only if the replies under test
// need one.
class APITest : public testing::WebFixture {
 protected:
  // A missing reply ends only this call, because ASSERT returns from the function it stands in;
  // the caller goes on with the next exchange. Any method other than GET is sent as POST.
  void Check(const Exchange& e) {
    SCOPED_TRACE(e.method + " " + e.path + " " + e.request);
    httplib::Result res = e.method == "GET" ? Get(e.path) : Post(e.path, e.request);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, e.status) << res->body;
    if (e.exact) {
      EXPECT_EQ(res->body, e.body);
    } else {
      EXPECT_THAT(res->body, HasSubstr(e.body));
    }
  }
};

// The same routes answer differently once a wallet exists, so one table runs before CreateWallet
// and one after it. The order of the two tables therefore matters.
TEST_F(APITest, AnswersEachRouteWithItsStatusAndBody) {
  StartServer();
  // The line feed is a separate literal because inside a raw string \n would be two characters.
  const std::string missing = R"({"error":"wallet not found"})"
                              "\n";
  // An empty body and one of blanks alone both count as EOF. Most calls that need a wallet answer
  // 404 without one, but encrypt answers 400 with the same text. Plain routes and downloads report
  // errors as text, the API handlers as a JSON object.
  const Exchange before_wallet[] = {
      {"GET", "/api/send", "", 405, "method not allowed\n"},
      {"GET", "/api/wallet/create", "", 405, "method not allowed\n"},
      {"POST", "/api/overview", "", 405, "method not allowed\n"},
      {"POST", "/api/send", "", 400,
       R"({"error":"EOF"})"
       "\n"},
      {"POST", "/api/send", "  \n", 400,
       R"({"error":"EOF"})"
       "\n"},
      {"POST", "/api/send", R"({"to":"x","amount":"1"})", 404, missing},
      {"POST", "/api/sendmany", R"({"payments":[{"to":"x","amount":"1"}]})", 404, missing},
      {"POST", "/api/addresses", R"({"label":"x"})", 404, missing},
      {"POST", "/api/keys/import", R"({"privkey_hex":"00"})", 404, missing},
      {"POST", "/api/wallet/encrypt", R"({"passphrase":"pw"})", 400, missing},
      {"POST", "/api/wallet/create", "[1]", 400,
       "cannot unmarshal array into value of type CreateWalletRequest", false},
      {"POST", "/api/wallet/create", R"({"passphrase":5})", 400,
       "cannot unmarshal number 5 into field CreateWalletRequest.passphrase of type string", false},
      {"POST", "/api/wallet/create", R"({"passphrase":" long secret "})", 400,
       R"({"error":"passphrase must not begin or end with white space"})"
       "\n"},
      {"POST", "/api/wallet/restore", R"({"wallet_json":"  "})", 400,
       R"({"error":"wallet restore data is empty"})"
       "\n"},
      {"GET", "/api/tx/%20%20", "", 400,
       R"({"error":"transaction hash is required"})"
       "\n"},
      {"GET", "/api/tx/", "", 400,
       R"({"error":"transaction hash is required"})"
       "\n"},
      {"GET", "/nothing-here", "", 404, "404 page not found\n"},
      {"POST", "/api/nothing", "{}", 404, "404 page not found\n"},
      {"GET", "/download/wallet", "", 404, "wallet not found\n"},
      {"GET", "/download/pubkeys", "", 404, "wallet not found\n"},
      {"GET", "/download/backup/", "", 400, "backup name is required\n"},
      {"GET", "/download/backup/none.json", "", 404, "backup not found\n"},
      {"POST", "/download/wallet", "", 405, "method not allowed\n"},
      {"POST", "/api/upstreams", R"({"name":"x"})", 400,
       R"({"error":"upstream URL is required"})"
       "\n"},
      {"POST", "/api/upstreams/select", R"({"id":"nope"})", 400,
       R"({"error":"upstream profile \"nope\" not found"})"
       "\n"},
      {"POST", "/api/multisig/preview", R"({"required":2,"pubkeys":["zz"]})", 400,
       R"({"error":"pubkey \"zz\": )", false},
  };
  for (const Exchange& e : before_wallet) Check(e);

  // Without a wallet the overview still succeeds. Its lists are null and not [], which a client
  // must be ready for, and the node is reported as online all the same.
  auto overview = Get("/api/overview");
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->status, 200);
  Json ov = Body(overview);
  EXPECT_EQ(ov["wallet"]["exists"], false);
  EXPECT_TRUE(ov["wallet"]["keys"].is_null());
  EXPECT_TRUE(ov["wallet"]["backups"].is_null());
  EXPECT_TRUE(ov["history"].is_null());
  EXPECT_EQ(ov["balance"]["total"], 0);
  EXPECT_EQ(ov["node"]["online"], true);

  std::string address = CreateWallet();
  ASSERT_FALSE(address.empty());
  // An existing wallet makes create answer 400 but restore 409. The rejected overwrite with "{}"
  // must leave the wallet usable, since the later call for a second address depends on it. In the
  // multisig preview a required count of 0 is replaced: five keys give 3.
  const Exchange after_wallet[] = {
      {"POST", "/api/wallet/create", R"({"passphrase":""})", 400, "wallet already exists at",
       false},
      {"POST", "/api/wallet/restore", R"({"wallet_json":"{}"})", 409,
       R"({"error":"wallet already exists"})"
       "\n"},
      {"POST", "/api/wallet/restore", R"({"wallet_json":"{}","overwrite":true})", 400,
       "wallet restore", false},
      {"POST", "/api/send", R"({"to":"x","amount":"abc"})", 400, R"({"error":"amount: )", false},
      {"POST", "/api/sendmany", R"({"payments":[]})", 400,
       R"({"error":"at least one payment is required"})"
       "\n"},
      {"POST", "/api/sendmany", R"({"payments":[{"to":"a","amount":"1"},{"to":" ","amount":"1"}]})",
       400,
       R"({"error":"payment address is required"})"
       "\n"},
      {"POST", "/api/addresses", R"({"label":"second"})", 201, R"("label":"second")", false},
      {"GET", "/api/tx/" + std::string(64, 'a'), "", 404,
       R"({"error":"transaction )" + std::string(64, 'a') +
           R"( not found"})"
           "\n"},
      {"POST", "/api/multisig/preview", R"({"required":0,"pubkeys":)" + JsonList(kPubKeys) + "}",
       200, R"({"required":3,"participants":5,"pubkeys":[)", false},
  };
  for (const Exchange& e : after_wallet) Check(e);
}

// A refusal shows as 401. A request that passes the token meets the missing wallet and gets 404,
// so the two outcomes can be told apart without spending anything.
TEST_F(APITest, TokenGuardsTheCallsThatWriteOrSpend) {
  StartServer(" s3cret ");  // the configured token is trimmed too
  // The dedicated header is trimmed and wins whenever it is not blank, even when it is wrong and
  // the bearer token is right. The bearer scheme is matched with its exact case and needs a blank
  // after it. The whole token must match, so the prefix s3cre fails.
  struct Case {
    std::string name;
    httplib::Headers headers;
    bool authorised;
  } cases[] = {
      {"no token", {}, false},
      {"token header", {{"X-VLTWallet-Token", "s3cret"}}, true},
      {"token header with blanks", {{"X-VLTWallet-Token", "  s3cret\t"}}, true},
      {"wrong token header", {{"X-VLTWallet-Token", "nope"}}, false},
      {"wrong header beats right bearer",
       {{"X-VLTWallet-Token", "nope"}, {"Authorization", "Bearer s3cret"}},
       false},
      {"blank header falls back to bearer",
       {{"X-VLTWallet-Token", "   "}, {"Authorization", "Bearer s3cret"}},
       true},
      {"bearer", {{"Authorization", "Bearer s3cret"}}, true},
      {"bearer with blanks", {{"Authorization", "Bearer   s3cret "}}, true},
      {"lower-case bearer", {{"Authorization", "bearer s3cret"}}, false},
      {"bearer without blank", {{"Authorization", "Bearers3cret"}}, false},
      {"token prefix", {{"X-VLTWallet-Token", "s3cre"}}, false},
  };
  const std::string required = R"({"error":"wallet token required"})"
                               "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body is well-formed, so a 401 can only come from the token.
    auto res = Post("/api/send", R"({"to":"x","amount":"1"})", "application/json", c.headers);
    ASSERT_TRUE(res);
    if (c.authorised) {
      EXPECT_EQ(res->status, 404) << res->body;  // past the token: no wallet yet
    } else {
      EXPECT_EQ(res->status, 401);
      EXPECT_EQ(res->body, required);
    }
  }

  // Every writing or spending call asks for it ...
  for (const char* path :
       {"/api/wallet/create", "/api/wallet/encrypt", "/api/wallet/changepassphrase",
        "/api/wallet/restore", "/api/addresses", "/api/keys/import", "/api/upstreams",
        "/api/upstreams/select", "/api/send", "/api/sendmany"}) {
    // An empty object would fail later in many of these handlers, so 401 also shows that the token
    // is checked before the content.
    auto res = Post(path, "{}");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << path;
  }
  // ... the reading ones do not.
  EXPECT_EQ(StatusOf(Get("/api/overview")), 200);
  EXPECT_EQ(StatusOf(Post("/api/multisig/preview", R"({"pubkeys":)" + JsonList(kPubKeys) + "}")),
            200);
  // The 400 comes from the blank hash, which means the handler was reached without a token.
  EXPECT_EQ(StatusOf(Get("/api/tx/%20")), 400);

  // Order of checks: method before token, token before body.
  EXPECT_EQ(StatusOf(Get("/api/send")), 405);
  EXPECT_EQ(StatusOf(Post("/api/send", "")), 401);
  // The same empty body as in the call before, now with the token, gets as far as the decoder.
  auto authorised_empty =
      Post("/api/send", "", "application/json", {{"X-VLTWallet-Token", "s3cret"}});
  ASSERT_TRUE(authorised_empty);
  EXPECT_EQ(authorised_empty->status, 400);
  EXPECT_EQ(authorised_empty->body, R"({"error":"EOF"})"
                                    "\n");
}

TEST_F(APITest, EscapesMarkupCharactersInJSON) {
  StartServer();
  CreateWallet();
  auto res = Post("/api/addresses", R"({"label":"<b>Tom & Jerry</b>"})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201);
  EXPECT_THAT(res->body, HasSubstr(R"("label":"\u003cb\u003eTom \u0026 Jerry\u003c/b\u003e")"));
  // This covers the whole reply, not just the label.
  EXPECT_EQ(res->body.find('<'), std::string::npos);
  EXPECT_EQ(res->body.back(), '\n');
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(Body(res)["label"], "<b>Tom & Jerry</b>");
}

TEST_F(APITest, RestoreRefusesToReplaceWithoutOverwriteAndArchivesWithIt) {
  StartServer();
  CreateWallet();
  // Read before any restore, as this is what the refused call must leave in place and what the
  // archive must later contain.
  Result<std::string> original = ReadFile(service().WalletPath());
  ASSERT_TRUE(original);
  std::string replacement = service::testing::NewWalletFileBytes(chaincfg::SimNetParams());

  Json request = {{"wallet_json", replacement}};
  EXPECT_EQ(StatusOf(Post("/api/wallet/restore", request.dump())), 409);
  // A status of 409 alone would not show that the file was left untouched.
  EXPECT_EQ(ReadFile(service().WalletPath()).value_or(""), *original);

  // The request is otherwise the same, so the flag alone turns the refusal into a replacement.
  request["overwrite"] = true;
  auto restored = Post("/api/wallet/restore", request.dump());
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->status, 201) << restored->body;
  Json summary = Body(restored);
  // Exactly one backup also shows that the refused attempt archived nothing.
  ASSERT_EQ(summary["backups"].size(), 1u);
  std::string name = summary["backups"][0]["name"];
  EXPECT_THAT(name, StartsWith("wallet-"));

  // The archived copy downloads under its own name, byte for byte.
  auto backup = Get("/download/backup/" + name);
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->status, 200);
  EXPECT_EQ(backup->body, *original);
  EXPECT_EQ(backup->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(backup->get_header_value("Content-Disposition"),
            "attachment; filename=\"" + name + "\"");

  // A name with a separator never reaches the backup folder; a dot segment
  // is cleaned away before routing.
  auto nested = Get("/download/backup/x%2F" + name);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->status, 400);
  EXPECT_EQ(nested->body, "invalid backup name\n");
  // Decoding gives /download/backup/../wallet.json, which is cleaned to /download/wallet.json and
  // answered with a redirect to that path. Seeing the 301 relies on the client not following
  // redirects.
  auto dotdot = Get("/download/backup/..%2Fwallet.json");
  ASSERT_TRUE(dotdot);
  EXPECT_EQ(dotdot->status, 301);
  EXPECT_EQ(dotdot->get_header_value("Location"), "/download/wallet.json");
}

TEST_F(APITest, DownloadsCarryTheirNamesAndTypes) {
  StartServer();
  std::string address = CreateWallet();
  auto wallet = Get("/download/wallet");
  ASSERT_TRUE(wallet);
  EXPECT_EQ(wallet->status, 200);
  EXPECT_EQ(wallet->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(wallet->get_header_value("Content-Disposition"),
            "attachment; filename=\"wallet.json\"");
  // The fallback "?" keeps an unreadable wallet file from matching an empty reply.
  EXPECT_EQ(wallet->body, ReadFile(service().WalletPath()).value_or("?"));

  auto pubkeys = Get("/download/pubkeys");
  ASSERT_TRUE(pubkeys);
  EXPECT_EQ(pubkeys->status, 200);
  EXPECT_EQ(pubkeys->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(pubkeys->get_header_value("Content-Disposition"),
            "attachment; filename=\"pubkeys.txt\"");
  // Each line starts with label and address. The final 0 is the first digit of the compressed
  // public key, which begins with 02 or 03, so the check holds for any generated key.
  EXPECT_THAT(pubkeys->body, StartsWith("default " + address + " 0"));
  EXPECT_EQ(pubkeys->body.back(), '\n');
}

TEST_F(APITest, ReceiveQRHasTheRequestedSizeAndDecodesToTheReceiveURI) {
  StartServer();
  std::string address = CreateWallet();
  // Sizes from 96 to 512 are honoured at both ends. A size outside the range, such as 50 or 513,
  // is not clamped to the nearest limit but replaced by the default of 240, as are text and a
  // missing value. Encoded blanks around 300 are trimmed.
  struct Case {
    std::string query;
    std::uint32_t size;
  } cases[] = {{"?size=50", 240},  {"?size=512", 512}, {"?size=96", 96},        {"?size=513", 240},
               {"?size=abc", 240}, {"", 240},          {"?size=%20300%20", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto res = Get("/receive/qr/" + address + c.query);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    // Reading the size from the image itself shows that the picture has it, not just that the
    // query was accepted.
    auto dims = testing::PngSize(res->body);
    ASSERT_TRUE(dims);
    EXPECT_EQ(dims->first, c.size);
    EXPECT_EQ(dims->second, c.size);
    // Only the default and the largest size are decoded, as each decoding starts an external
    // program.
    if (c.size != 240 && c.size != 512) continue;
    vlt::testing::TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the decoder opens it.
    std::ofstream(dir.Join("qr.png"), std::ios::binary) << res->body;
    auto zbar = vlt::testing::Run(
        {.program = "/usr/bin/zbarimg", .args = {"--raw", "-q", dir.Join("qr.png")}});
    // With --raw the decoder prints the bare content without the symbol type, followed by a line
    // feed.
    EXPECT_EQ(zbar.out, "veltrium:" + address + "\n");
  }

  // An address that is not in the wallet is refused by name, whereas a blank one is treated as an
  // unknown route.
  auto foreign = Get("/receive/qr/SsWKp7wtdTZYabYFYSc9cnxhwFEjA5g4pFc");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 404);
  EXPECT_EQ(foreign->body, "wallet address \"SsWKp7wtdTZYabYFYSc9cnxhwFEjA5g4pFc\" not found\n");
  auto blank = Get("/receive/qr/%20");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->status, 404);
  EXPECT_EQ(blank->body, "404 page not found\n");
}

TEST_F(APITest, HealthReportsTheNodeAndStaysUpWhenItIsDown) {
  StartServer();
  auto up = Get("/healthz");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  Json health = Body(up);
  std::vector<std::string> keys;
  for (auto it = health.begin(); it != health.end(); ++it) keys.push_back(it.key());
  // Comparing the complete list makes an added or dropped member fail as well. The error member is
  // present even when there is nothing to report, and is then an empty string.
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoint", "error", "height", "network", "ok"}));
  EXPECT_EQ(health["ok"], true);
  EXPECT_EQ(health["network"], "simnet");
  EXPECT_EQ(health["error"], "");
  EXPECT_EQ(health["endpoint"], Node().URL());
}

// The status stays 200 because it speaks for this service; the state of the node is carried by the
// ok member. The height falls back to 0 and the error text must not be empty.
TEST_F(APITest, HealthWithTheNodeOffline) {
  StartServer("", service::testing::kDeadNodeURL);
  auto down = Post("/healthz", "");  // any method
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 200);
  Json health = Body(down);
  EXPECT_EQ(health["ok"], false);
  EXPECT_EQ(health["height"], 0);
  EXPECT_THAT(health["error"].get<std::string>(), ::testing::Not(::testing::IsEmpty()));
  EXPECT_EQ(health["endpoint"], service::testing::kDeadNodeURL);
}

// The steps build on each other: the funds pay for the first send, and mining it frees the change
// that the second send may need.
TEST_F(APITest, PaymentsAndTheirTransactionDetail) {
  StartServer();
  std::string address = CreateWallet();
  Fund(address, 2);
  auto funded = Body(Get("/api/overview"));
  // Checked first, so that a funding problem shows here and not as a failed payment.
  EXPECT_GT(funded["balance"]["spendable"].get<std::int64_t>(), 0);

  auto other = Body(Post("/api/addresses", R"({"label":"savings"})"));
  std::string savings = other["address"];
  // Amounts travel as decimal strings. The empty fee leaves the choice to the service, which
  // reports 10000 below.
  auto sent = Post("/api/send", Json({{"to", savings}, {"amount", "1.5"}, {"fee", ""}}).dump());
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  Json response = Body(sent);
  EXPECT_EQ(response["accepted"], true);
  EXPECT_EQ(response["fee"], 10000);
  EXPECT_EQ(response["destination"], savings);
  std::string txid = response["txid"];

  // The encoded blanks around the hash must be trimmed, otherwise the lookup would fail.
  auto detail = Get("/api/tx/%20" + txid + "%20");
  ASSERT_TRUE(detail);
  ASSERT_EQ(detail->status, 200) << detail->body;
  Json tx = Body(detail);
  EXPECT_EQ(tx["tx_hash"], txid);
  EXPECT_EQ(tx["pending"], true);
  EXPECT_EQ(tx["confirmations"], 0);

  // Once mined, the payment is confirmed and its change can be spent.
  Node().Mine(1, address);
  Json confirmed = Body(Get("/api/tx/" + txid));
  EXPECT_EQ(confirmed["pending"], false);
  EXPECT_EQ(confirmed["confirmations"], 1);

  // With several recipients there is no single destination, so the reply gives their count. The
  // second payment goes back to the wallet's own first address, which is allowed.
  auto many =
      Post("/api/sendmany",
           Json({{"payments",
                  {{{"to", savings}, {"amount", "0.1"}}, {{"to", address}, {"amount", "0.2"}}}}})
               .dump());
  ASSERT_TRUE(many);
  ASSERT_EQ(many->status, 200) << many->body;
  EXPECT_EQ(Body(many)["destination"], "2 payments");
  EXPECT_EQ(Body(many)["accepted"], true);
}

// Folders answer 404 like missing files, so no listing is shown. The missing ones are also typed
// as plain text, although style sheets and images have types of their own.
TEST_F(APITest, ServesEmbeddedStaticFiles) {
  StartServer();
  struct Case {
    std::string path;
    int status;
    std::string type;
  } cases[] = {
      {"/static/style.css", 200, "text/css; charset=utf-8"},
      {"/static/branding/veltrium-icon-32.png", 200, "image/png"},
      {"/static/branding/veltrium-icon.ico", 200, "image/x-icon"},
      {"/static/missing.css", 404, "text/plain; charset=utf-8"},
      {"/static/", 404, "text/plain; charset=utf-8"},
      {"/static/branding", 404, "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    auto res = Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
  }
  // The bare folder name is redirected to the form with a slash, which then answers 404 as in the
  // table.
  auto bare = Get("/static");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 301);
  EXPECT_EQ(bare->get_header_value("Location"), "/static/");
  // The doubled slash is cleaned away by a redirect that must keep the query string.
  auto unclean = Get("/api//overview?x=1");
  ASSERT_TRUE(unclean);
  EXPECT_EQ(unclean->status, 301);
  EXPECT_EQ(unclean->get_header_value("Location"), "/api/overview?x=1");
}

// The Host header is checked on reads too, and a foreign name gets 421. Origin and Referer matter
// for posts: a foreign or opaque origin gets 403, while a read with a foreign Origin still passes.
TEST_F(APITest, RefusesForeignHostsCrossSitePostsAndHugeBodies) {
  StartServer();
  // The server's own origin depends on the port it listens on, so it is built at run time.
  const std::string self = "http://" + Host();
  struct Case {
    std::string name;
    std::string method;
    httplib::Headers headers;
    int status;
    std::string body;
  } cases[] = {
      {"rebound host name",
       "GET",
       {{"Host", "wallet.attacker.example:19709"}},
       421,
       "invalid host\n"},
      {"localhost", "GET", {{"Host", "localhost:19709"}}, 200, ""},
      {"foreign origin",
       "POST",
       {{"Origin", "http://attacker.example"}},
       403,
       "cross-origin request refused\n"},
      {"opaque origin", "POST", {{"Origin", "null"}}, 403, "cross-origin request refused\n"},
      {"foreign referer",
       "POST",
       {{"Referer", "http://attacker.example/x"}},
       403,
       "cross-origin request refused\n"},
      {"own origin", "POST", {{"Origin", self}}, 200, ""},
      {"own referer", "POST", {{"Referer", self + "/#multisig"}}, 200, ""},
      {"foreign origin on a read", "GET", {{"Origin", "http://attacker.example"}}, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both calls work without a wallet or token, so a status other than 200 comes from the header
    // under test.
    auto res = c.method == "GET"
                   ? Get("/api/overview", c.headers)
                   : Post("/api/multisig/preview", R"({"pubkeys":)" + JsonList(kPubKeys) + "}",
                          "application/json", c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // An empty body in the table means that the content is not compared.
    if (!c.body.empty()) {
      EXPECT_EQ(res->body, c.body);
    }
    // Checked for refused requests as well as for served ones.
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "same-origin");
  }

  // The limit is 16 MiB, or 16777216 bytes, and this body is one byte longer.
  EXPECT_EQ(StatusOf(Post("/api/wallet/restore", std::string((16 << 20) + 1, 'x'))), 413);
}

TEST_F(APITest, RefusesAChunkedBodyAboveTheLimit) {
  StartServer();
  CreateWallet();
  // Chunked framing announces no length: the limit must hold as the body
  // arrives. The body is a valid import (only the first JSON value counts)
  // padded past the limit, so a server that read it anyway would import.
  httplib::Client client("127.0.0.1", std::stoi(Host().substr(Host().find(':') + 1)));
  const std::string request =
      R"({"privkey_hex":"0000000000000000000000000000000000000000000000000000000000000001"})";
  // One byte above the limit, counted over the request and its padding together.
  const std::size_t total = (16 << 20) + 1;
  const std::string padding(64 * 1024, ' ');
  // Passing a provider without a length makes the client use chunked framing. The provider is
  // called again with the offset reached so far until it reports that it is done.
  auto res = client.Post(
      "/api/keys/import",
      [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        // The JSON goes out in the first call and blanks follow in pieces of 64 KiB. The last
        // piece is shortened to what is left, so the body ends at exactly the total.
        if (offset == 0) return sink.write(request.data(), request.size());
        return sink.write(padding.data(), std::min(padding.size(), total - offset));
      },
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->body, "request body too large\n");
  // A count of 2 would mean that the key was imported in spite of the 413.
  EXPECT_EQ(Body(Get("/api/overview"))["wallet"]["key_count"], 1);
}

// A request with neither a length nor chunked framing has an empty body under HTTP/1.1. The server
// must pass it on as such, neither waiting for more data nor refusing it before the handler is
// chosen.
TEST_F(APITest, PostsWithoutBodyOrLengthReachTheirHandlers) {
  StartServer("s3cret");
  const int port = std::stoi(Host().substr(Host().find(':') + 1));
  struct Case {
    std::string path;
    // Complete header lines, each with its own line end, as they are pasted into the request.
    std::string headers;
    int status;
    std::string body;
  } cases[] = {
      // The API's checks in their order: method, token, then the body.
      {"/api/overview", "", 405, "method not allowed\n"},
      {"/api/send", "", 401, "{\"error\":\"wallet token required\"}\n"},
      {"/api/send", "X-VLTWallet-Token: s3cret\r\n", 400, "{\"error\":\"EOF\"}\n"},
      // Health answers any method.
      {"/healthz", "", 200, "\"ok\":true"},
      // A form renders its banner.
      {"/send", "X-VLTWallet-Token: s3cret\r\n", 400, "role=\"alert\">send failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.headers);
    // The request is written by hand to keep a length header out of it. The last empty line ends
    // the headers, and the time limit turns a server that waits for a body into a failure.
    std::string reply = testing::Exchange(
        port, "POST " + c.path + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + c.headers + "\r\n", 10s);
    EXPECT_EQ(StatusOfRaw(reply), c.status) << reply.substr(0, 300);
    // The HTML page is too long to compare in full, so each body needs only to contain its text.
    EXPECT_THAT(BodyOfRaw(reply), HasSubstr(c.body));
  }
}

// The cases take in pages, the API, downloads, images and static files, but also redirects,
// unknown routes, wrong methods and requests refused for their size, since a reply built outside
// the normal handlers could easily lack the headers.
TEST_F(APITest, EveryReplyCarriesTheProtectiveHeaders) {
  StartServer();
  std::string address = CreateWallet();
  struct Case {
    std::string method, path;
    int status;
  } cases[] = {
      {"GET", "/", 200},
      {"GET", "/api/overview", 200},
      {"GET", "/healthz", 200},
      {"GET", "/download/wallet", 200},
      {"GET", "/download/pubkeys", 200},
      {"GET", "/receive/qr/" + address, 200},
      {"GET", "/static/style.css", 200},
      {"GET", "/static/branding/veltrium-icon-32.png", 200},
      {"GET", "/nothing-here", 404},
      {"GET", "/api/send", 405},
      {"GET", "/static", 301},
      {"POST", "/send", 400},
      {"GET", "/" + std::string(5000, 'a'), 414},
      {"POST", "/api/wallet/restore", 413},
  };
  for (const Case& c : cases) {
    // The path is cut to keep the trace readable for the one with 5000 letters.
    SCOPED_TRACE(c.method + " " + c.path.substr(0, 40));
    auto res = c.method == "GET"
                   ? Get(c.path)
                   : Post(c.path, c.status == 413 ? std::string((16 << 20) + 1, 'x') : "",
                          "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Cross-Origin-Resource-Policy"), "same-origin");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "same-origin");
    // Reading a header returns just its first value, so a handler that adds its own copy would go
    // unnoticed without this count.
    EXPECT_EQ(res->get_header_value_count("Cache-Control"), 1u);
  }
}

// Browsers state where a request comes from in the Sec-Fetch headers. A cross-site request passes
// only when it is a GET that navigates to a page; downloads, API calls, images and form posts are
// refused even as navigation.
TEST_F(APITest, RefusesCrossSiteLoadsButOpensPagesFromLinks) {
  StartServer();
  std::string address = CreateWallet();
  struct Case {
    // An empty site or mode means that the header is left out.
    std::string name, method, path, site, mode;
    int status;
  } cases[] = {
      // A page elsewhere probing with an image, a script or a fetch.
      {"QR image", "GET", "/receive/qr/" + address, "cross-site", "no-cors", 403},
      {"unknown address", "GET", "/receive/qr/SsWKp7wtdTZYabYFYSc9cnxhwFEjA5g4pFc", "cross-site",
       "no-cors", 403},
      {"icon", "GET", "/static/branding/veltrium-icon-32.png", "cross-site", "no-cors", 403},
      {"API read", "GET", "/api/overview", "cross-site", "cors", 403},
      {"health", "GET", "/healthz", "cross-site", "no-cors", 403},
      {"API post", "POST", "/api/multisig/preview", "cross-site", "cors", 403},
      {"download by link", "GET", "/download/wallet", "cross-site", "navigate", 403},
      {"form post by navigation", "POST", "/send", "cross-site", "navigate", 403},
      // A link from elsewhere opens the pages.
      {"home by link", "GET", "/", "cross-site", "navigate", 200},
      {"transaction page by link", "GET", "/tx/%20", "cross-site", "navigate", 404},
      // The service's own pages load their images; other clients send no
      // such headers.
      {"own QR image", "GET", "/receive/qr/" + address, "same-origin", "no-cors", 200},
      {"typed address", "GET", "/download/wallet", "none", "navigate", 200},
      {"plain client", "GET", "/receive/qr/" + address, "", "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers;
    // Skipped and not sent blank, because a client that does not know these headers omits them.
    if (!c.site.empty()) headers.emplace("Sec-Fetch-Site", c.site);
    if (!c.mode.empty()) headers.emplace("Sec-Fetch-Mode", c.mode);
    auto res =
        c.method == "GET" ? Get(c.path, headers) : Post(c.path, "{}", "application/json", headers);
    ASSERT_TRUE(res);
    // An address unknown to the wallet gets the same 403 as a known one, so a page elsewhere
    // cannot learn which addresses belong to it. The 404 for the transaction page shows that the
    // request got past this check and reached the page.
    EXPECT_EQ(res->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(res->body, "cross-site request refused\n");
    }
  }
}

TEST_F(APITest, HealthAndHomeAnswerWhileManySlowClientsHoldConnections) {
  StartServer();
  const int port = std::stoi(Host().substr(Host().find(':') + 1));
  // More connections than the server has handler threads, each sending a
  // header line now and then and never finishing its request.
  testing::SlowClients slow(port, 300, 500ms);
  ASSERT_EQ(slow.Open(), 300);
  // At one header line every 500 ms, a second gives the server time to accept the connections and
  // meet their unfinished requests.
  std::this_thread::sleep_for(1s);
  for (const char* path : {"/healthz", "/"}) {
    const auto start = std::chrono::steady_clock::now();
    auto res = Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    // The bound is generous for a busy machine, yet it fails if a request has to wait until the
    // slow clients give up their places.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << path;
  }
}

}  // namespace
}  // namespace vlt::web
