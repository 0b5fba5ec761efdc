// The HTTP front, in-process: each endpoint serves the node's replies, bad
// requests get a 4xx status with {"error": ...}, the test switches turn
// endpoints off or slow replies down, and concurrent readers keep getting
// whole replies while the chain grows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <httplib.h>

#include "base/json.h"
#include "base/text.h"
#include "chain_fixture.h"
#include "vltsimd/node.h"
#include "vltsimd/server.h"

namespace vlt::simd {
namespace {

using ::testing::HasSubstr;
using testing::CoinbaseOutput;
using testing::NewKey;
using testing::Owned;
using testing::SignedSpend;
using testing::TestKey;

class ServerTest : public ::testing::Test {
 protected:
  // Tests that need blocks in place before serving mine first and then call this. Binding comes
  // before the thread starts, so the port chosen by the system is known when the client is made.
  void Start(ServerOptions options = {}) {
    server = std::make_unique<Server>(node, std::move(options));
    auto port = server->Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.has_value()) << port.error().message();
    // Serve blocks until Stop is called, so it needs its own thread; its result is checked there.
    serving = std::thread([this] { EXPECT_TRUE(server->Serve().has_value()); });
    port_ = *port;
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
    client->set_read_timeout(10, 0);
    ASSERT_TRUE(client->Get("/getbestblock"));  // serving from here on
  }
  // Stop makes Serve return, and only then can the join finish. Destroying a thread that is still
  // joinable would terminate the test program. Both checks cover a test whose Start failed
  // halfway.
  void TearDown() override {
    if (server) server->Stop();
    if (serving.joinable()) serving.join();
  }

  struct Reply {
    int status = 0;
    std::string body;
    std::string content_type;
  };
  Reply Get(const std::string& path) { return Take(client->Get(path.c_str())); }
  Reply Post(const std::string& path, const std::string& body) {
    return Take(client->Post(path.c_str(), body, "application/json"));
  }
  // Only a failed connection or read counts as a test failure here, and gives status 0. Replies
  // with a 4xx status pass through for the caller to judge.
  static Reply Take(const httplib::Result& res) {
    EXPECT_TRUE(res) << httplib::to_string(res.error());
    if (!res) return {};
    return Reply{res->status, res->body, res->get_header_value("Content-Type")};
  }
  static Json Body(const Reply& reply) {
    auto json = ParseJson(reply.body);
    EXPECT_TRUE(json.has_value()) << reply.body;
    return json.value_or(Json());
  }

  const chaincfg::Params& params = chaincfg::SimNetParams();
  Node node{params};
  TestKey miner = NewKey(params);
  TestKey payee = NewKey(params);
  // Declared after node, so it is destroyed first, as members go in reverse order.
  std::unique_ptr<Server> server;
  std::thread serving;
  std::unique_ptr<httplib::Client> client;
  int port_ = 0;
};

TEST_F(ServerTest, EndpointsServeTheNodesReplies) {
  (void)node.Mine(2, miner.PkScript);
  Start();
  // The expected bodies are taken straight from the node. Nothing is mined or submitted before the
  // requests below, so the replies must match byte for byte.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/getbestblock", *node.BestBlockBody()},
      {"/getblock/0", *node.BlockBody(0)},
      {"/getblock/2", *node.BlockBody(2)},
      {"/getrawmempool", *node.MempoolBody()},
      {"/getnetworkinfo", node.NetworkInfoBody()},
      {"/getaddressutxos/" + miner.Address, RenderAddressUtxos(miner.Address, *node.AddressUtxos(miner.Address))},
  };
  for (const auto& [path, body] : expected) {
    SCOPED_TRACE(path);
    const Reply reply = Get(path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(reply.content_type, "application/json");
  }
  const Json utxos = Body(Get("/getaddressutxos/" + miner.Address));
  EXPECT_EQ(utxos["address"], miner.Address);
  ASSERT_EQ(utxos["utxos"].size(), 2u);
  // Outputs are listed in order of height: at tip 2 the coinbase of block 1 is mature and that of
  // block 2 is not.
  EXPECT_EQ(utxos["utxos"][0]["mature"], true);
  EXPECT_EQ(utxos["utxos"][1]["mature"], false);
  // A valid address without outputs gets an empty array, not an error.
  EXPECT_EQ(Body(Get("/getaddressutxos/" + payee.Address))["utxos"], Json::array());
}

TEST_F(ServerTest, SubmitAnswersAcceptedDuplicateAndRefused) {
  (void)node.Mine(2, miner.PkScript);
  Start();
  const Owned coin = CoinbaseOutput(node, 1, miner);
  const wire::MsgTx tx = SignedSpend({coin}, {wire::TxOut{coin.Value - 10'000, payee.PkScript}});
  const std::string body = EncodeJsonCompactNoNewline(Json{{"txhex", HexEncode(*tx.Serialize())}});

  const Reply accepted = Post("/submitrawtransaction", body);
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(Body(accepted), (Json{{"accepted", true}, {"txid", tx.MustTxHash().String()}, {"mempoolsize", 1}}));

  // Sending the very same transaction again is no error: the status stays 200 and only "accepted"
  // turns false.
  const Reply duplicate = Post("/submitrawtransaction", body);
  EXPECT_EQ(duplicate.status, 200);
  EXPECT_EQ(Body(duplicate)["accepted"], false);

  const Json pending = Body(Get("/getaddressutxos/" + payee.Address))["utxos"];
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["pending"], true);
  EXPECT_EQ(pending[0]["height"], 0);

  // Spends the same coin with a different output, so it is a conflicting transaction and not a
  // duplicate, and gets status 400.
  const wire::MsgTx rival = SignedSpend({coin}, {wire::TxOut{1, payee.PkScript}});
  const Reply refused =
      Post("/submitrawtransaction", EncodeJsonCompactNoNewline(Json{{"txhex", HexEncode(*rival.Serialize())}}));
  EXPECT_EQ(refused.status, 400);
  EXPECT_THAT(Body(refused)["error"].get<std::string>(), HasSubstr("is already spent by mempool transaction"));
  // The first transaction keeps its place; the rival neither replaced it nor was added.
  EXPECT_EQ(Body(Get("/getrawmempool"))["size"], 1);
}

TEST_F(ServerTest, AdminMineMinesToTheGivenOrDefaultAddress) {
  ServerOptions options;
  options.MineTo = miner.Address;
  Start(options);
  // The address in the request takes precedence over MineTo, so all three blocks pay the payee.
  const Reply mined = Post("/admin/mine", EncodeJsonCompactNoNewline(Json{{"blocks", 3}, {"address", payee.Address}}));
  EXPECT_EQ(mined.status, 200);
  EXPECT_EQ(mined.body, Get("/getbestblock").body);
  EXPECT_EQ(Body(mined)["height"], 3);
  EXPECT_EQ(node.AddressUtxos(payee.Address)->size(), 3u);

  // An empty object falls back to one block and to the MineTo address, which moves the tip from 3
  // to 4.
  EXPECT_EQ(Post("/admin/mine", "{}").status, 200);
  EXPECT_EQ(node.Tip().Height, 4u);
  EXPECT_EQ(node.AddressUtxos(miner.Address)->size(), 1u);
}

TEST_F(ServerTest, BadRequestsGetClearErrors) {
  (void)node.Mine(2, miner.PkScript);
  // Started without a MineTo address, which the "missing address" case below depends on.
  Start();
  struct Case {
    std::string method, path, body;
    int status;
    std::string error;
  };
  // Status 400 is for input that cannot be read and 404 for a height that is valid but above the
  // tip. So 4294967295, the largest 32-bit value, gets 404, while 4294967296 is one too many and
  // gets 400. The mining cases sit just outside both ends of 1 to 10000. The last body is 5 << 20
  // = 5242880 spaces and has to be refused for its size, not as bad JSON.
  const std::vector<Case> cases = {
      {"GET", "/getblock/abc", "", 400, "invalid block height \"abc\""},
      {"GET", "/getblock/-1", "", 400, "invalid block height \"-1\""},
      {"GET", "/getblock/", "", 400, "invalid block height \"\""},
      {"GET", "/getblock/2x", "", 400, "invalid block height \"2x\""},
      {"GET", "/getblock/4294967296", "", 400, "invalid block height \"4294967296\""},
      {"GET", "/getblock/3", "", 404, "block height 3 is above the tip 2"},
      {"GET", "/getblock/4294967295", "", 404, "block height 4294967295 is above the tip 2"},
      {"GET", "/getaddressutxos/0OIl", "", 400, "address \"0OIl\": invalid base58 character '0'"},
      {"GET", "/nothing", "", 404, "unknown path \"/nothing\""},
      {"GET", "/getbestblock/", "", 404, "unknown path \"/getbestblock/\""},
      {"GET", "/submitrawtransaction", "", 405, "method GET is not allowed for \"/submitrawtransaction\""},
      {"POST", "/getbestblock", "{}", 405, "method POST is not allowed for \"/getbestblock\""},
      {"POST", "/submitrawtransaction", "", 400, "invalid JSON body: EOF"},
      {"POST", "/submitrawtransaction", "{\"txhex\":", 400, "invalid JSON body: "},
      {"POST", "/submitrawtransaction", "[\"00\"]", 400, "invalid JSON body: want an object"},
      {"POST", "/submitrawtransaction", "{\"txhex\":5}", 400, "json: cannot unmarshal number"},
      {"POST", "/submitrawtransaction", "{\"tx\":\"00\"}", 400, "missing txhex"},
      {"POST", "/submitrawtransaction", "{\"txhex\":\"zz\"}", 400, "txhex is not valid hex"},
      {"POST", "/submitrawtransaction", "{\"txhex\":\"0100\"}", 400, "malformed transaction: "},
      {"POST", "/admin/mine", "{\"blocks\":0}", 400, "blocks must be between 1 and 10000"},
      {"POST", "/admin/mine", "{\"blocks\":10001}", 400, "blocks must be between 1 and 10000"},
      {"POST", "/admin/mine", "{\"blocks\":\"2\"}", 400, "json: cannot unmarshal string"},
      {"POST", "/admin/mine", "{\"blocks\":1}", 400, "missing address (the node has no -mine-to address)"},
      {"POST", "/admin/mine", "{\"address\":\"Sx\"}", 400, "address \"Sx\": "},
      {"POST", "/submitrawtransaction", std::string(5 << 20, ' '), 413, "request body is too large"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters so that the body of 5242880 spaces does not flood a failure message.
    SCOPED_TRACE(c.method + " " + c.path + " " + c.body.substr(0, 40));
    const Reply reply = c.method == "GET" ? Get(c.path) : Post(c.path, c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_THAT(Body(reply)["error"].get<std::string>(), ::testing::StartsWith(c.error));
  }
  // No refused request may have changed the chain or the mempool.
  EXPECT_EQ(node.Tip().Height, 2u);
  EXPECT_EQ(node.MempoolSize(), 0u);
  EXPECT_EQ(Get("/getbestblock").status, 200);  // still serving
}

TEST_F(ServerTest, SwitchesTurnEndpointsOff) {
  ServerOptions options;
  options.AddressIndex = false;
  options.NetworkInfo = false;
  Start(options);
  const Reply utxos = Get("/getaddressutxos/" + miner.Address);
  EXPECT_EQ(utxos.status, 404);
  // The path is still known to the server, so the error says that it is disabled instead of
  // calling it an unknown path.
  EXPECT_EQ(Body(utxos)["error"], "address index is disabled");
  const Reply info = Get("/getnetworkinfo");
  EXPECT_EQ(info.status, 404);
  EXPECT_EQ(Body(info)["error"], "network info is disabled");
  // Endpoints without a switch go on answering.
  EXPECT_EQ(Get("/getblock/0").status, 200);
}

TEST_F(ServerTest, LatencyDelaysEveryReply) {
  ServerOptions options;
  options.Latency = std::chrono::milliseconds(150);
  Start(options);
  // One known and one unknown path, because error replies have to be delayed as well.
  for (const std::string path : {"/getbestblock", "/nothing"}) {
    const auto start = std::chrono::steady_clock::now();
    (void)Get(path);
    // Only a lower bound is checked; a busy machine may add any amount on top.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << path;
  }
}

// One event loop and a long delay: 64 clients connecting at once (a full
// walk's window) all get their replies. A server that held a thread per
// waiting reply would answer them one after another, 19 s in all, and the
// clients would give up after 15 s.
TEST_F(ServerTest, DelayedRepliesToManyConnectionsHoldNoThread) {
  (void)node.Mine(3, miner.PkScript);
  ServerOptions options;
  options.Threads = 1;
  options.Latency = std::chrono::milliseconds(300);
  Start(options);
  const std::string expected = *node.BlockBody(2);
  const int port = port_;
  // The threads only count, and the checks follow once all are joined.
  std::atomic<int> waiting{64}, whole{0}, early{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 64; ++c) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(15, 0);
      client.set_connection_timeout(15, 0);
      // A starting gate: each client counts itself down and spins until the last one is ready, so
      // that all 64 send their requests together.
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      const auto start = std::chrono::steady_clock::now();
      auto res = client.Get("/getblock/2");
      // The clock starts before the client connects, so a reply in under 300 ms can only mean that
      // its delay was cut short.
      if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) ++early;
      if (res && res->status == 200 && res->body == expected) ++whole;
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(whole, 64);
  EXPECT_EQ(early, 0);
}

TEST_F(ServerTest, ConcurrentReadersSeeWholeRepliesWhileTheChainGrows) {
  ServerOptions options;
  options.Threads = 8;
  Start(options);
  const int port = port_;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, served{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      // Runs until the chain has stopped growing and for at least 50 rounds, whichever takes
      // longer. A reader that starts late therefore still does its share.
      for (int i = 0; !done || i < 50; ++i) {
        // The tip only grows in this test, so a height taken modulo tip + 1 still exists when the
        // request arrives. With tip 4 and i = 7, that is 7 % 5 = block 2. Even readers fetch
        // blocks and odd ones the mempool.
        const std::uint32_t tip = node.Tip().Height;
        const std::string path =
            r % 2 == 0 ? "/getblock/" + std::to_string(static_cast<std::uint32_t>(i) % (tip + 1)) : "/getrawmempool";
        auto res = c.Get(path.c_str());
        if (!res || res->status != 200 || !ParseJson(res->body).has_value()) ++bad;
        ++served;
      }
    });
  }
  for (int b = 0; b < 20; ++b) {
    (void)node.Mine(1, miner.PkScript);
    // After round b the tip is b + 1, so round 2 spends the coinbase of block 1 at tip 3, when it
    // is already mature. Rounds 2 to 19 spend blocks 1 to 18, each once, so no two spends
    // conflict. Each one fills the mempool until the next round mines it.
    if (b >= 2) {
      const Owned coin = CoinbaseOutput(node, static_cast<std::uint32_t>(b - 1), miner);
      EXPECT_TRUE(node.Submit(SignedSpend({coin}, {wire::TxOut{coin.Value, payee.PkScript}})).has_value());
    }
  }
  // Set only after the last block, so that readers are active during the whole growth.
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad, 0);
  // Four readers with at least 50 requests each make 200.
  EXPECT_GE(served, 200);
}

}  // namespace
}  // namespace vlt::simd
