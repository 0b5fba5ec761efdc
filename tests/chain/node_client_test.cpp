/*
 * Checks the HTTP node client from URL building through status handling and JSON decoding to
 * time-outs and cancellation. Most tests set replies on a FakeNode, call the client and compare
 * the record or the exact error text; a RawHttpServer steps in where the status line, a missing
 * length or silence is the point. Decoding is also tested directly through decodeReply, without a
 * server. Errors follow two patterns: a reply with a refused status reads "URL returned STATUS",
 * while a request that yields no usable reply reads "METHOD URL: cause". Callers see these texts,
 * so a change of wording shows up here.
 */
#include "chain/http_node_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "fake_node.h"
#include "testing/process.h"

namespace vlt::chain {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vlt::testing::FakeNode;
using vlt::testing::FakeReply;
using vlt::testing::RawHttpServer;

// Each call builds the same transaction, so the hex from SampleTxHex matches the body posted for a
// separately built copy. The index, hash byte and value are non-zero so that they show in the
// serialized bytes.
wire::MsgTx SampleTx() {
  wire::MsgTx tx;
  wire::TxIn in;
  in.PreviousOutPoint.Index = 1;
  in.PreviousOutPoint.Hash.bytes[0] = 0xab;
  tx.TxIn.push_back(in);
  tx.TxOut.push_back(wire::TxOut{5000, {0x76, 0xa9}});
  return tx;
}

std::string SampleTxHex() {
  auto raw = SampleTx().Serialize();
  return HexEncode(*raw);
}

// The outcome of a typed call without its record.
template <class T>
Status StatusOf(const Result<T>& r) {
  if (!r) return Fail(r.error());
  return Ok();
}

TEST(NodeClientTest, TrailingSlashesAddressTheSameEndpoints) {
  FakeNode node;
  node.SetJson("/getbestblock", Json{{"height", 7}, {"hash", "aa"}});
  node.Set("POST", "/submitrawtransaction", FakeReply{200, R"({"accepted":true})"});
  for (std::string suffix : {"", "/", "///"}) {
    SCOPED_TRACE("suffix " + suffix);
    // The log grows across rounds, so without this the second suffix would find four lines instead
    // of two.
    node.ClearRequests();
    std::string base = TrimBaseURL(node.URL() + suffix);
    EXPECT_EQ(base, node.URL());
    HttpNodeClient client(node.URL() + suffix);
    EXPECT_EQ(client.BaseURL(), base);
    Result<chainTip> tip = client.BestBlock();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->Height, 7u);
    ASSERT_TRUE(client.SubmitRawTransaction(SampleTx()));
    EXPECT_THAT(node.RequestLines(), ElementsAre("GET /getbestblock", "POST /submitrawtransaction"));
  }
}

// The two heights are the ends of the uint32 range, where a signed conversion would print a
// negative number.
TEST(NodeClientTest, EndpointURLsArePlainConcatenation) {
  EXPECT_EQ(blockURL("http://n/rpc", 0), "http://n/rpc/getblock/0");
  EXPECT_EQ(blockURL("http://n/rpc", 4294967295u), "http://n/rpc/getblock/4294967295");
  // No escaping: the address is inserted as given.
  EXPECT_EQ(addressUTXOsURL("http://n", "a b?c"), "http://n/getaddressutxos/a b?c");
  EXPECT_EQ(mempoolURL("http://n"), "http://n/getrawmempool");
  EXPECT_EQ(networkInfoURL("http://n"), "http://n/getnetworkinfo");
  EXPECT_EQ(submitURL("http://n"), "http://n/submitrawtransaction");
}

// A 2xx status is not enough: 201 Created is refused like 404 although its body would decode. The
// address path was never set on the node, which gives the 404.
TEST(NodeClientTest, NonOkStatusNamesURLAndStatusLine) {
  FakeNode node;
  node.Set("GET", "/getblock/3", FakeReply{201, R"({"height":3})"});
  HttpNodeClient client(node.URL());
  struct Case {
    std::string path;
    std::string status;
    Status outcome;
  };
  // The calls are made while the list is being built, before the loop body first runs. StatusOf
  // drops the record types so that both outcomes fit one field.
  for (const Case& c : {Case{"/getaddressutxos/Sabc", "404 Not Found", StatusOf(client.AddressUTXOs("Sabc"))},
                        Case{"/getblock/3", "201 Created", StatusOf(client.Block(3))}}) {
    ASSERT_FALSE(c.outcome);
    EXPECT_EQ(c.outcome.error().message(), node.URL() + c.path + " returned " + c.status);
  }
}

// The usual phrase for 503 is Service Unavailable. A different one on the wire shows that the
// message repeats the received text and not a phrase looked up by code.
TEST(NodeClientTest, StatusLineIsTheOneTheNodeSent) {
  RawHttpServer server(
      "HTTP/1.1 503 Node Is Syncing\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  Result<chainTip> tip = HttpNodeClient(server.URL()).BestBlock();
  ASSERT_FALSE(tip);
  EXPECT_EQ(tip.error().message(), server.URL() + "/getbestblock returned 503 Node Is Syncing");
}

TEST(NodeClientTest, RepliesAreReadByTheJsonConventions) {
  struct Case {
    std::string name;
    std::string body;
    std::string error;  // empty: success with height 9 and hash "Ab"
  };
  // Decoding stops after the first complete value, so garbage behind it does no harm, while a body
  // with no value at all is EOF. Numbers must fit the field's type exactly, and the error names
  // the record, the field and the offending number.
  const Case cases[] = {
      {"extra keys ignored", R"({"height":9,"hash":"Ab","extra":{"x":[1,2]},"more":null})", ""},
      {"keys in any letter case", R"({"HEIGHT":9,"Hash":"Ab"})", ""},
      {"only the first value counts", R"({"height":9,"hash":"Ab"} trailing garbage {)", ""},
      {"negative height", R"({"height":-1,"hash":"Ab"})",
       "json: cannot unmarshal number -1 into field chainTip.height of type uint32"},
      {"fractional height", R"({"height":1.5})",
       "json: cannot unmarshal number 1.5 into field chainTip.height of type uint32"},
      {"wrong type", R"({"height":9,"hash":5})",
       "json: cannot unmarshal number 5 into field chainTip.hash of type string"},
      {"not an object", R"([1,2])", "json: cannot unmarshal array into value of type chainTip"},
      {"empty body", "", "EOF"},
  };
  FakeNode node;
  HttpNodeClient client(node.URL());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the previous case's reply; the node and the client are kept throughout the table.
    node.Set("GET", "/getbestblock", FakeReply{200, c.body});
    Result<chainTip> tip = client.BestBlock();
    if (c.error.empty()) {
      ASSERT_TRUE(tip) << tip.error().message();
      EXPECT_EQ(tip->Height, 9u);
      EXPECT_EQ(tip->Hash, "Ab");
    } else {
      ASSERT_FALSE(tip);
      EXPECT_EQ(tip.error().message(), c.error);
    }
  }
}

TEST(NodeClientTest, NestedDecodeErrorsNameTheField) {
  rpcBlock block;
  // The field path runs through both lists without element positions: tx, then vout, then n.
  Status s = decodeReply(R"({"height":1,"tx":[{"hash":"h","vout":[{"n":-2}]}]})", block);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().message(), HasSubstr("rpcBlock.tx.vout.n"));

  // The record is the one the failed decode above was given. It must now hold exactly one
  // transaction, with nothing left over from that attempt. The index is the largest uint32.
  ASSERT_TRUE(decodeReply(R"({"height":4,"hash":"bh","tx":[{"hash":"t1","coinbase":true,
      "vin":[{"hash":"p","index":4294967295}],"vout":[{"n":0,"value":50,"pkscript":"76a9"}]}]})",
                          block));
  ASSERT_EQ(block.Tx.size(), 1u);
  EXPECT_TRUE(block.Tx[0].Coinbase);
  EXPECT_EQ(block.Tx[0].Vin[0].Index, 4294967295u);
  EXPECT_EQ(block.Tx[0].Vout[0].Value, 50);
  EXPECT_EQ(block.Tx[0].Vout[0].PkScript, "76a9");

  rpcAddressUTXOs utxos;
  ASSERT_TRUE(decodeReply(R"({"address":"S1","utxos":[{"tx_hash":"t","vout":2,"value":7,
      "height":3,"coinbase":true,"mature":false,"pending":false}]})",
                          utxos));
  ASSERT_EQ(utxos.UTXOs.size(), 1u);
  // An entry without an address of its own stays empty; the address of the enclosing reply is not
  // filled in by decoding.
  EXPECT_EQ(utxos.UTXOs[0].Address, "");
  EXPECT_EQ(utxos.UTXOs[0].Vout, 2u);
  EXPECT_TRUE(utxos.UTXOs[0].Coinbase);

  upstreamNetworkInfo info;
  ASSERT_TRUE(decodeReply(R"({"network":"simnet","bestheight":5,"bestblockhash":"x",
      "mempoolsize":2,"peercount":0})",
                          info));
  EXPECT_EQ(info.Network, "simnet");
  EXPECT_EQ(info.BestHeight, 5u);
  EXPECT_EQ(info.MempoolSize, 2);
}

// Blocks are read by a direct reader when they have the node's usual
// shape and by the general rules otherwise; either way the record (or the
// error) is the one the JSON conventions give.
TEST(NodeClientTest, BlockRepliesOfEveryShapeReadByTheSameRules) {
  // The amounts are chosen for the signed 64-bit range: -5 shows that decoding itself accepts a
  // negative value, and 9223372036854775807 is the largest int64. The second transaction has empty
  // lists, which replies may express as a missing key, an empty list or null.
  rpcBlock usual;
  usual.Height = 4;
  usual.Hash = "bh";
  usual.Tx = {rpcTx{"t1", true, {rpcIn{"p", 1}}, {rpcOut{0, -5, "76"}, rpcOut{1, 9223372036854775807, "a9"}}},
              rpcTx{"t2", false, {}, {}}};
  struct Case {
    std::string name;
    std::string body;
    std::string error;  // empty: reads as `usual`
  };
  // The successful bodies each depart from the usual shape in one way and must still give the same
  // record. With a repeated key the last value wins, so height 3 then 4 reads as 4, but a later
  // null changes nothing, so n stays 0. The failing numbers sit just past a limit, 4294967296
  // being 2^32 and 9223372036854775808 being 2^63. A height of 4.0 is refused for its form,
  // although its value is whole.
  const Case cases[] = {
      {"usual", R"({"height":4,"hash":"bh","tx":[{"hash":"t1","coinbase":true,"vin":[{"hash":"p","index":1}],
          "vout":[{"n":0,"value":-5,"pkscript":"76"},{"n":1,"value":9223372036854775807,"pkscript":"a9"}]},
          {"hash":"t2"}]})", ""},
      {"unknown keys of any kind", R"({"size":[{"tx":[1]},null],"height":4,"hash":"bh","confirmations":1.5,
          "tx":[{"hash":"t1","coinbase":true,"time":null,"vin":[{"hash":"p","index":1,"seq":{"a":{}}}],
          "vout":[{"n":0,"value":-5,"pkscript":"76"},{"n":1,"value":9223372036854775807,"pkscript":"a9"}]},
          {"hash":"t2","vin":[],"vout":[]}]})", ""},
      {"keys in other letter case", R"({"Height":4,"HASH":"bh","Tx":[{"Hash":"t1","COINBASE":true,
          "Vin":[{"HASH":"p","Index":1}],"VOUT":[{"N":0,"Value":-5,"PKScript":"76"},
          {"n":1,"value":9223372036854775807,"pkscript":"a9"}]},{"hash":"t2"}]})", ""},
      {"nulls leave fields alone", R"({"height":4,"hash":"bh","tx":[{"hash":"t1","coinbase":true,
          "vin":[{"hash":"p","index":1}],"vout":[{"n":0,"value":-5,"pkscript":"76","n":null},
          {"n":1,"value":9223372036854775807,"pkscript":"a9"}]},{"hash":"t2","vin":null,"coinbase":null}]})", ""},
      {"a repeated key", R"({"height":3,"hash":"bh","height":4,"tx":[{"hash":"t1","coinbase":true,
          "vin":[{"hash":"p","index":1}],"vout":[{"n":0,"value":-5,"pkscript":"76"},
          {"n":1,"value":9223372036854775807,"pkscript":"a9"}]},{"hash":"t2"}]})", ""},
      {"only the first value counts", R"( {"height":4,"hash":"bh","tx":[{"hash":"t1","coinbase":true,
          "vin":[{"hash":"p","index":1}],"vout":[{"n":0,"value":-5,"pkscript":"76"},
          {"n":1,"value":9223372036854775807,"pkscript":"a9"}]},{"hash":"t2"}]} {"height":5} garbage)", ""},
      {"fractional height", R"({"height":4.0})",
       "json: cannot unmarshal number 4.0 into field rpcBlock.height of type uint32"},
      {"height above 32 bits", R"({"height":4294967296})",
       "json: cannot unmarshal number 4294967296 into field rpcBlock.height of type uint32"},
      {"negative index", R"({"tx":[{"vin":[{"index":-1}]}]})",
       "json: cannot unmarshal number -1 into field rpcBlock.tx.vin.index of type uint32"},
      {"value above 63 bits", R"({"tx":[{"vout":[{"value":9223372036854775808}]}]})",
       "json: cannot unmarshal number 9223372036854775808 into field rpcBlock.tx.vout.value of type int64"},
      {"object for a list", R"({"tx":{"hash":"t1"}})",
       "json: cannot unmarshal object into field rpcBlock.tx of type array"},
      {"number for a transaction", R"({"tx":[7]})", "json: cannot unmarshal number into value of type rpcBlock.tx"},
      {"string for a flag", R"({"tx":[{"coinbase":"yes"}]})",
       "json: cannot unmarshal string into field rpcBlock.tx.coinbase of type bool"},
      {"not an object", R"([{"height":4}])", "json: cannot unmarshal array into value of type rpcBlock"},
      {"cut short", R"({"height":4,"tx":[{"hash":"t1")", "unexpected EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record per case keeps fields set by an earlier body from hiding ones that this body
    // failed to set.
    rpcBlock block;
    Status s = decodeReply(c.body, block);
    if (c.error.empty()) {
      ASSERT_TRUE(s) << s.error().message();
      // Compares the whole record, nested lists included. After an error the record's content is
      // left unchecked.
      EXPECT_EQ(block, usual);
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message(), c.error);
    }
  }
}

// A refusal sent with status 200 is a successful call: the caller must look at Accepted, since the
// Result holds no error.
TEST(NodeClientTest, SubmissionPostsTheHexAndReturnsTheVerdict) {
  FakeNode node;
  node.Set("POST", "/submitrawtransaction",
           FakeReply{200, R"({"accepted":false,"txid":"abc","mempoolsize":3})"});
  Result<SubmitResult> r = HttpNodeClient(node.URL()).SubmitRawTransaction(SampleTx());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(r->Accepted);
  EXPECT_EQ(r->TxID, "abc");
  EXPECT_EQ(r->MempoolSize, 3);
  auto requests = node.Requests();
  // Exactly one request also means that the submission was not sent twice.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"txhex":")" + SampleTxHex() + R"("})");
  EXPECT_EQ(requests[0].contentType, "application/json");
}

TEST(NodeClientTest, RefusedSubmissionCarriesTheNodesErrorText) {
  struct Case {
    std::string name;
    FakeReply reply;
    std::string suffix;
  };
  // The node's text is added after the status only when the body is a JSON object with a non-empty
  // string under "error", in any letter case. Otherwise the message ends at the status, and a body
  // that doesn't decode must not replace it with a decoding error.
  const Case cases[] = {
      {"error object", {500, R"({"error":"input already spent"})"}, ": input already spent"},
      {"empty error", {500, R"({"error":""})"}, ""},
      {"non-JSON body", {500, "<html>oops</html>", "text/html"}, ""},
      {"empty body", {500, ""}, ""},
      {"error of the wrong type", {500, R"({"error":42})"}, ""},
      {"bad request", {400, R"({"Error":"bad hex"})"}, ": bad hex"},
  };
  FakeNode node;
  HttpNodeClient client(node.URL() + "/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node.Set("POST", "/submitrawtransaction", c.reply);
    Result<SubmitResult> r = client.SubmitRawTransaction(SampleTx());
    ASSERT_FALSE(r);
    // The table uses just 500 and 400, so any code other than 500 is taken as 400 here. A case
    // with a new code needs its phrase added.
    std::string status = c.reply.status == 500 ? "500 Internal Server Error" : "400 Bad Request";
    EXPECT_EQ(r.error().message(),
              node.URL() + "/submitrawtransaction returned " + status + c.suffix);
  }
}

// Each part fails at a different stage: connecting, resolving the name, and the URL scheme.
TEST(NodeClientTest, TransportFailuresNameMethodURLAndCause) {
  // Nothing is expected to listen on the port from FreePort, so the connection is refused at once
  // instead of timing out.
  std::string base = "http://127.0.0.1:" + std::to_string(vlt::testing::FreePort());
  std::string url = base + "/getbestblock";
  Status s = StatusOf(HttpNodeClient(base).BestBlock());
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().message(), StartsWith("GET " + url + ": "));
  EXPECT_THAT(s.error().message(), HasSubstr("Connection refused"));

  // The top-level domain "invalid" is reserved and never resolves, so this needs no outside host.
  Result<SubmitResult> r = HttpNodeClient("http://host.invalid").SubmitRawTransaction(SampleTx());
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), StartsWith("POST http://host.invalid/submitrawtransaction: "));
  EXPECT_THAT(r.error().message(), HasSubstr("resolve"));

  // A scheme other than HTTP ends as an ordinary error with the same prefix. The cause after it is
  // not compared.
  s = StatusOf(HttpNodeClient("file:///etc/passwd").BestBlock());
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().message(), StartsWith("GET file:///etc/passwd/getbestblock: "));
}

TEST(NodeClientTest, RepliesOverTheSizeLimitAreRefused) {
  // Leading blanks are valid JSON, so size is the one reason to refuse this body: 4096 blanks and
  // 12 bytes of object make 4108, over the limit of 1024 and under the 8192 used at the end.
  std::string big(4096, ' ');
  big += R"({"height":1})";
  FakeNode node;
  node.Set("GET", "/getbestblock", FakeReply{200, big});
  // Without a Content-Length the limit is only found while reading.
  RawHttpServer raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big);
  // The fixed reply and the raw one must give the same message, whether the size is announced or
  // found while reading.
  for (const std::string& base : {node.URL(), raw.URL()}) {
    Status s = StatusOf(HttpNodeClient(base, HttpLimits{.MaxReplyBytes = 1024}).BestBlock());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "GET " + base + "/getbestblock: reply larger than 1024 bytes");
  }
  // The same reply within the limit is fine.
  HttpNodeClient roomy(node.URL(), HttpLimits{.MaxReplyBytes = 8192});
  EXPECT_TRUE(roomy.BestBlock());
}

TEST(NodeClientTest, NodeThatNeverAnswersTimesOut) {
  // An empty response makes the server hold the connection open without writing, so the client's
  // own time-out is what ends the call.
  RawHttpServer silent("");
  HttpNodeClient client(silent.URL(), HttpLimits{.RequestTimeout = std::chrono::milliseconds(300)});
  auto start = std::chrono::steady_clock::now();
  Status s = StatusOf(client.BestBlock());
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().message(), StartsWith("GET " + silent.URL() + "/getbestblock: "));
  EXPECT_THAT(s.error().message(), HasSubstr("timed out"));
  // The bound is far above the 300 ms time-out to allow for a slow machine, yet well below the
  // default of a minute, so a limit that was ignored would be noticed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A request to a node that never answers ends soon after its stop token is
// requested, long before the time-out, whatever the call; one made after
// the request fails at once.
TEST(NodeClientTest, CancelledRequestsEndWithoutWaitingForTheNode) {
  RawHttpServer silent("");
  HttpNodeConnector connector;  // the default time-outs: a minute per request
  struct Case {
    std::string name;
    std::function<Status(const NodeClient&)> call;
    std::string want;
  } cases[] = {
      {"one request", [](const NodeClient& c) { return StatusOf(c.BestBlock()); },
       "GET " + silent.URL() + "/getbestblock: request cancelled"},
      {"a walk with requests in flight",
       [](const NodeClient& c) {
         // Several blocks may be outstanding when the stop comes, yet the error must name block 0,
         // the lowest. The callback is not reached, because no block ever arrives.
         return c.BlocksInOrder(100, 4, [](std::uint32_t, const rpcBlock&) { return Ok(); });
       },
       "GET " + silent.URL() + "/getblock/0: request cancelled"},
      {"a submission", [](const NodeClient& c) { return StatusOf(c.SubmitRawTransaction(SampleTx())); },
       "POST " + silent.URL() + "/submitrawtransaction: request cancelled"},
  };
  for (const Case& c : cases) {
    for (bool before : {false, true}) {
      SCOPED_TRACE(c.name + (before ? ", stopped before the call" : ", stopped during the call"));
      std::stop_source stop;
      // The token is already stopped when the client is made, so the call must fail without
      // waiting for the canceller.
      if (before) stop.request_stop();
      std::unique_ptr<NodeClient> client = connector.Connect(silent.URL(), stop.get_token());
      // The pause lets the call get going before it is stopped. In the round that was stopped
      // beforehand, the second request_stop has no effect. The thread uses stop by reference and,
      // being declared later, is joined before stop is destroyed, even when an assertion leaves
      // the test early.
      std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
      });
      const auto start = std::chrono::steady_clock::now();
      Status s = c.call(*client);
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message(), c.want);
      // Ten seconds is well under the default time-out of a minute, so a call that merely timed
      // out would fail here.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
  }
}

TEST(NodeClientTest, RedirectsAreFollowed) {
  FakeNode node;
  // The redirect leads to another port, and its own reply has no body, so height 12 can only come
  // from the second server.
  RawHttpServer redirect("HTTP/1.1 302 Found\r\nLocation: " + node.URL() +
                         "/getbestblock\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  node.SetJson("/getbestblock", Json{{"height", 12}});
  Result<chainTip> tip = HttpNodeClient(redirect.URL()).BestBlock();
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->Height, 12u);
}

TEST(NodeClientTest, ConcurrentRequestsShareOneClient) {
  FakeNode node;
  for (int h = 0; h < 8; ++h) node.SetJson("/getblock/" + std::to_string(h), Json{{"height", h}});
  HttpNodeClient client(node.URL());
  // Four threads ask one client for the same eight blocks at once, which gives 4 * 8 = 32
  // successes.
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int h = 0; h < 8; ++h) {
        Result<rpcBlock> b = client.Block(static_cast<std::uint32_t>(h));
        // Comparing the height with the one asked for catches replies that were handed to the
        // wrong thread. A failed or mixed-up request leaves the count below 32.
        if (b && b->Height == static_cast<std::uint32_t>(h)) ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 32);
}

TEST(NodeClientTest, ConnectorMakesClientsBoundToEachURL) {
  FakeNode first;
  FakeNode second;
  first.SetJson("/getbestblock", Json{{"height", 1}});
  second.SetJson("/getbestblock", Json{{"height", 2}});
  HttpNodeConnector connector;
  std::unique_ptr<NodeClient> a = connector.Connect(first.URL() + "/");
  std::unique_ptr<NodeClient> b = connector.Connect(second.URL());
  EXPECT_EQ(a->BaseURL(), first.URL());
  EXPECT_EQ(b->BaseURL(), second.URL());
  // Calls to the two clients alternate, and the second round would show a client that had drifted
  // to the other's URL after both were in use. The logs below confirm that each node served
  // exactly its own two requests.
  for (int round = 0; round < 2; ++round) {
    Result<chainTip> tipA = a->BestBlock();
    Result<chainTip> tipB = b->BestBlock();
    ASSERT_TRUE(tipA && tipB);
    EXPECT_EQ(tipA->Height, 1u);
    EXPECT_EQ(tipB->Height, 2u);
  }
  EXPECT_THAT(first.RequestLines(), ElementsAre("GET /getbestblock", "GET /getbestblock"));
  EXPECT_THAT(second.RequestLines(), ElementsAre("GET /getbestblock", "GET /getbestblock"));
}

}  // namespace
}  // namespace vlt::chain
