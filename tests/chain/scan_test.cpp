/*
 * Tests the wallet scan in both of its forms, the address index and the full walk over blocks and
 * mempool, mostly over HTTP against a fake node. A fixture fills the node with replies, runs
 * ScanWallet and compares balance, history and the requests the node saw. The index is tried
 * first, and a failed lookup leads to the walk, so a test chooses the form by serving address
 * replies or leaving them out. Two further fixtures run the same scan with one and with several
 * requests in flight and demand identical results and errors. The transaction step and the
 * maturity rule are also called directly, for edge cases that are awkward to stage through a node.
 */
#include "chain/scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "chain/http_node_client.h"
#include "chain/replay_internal.h"
#include "chain_fixture.h"

namespace vlt::chain {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vlt::testing::Coinbase;
using vlt::testing::FakeChain;
using vlt::testing::FakeNode;
using vlt::testing::FakeReply;
using vlt::testing::FakeRequest;
using vlt::testing::ForeignScript;
using vlt::testing::In;
using vlt::testing::MakeKey;
using vlt::testing::MakeWallet;
using vlt::testing::Out;
using vlt::testing::TestKey;
using vlt::testing::Tx;
using vlt::testing::TxId;
using wallet::Key;
using wallet::Wallet;

// Lets a test choose a coinbase maturity that suits the length of its chain; everything else stays
// as on testnet.
chaincfg::Params ParamsWithMaturity(std::uint32_t maturity) {
  chaincfg::Params p = chaincfg::TestNetParams();
  p.CoinbaseMaturity = maturity;
  return p;
}

// A null history comes out as an empty list, so a test that cares about the difference has to look
// at the optional itself.
std::vector<std::string> Hashes(const std::optional<std::vector<HistoryEntry>>& history) {
  std::vector<std::string> out;
  if (history) {
    for (const HistoryEntry& e : *history) out.push_back(e.TxHash);
  }
  return out;
}

// Keeps the order of the balance's list, which tests compare position by position. Unlike Hashes
// it insists that the list is there: value() throws when it is null.
std::vector<std::string> Outpoints(const Balance& b) {
  std::vector<std::string> out;
  for (const UTXO& u : b.UTXOs.value()) out.push_back(OutpointKey(u.TxHash, u.Vout));
  return out;
}

// A short chain that exercises every move of the transaction step: a
// coinbase to the wallet, a payment in, a spend with change to another
// wallet key, and a mempool spend that pays change back.
class ScanChainTest : public ::testing::Test {
 protected:
  ScanChainTest()
      : params_(ParamsWithMaturity(3)),
        a_(MakeKey(params_, 1, "a")),
        b_(MakeKey(params_, 2, "b")),
        wallet_(MakeWallet(params_, {a_, b_})),
        chain_(node_) {
    // Heights follow the order of the calls, starting at 0. This first block pays a foreign
    // script, so nothing from it may appear in the wallet's view.
    chain_.AddBlock({Coinbase(TxId("c0"), {{50, ForeignScript(1)}})});
    chain_.AddBlock({Coinbase(TxId("c1"), {{5000, a_.scriptHex}})});
    // Transaction 72 spends f0:0, an output that none of these blocks creates. The input is not
    // the wallet's, so the entry for 72 should show money received and nothing sent.
    chain_.AddBlock({Coinbase(TxId("c2"), {{50, ForeignScript(1)}}),
                     Tx(TxId("72"), {In{TxId("f0"), 0}}, {{700, a_.scriptHex}, {300, ForeignScript(2)}})});
    // Spends the 5000 from c1: 2000 goes to a foreign script, 2900 comes back to the second key
    // and the remaining 100 is the fee.
    chain_.AddBlock({Tx(TxId("73"), {In{TxId("c1"), 0}}, {{2000, ForeignScript(3)}, {2900, b_.scriptHex}})});
    // Spends the 700 from 72 while unconfirmed: 200 leaves, 400 returns to the first key and 100
    // is the fee.
    chain_.SetMempool({Tx(TxId("e1"), {In{TxId("72"), 0}}, {{200, ForeignScript(4)}, {400, a_.scriptHex}})});
    chain_.Serve();
  }

  // An empty url stands for the fake node's own. Each call makes a fresh client, so no connection
  // carries over between scans here.
  Result<ScanResult> Scan(std::string url = "") {
    return ScanWallet(params_, wallet_, HttpNodeClient(url.empty() ? node_.URL() : url));
  }

  // Initialised in declaration order: the keys need params_, the wallet needs the keys, and chain_
  // is built on node_, which therefore has to come before it.
  chaincfg::Params params_;
  TestKey a_, b_;
  Wallet wallet_;
  FakeNode node_;
  FakeChain chain_;
};

TEST_F(ScanChainTest, FullWalkReplaysChainThenMempool) {
  Result<ScanResult> r = Scan();
  ASSERT_TRUE(r) << r.error().message();
  const Balance& b = r->Balance;
  EXPECT_EQ(b.BestHeight, 3u);
  EXPECT_EQ(b.BestHash, chain_.BlockHash(3));
  // Of everything received, 73:1 with 2900 and e1:1 with 400 are left, since c1:0 and 72:0 are
  // spent. The confirmed one is spendable and the mempool one is pending, which together make
  // 3300.
  EXPECT_EQ(b.Total, 3300);
  EXPECT_EQ(b.Spendable, 2900);
  EXPECT_EQ(b.Pending, 400);
  EXPECT_EQ(b.Immature, 0);
  EXPECT_EQ(b.UTXOCount, 2);
  // Mempool outputs have height 0 and so sort first.
  EXPECT_THAT(Outpoints(b), ElementsAre(TxId("e1") + ":1", TxId("73") + ":1"));
  const UTXO& change = (*b.UTXOs)[0];
  EXPECT_EQ(change, (UTXO{a_.record.Address, TxId("e1"), 1, 400, 0, false, false, true}));
  EXPECT_EQ((*b.UTXOs)[1], (UTXO{b_.record.Address, TxId("73"), 1, 2900, 3, false, true, false}));

  // Oldest first, one entry per transaction, with what it spent.
  ASSERT_TRUE(r->History);
  EXPECT_THAT(Hashes(r->History), ElementsAre(TxId("c1"), TxId("72"), TxId("73"), TxId("e1")));
  const auto& h = *r->History;
  EXPECT_EQ(h[0], (HistoryEntry{TxId("c1"), 1, false, true, 5000, 0, 5000, {a_.record.Address}}));
  std::vector<std::string> both{a_.record.Address, b_.record.Address};
  std::sort(both.begin(), both.end());
  // Net is received minus sent: 2900 - 5000 = -2100. The entry lists the addresses of both sides
  // in sorted order, the first key's from the spent output and the second key's from the change,
  // hence the sort above.
  EXPECT_EQ(h[2], (HistoryEntry{TxId("73"), 3, false, false, 2900, 5000, -2100, both}));
  EXPECT_EQ(h[3], (HistoryEntry{TxId("e1"), 0, true, false, 400, 700, -300, {a_.record.Address}}));
}

// Two extra slashes at the end of the base URL must not end up in the request paths, or the node
// would not find them.
TEST_F(ScanChainTest, TrailingSlashesReachTheSameNode) {
  Result<ScanResult> plain = Scan();
  Result<ScanResult> slashed = Scan(node_.URL() + "//");
  ASSERT_TRUE(plain);
  ASSERT_TRUE(slashed);
  EXPECT_EQ(plain->Balance, slashed->Balance);
  EXPECT_EQ(plain->History, slashed->History);
}

// The chain from the fixture is still being served, so a walk would work too; the request list
// shows that it is not used once the index answers for every address. The index knows only unspent
// outputs, so its history is made from those and cannot show what was spent.
TEST_F(ScanChainTest, AddressIndexIsPreferredAndGivesNewestFirstView) {
  Json aUtxos = Json::array({
      Json{{"tx_hash", TxId("72")}, {"vout", 0}, {"value", 700}, {"height", 2}, {"mature", true}},
      Json{{"tx_hash", TxId("e1")}, {"vout", 1}, {"value", 400}, {"pending", true}},
  });
  // The second key's reply repeats 72:0, already listed under the first key, with the value 701
  // instead of 700. The later record must win whole, so the output also moves to the second key's
  // address.
  Json bUtxos = Json::array({
      Json{{"address", b_.record.Address}, {"tx_hash", TxId("73")}, {"vout", 1}, {"value", 2900},
           {"height", 3}, {"mature", true}},
      // The same outpoint again replaces the first record.
      Json{{"tx_hash", TxId("72")}, {"vout", 0}, {"value", 701}, {"height", 2}, {"mature", true}},
      Json{{"tx_hash", TxId("c9")}, {"vout", 0}, {"value", 50}, {"height", 3}, {"coinbase", true}},
  });
  // One reply carries the address at its top level and the other leaves it out; both must be
  // accepted.
  node_.SetJson("/getaddressutxos/" + a_.record.Address, Json{{"address", a_.record.Address}, {"utxos", aUtxos}});
  node_.SetJson("/getaddressutxos/" + b_.record.Address, Json{{"utxos", bUtxos}});
  // Forgets the requests seen so far, so the list checked below holds those of this scan alone.
  node_.ClearRequests();

  Result<ScanResult> r = Scan();
  ASSERT_TRUE(r) << r.error().message();
  // The tip and one request per address (several in flight, so in any
  // order).
  EXPECT_THAT(node_.RequestLines(),
              ::testing::UnorderedElementsAre("GET /getbestblock", "GET /getaddressutxos/" + a_.record.Address,
                                              "GET /getaddressutxos/" + b_.record.Address));
  const Balance& b = r->Balance;
  EXPECT_THAT(Outpoints(b), ElementsAre(TxId("e1") + ":1", TxId("72") + ":0", TxId("73") + ":1",
                                        TxId("c9") + ":0"));
  // Flags come from the node; an empty address becomes the one asked for.
  EXPECT_EQ((*b.UTXOs)[1], (UTXO{b_.record.Address, TxId("72"), 0, 701, 2, false, true, false}));
  EXPECT_EQ((*b.UTXOs)[0].Address, a_.record.Address);
  // 400 + 701 + 2900 + 50 = 4051. The pending 400 and the coinbase 50, which the reply does not
  // mark mature, stay out of the spendable 3601.
  EXPECT_EQ(b.Total, 4051);
  EXPECT_EQ(b.Spendable, 3601);
  EXPECT_EQ(b.Pending, 400);
  EXPECT_EQ(b.Immature, 50);
  EXPECT_EQ(b.UTXOCount, 4);
  // One entry per UTXO, height descending then hash descending, Sent 0.
  EXPECT_THAT(Hashes(r->History), ElementsAre(TxId("c9"), TxId("73"), TxId("72"), TxId("e1")));
  EXPECT_EQ((*r->History)[0], (HistoryEntry{TxId("c9"), 3, false, true, 50, 0, 50, {b_.record.Address}}));
}

// The index is used for all addresses or for none. Mixing the first key's empty answer with a walk
// for the second would lose the first key's 400 in the mempool.
TEST_F(ScanChainTest, MissingAddressIndexFallsBackToTheFullWalk) {
  Result<ScanResult> walked = Scan();
  ASSERT_TRUE(walked);
  // The first address is indexed, the second is not (404): the partial
  // answer is dropped and the walk's result stands.
  node_.SetJson("/getaddressutxos/" + a_.record.Address, Json{{"utxos", Json::array()}});
  node_.ClearRequests();
  Result<ScanResult> r = Scan();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Balance, walked->Balance);
  EXPECT_EQ(r->History, walked->History);
  auto lines = node_.RequestLines();
  EXPECT_THAT(lines, ::testing::Contains("GET /getblock/3"));
  // The mempool is asked for after the last block, because its transactions spend outputs that the
  // blocks create.
  EXPECT_EQ(lines.back(), "GET /getrawmempool");
}

// A 404 for an address merely switches to the walk, but the tip, a block and the mempool have no
// substitute, so their failure must come back as the scan's error with the full URL and status.
TEST_F(ScanChainTest, NodeErrorsEndTheScan) {
  struct Case {
    std::string name;
    std::string path;  // made to fail with 404
    std::string error;
  };
  const Case cases[] = {
      {"tip", "/getbestblock", "/getbestblock returned 404 Not Found"},
      {"block", "/getblock/2", "/getblock/2 returned 404 Not Found"},
      {"mempool", "/getrawmempool", "/getrawmempool returned 404 Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the path that the previous case removed, so each case has exactly one failure.
    chain_.Serve();
    node_.Remove("GET", c.path);
    Result<ScanResult> r = Scan();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), node_.URL() + c.error);
  }
}

// One bad key spoils the scan even though the other two are fine. The first two cases fail while
// the hex is decoded and name the key by its label; the third decodes to 33 bytes but starts with
// a byte that is no accepted key prefix, and gets the key parser's own message.
TEST_F(ScanChainTest, BadWalletKeysEndTheScan) {
  struct Case {
    std::string pubKeyHex;
    std::string error;
  };
  const Case cases[] = {
      {"02zz", "wallet pubkey \"bad\": invalid byte: U+007A 'z'"},
      {"020", "wallet pubkey \"bad\": odd length hex string"},
      {"05" + std::string(64, '1'),
       "public key must be compressed secp256k1-like 33 bytes or uncompressed 65 bytes"},
  };
  for (const Case& c : cases) {
    Wallet w = wallet_;
    w.Keys->push_back(Key{.Label = "bad", .Address = "x", .PubKeyHex = c.pubKeyHex});
    Result<ScanResult> r = ScanWallet(params_, w, HttpNodeClient(node_.URL()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
  }
}

// With no address to ask for, no lookup can fail, so the index form succeeds after the tip request
// alone and no block is fetched. Both lists are present but empty, unlike the walk, which leaves
// its history null.
TEST(ScanTest, WalletWithoutKeysGetsAnEmptyViewFromTheIndex) {
  FakeNode node;
  node.SetJson("/getbestblock", Json{{"height", 5}, {"hash", "tiphash"}});
  Wallet empty = MakeWallet(chaincfg::SimNetParams(), {});
  Result<ScanResult> r = ScanWallet(chaincfg::SimNetParams(), empty, HttpNodeClient(node.URL()));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_THAT(node.RequestLines(), ElementsAre("GET /getbestblock"));
  EXPECT_EQ(r->Balance.BestHeight, 5u);
  EXPECT_EQ(r->Balance.BestHash, "tiphash");
  ASSERT_TRUE(r->Balance.UTXOs);
  EXPECT_THAT(*r->Balance.UTXOs, IsEmpty());
  ASSERT_TRUE(r->History);
  EXPECT_THAT(*r->History, IsEmpty());
  EXPECT_EQ(r->Balance.Total, 0);
  // The exact text pins the order of the fields and the empty array, while a default Balance,
  // which holds no list at all, must give null.
  EXPECT_EQ(ToJson(r->Balance).dump(),
            R"({"total":0,"spendable":0,"immature":0,"pending":0,"utxo_count":0,"best_height":5,)"
            R"("best_hash":"tiphash","utxos":[]})");
  EXPECT_EQ(ToJson(Balance{}).at("utxos"), nullptr);
}

// The walk creates the history with its first entry, so a wallet that no transaction touches ends
// with null. The UTXO list is set regardless, and callers must handle the two differently.
TEST(ScanTest, WalkThatFindsNothingHasNullHistoryButAnEmptyUTXOList) {
  auto params = chaincfg::SimNetParams();
  FakeNode node;
  FakeChain chain(node);
  chain.AddBlock({Coinbase(TxId("c0"), {{50, ForeignScript(1)}})});
  chain.Serve();
  Result<ScanResult> r = ScanWallet(params, MakeWallet(params, {MakeKey(params, 1)}), HttpNodeClient(node.URL()));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(r->History.has_value());
  ASSERT_TRUE(r->Balance.UTXOs);
  EXPECT_THAT(*r->Balance.UTXOs, IsEmpty());
}

// Feeds transactions one at a time into a single state, so later steps build on the outputs left
// by earlier ones and the order of the calls matters.
TEST(ScanTest, TransactionStepEdgeCases) {
  auto params = ParamsWithMaturity(3);
  TestKey a = MakeKey(params, 1);
  WatchedScripts watched = *buildWatchedScripts(params, MakeWallet(params, {a}));
  ReplayState state{NodeValues(params)};
  // A zero-value output to the wallet: a UTXO, but nothing to tell.
  ASSERT_TRUE(
      applyTxWithRefs(params, watched, state, 1, 1, false, rpcTx{"aa", false, {}, {rpcOut{0, 0, a.scriptHex}}}));
  EXPECT_TRUE(state.utxos.contains("aa:0"));
  EXPECT_FALSE(state.history.has_value());
  // Upper-case script hex is still the wallet's.
  std::string upper = a.scriptHex;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(applyTxWithRefs(params, watched, state, 2, 2, false, rpcTx{"bb", false, {}, {rpcOut{0, 10, upper}}}));
  ASSERT_TRUE(state.utxos.contains("bb:0"));
  // Hashes compare exactly as written: "BB" does not spend "bb:0".
  ASSERT_TRUE(applyTxWithRefs(params, watched, state, 3, 3, false, rpcTx{"cc", false, {rpcIn{"BB", 0}}, {}}));
  EXPECT_TRUE(state.utxos.contains("bb:0"));
  ASSERT_TRUE(applyTxWithRefs(params, watched, state, 3, 3, false, rpcTx{"dd", false, {rpcIn{"bb", 0}}, {}}));
  EXPECT_FALSE(state.utxos.contains("bb:0"));
  // Known outputs and spent outpoints are only kept when asked for.
  EXPECT_TRUE(state.known.empty());
  EXPECT_TRUE(state.spent.empty());
  ASSERT_TRUE(state.history);
  // Only bb, which received 10, and dd, which spent it, are recorded. The zero-value aa and the
  // spend of an unknown outpoint in cc leave no entry.
  EXPECT_THAT(Hashes(state.history), ElementsAre("bb", "dd"));
  // Output scripts that are not hex, or not an address, are nobody's.
  state.trackKnownAndSpent = true;
  ASSERT_TRUE(applyTxWithRefs(params, watched, state, 4, 4, false,
                              rpcTx{"ee", false, {rpcIn{"x", 1}}, {rpcOut{0, 5, "zz"}, rpcOut{1, 6, "6a"}}}));
  EXPECT_EQ(state.known.at("ee:0").Address, "");
  EXPECT_EQ(state.known.at("ee:1").Value, 6);
  EXPECT_TRUE(state.spent.contains("x:1"));
}

// A coinbase is mature once height + maturity is at most tip + 1, so its own block counts as the
// first confirmation: from height 10 with maturity 100 that is 110, reached at tip 109 and not at
// 108. Other confirmed outputs are mature at once, and pending ones never are, coinbase or not.
TEST(ScanTest, MaturityRule) {
  struct Case {
    bool coinbase, pending;
    std::uint32_t height, tip;
    bool mature;
  };
  auto params = ParamsWithMaturity(100);
  // The last row starts at 4294967280: adding 100 passes 2^32 and leaves 84, so tip 82 gives 83,
  // still short, and tip 83 gives 84, enough. A wider type would change this outcome.
  const Case cases[] = {
      {true, false, 10, 108, false},  {true, false, 10, 109, true},   {true, false, 10, 500, true},
      {false, false, 10, 10, true},   {false, true, 0, 10, false},    {true, true, 0, 500, false},
      // Both sides are unsigned 32-bit: height + maturity wraps to 84.
      {true, false, 0xFFFFFFF0u, 82, false}, {true, false, 0xFFFFFFF0u, 83, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isMature(params, c.coinbase, c.pending, c.height, c.tip), c.mature)
        << c.height << " at tip " << c.tip;
  }
}

// The same boundary seen through a whole scan. The coinbase sits at height 10 after ten empty
// blocks, and with maturity 100 the one block that moves the tip from 108 to 109 shifts its 5000
// from immature to spendable.
TEST(ScanTest, CoinbaseBecomesSpendableAtTheMaturityBoundary) {
  auto params = ParamsWithMaturity(100);
  TestKey a = MakeKey(params, 1);
  FakeNode node;
  FakeChain chain(node);
  for (int h = 0; h < 10; ++h) chain.AddBlock({});
  chain.AddBlock({Coinbase(TxId("c10"), {{5000, a.scriptHex}})});
  while (chain.Tip() < 108) chain.AddBlock({});
  chain.Serve();
  HttpNodeClient client(node.URL());
  Wallet w = MakeWallet(params, {a});
  Result<ScanResult> before = ScanWallet(params, w, client);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->Balance.Immature, 5000);
  EXPECT_EQ(before->Balance.Spendable, 0);
  chain.AddBlock({});
  // Served again so that the node reports the added block and the new tip.
  chain.Serve();
  Result<ScanResult> after = ScanWallet(params, w, client);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Balance.Immature, 0);
  EXPECT_EQ(after->Balance.Spendable, 5000);
  EXPECT_TRUE((*after->Balance.UTXOs)[0].Mature);
}

// The address index over HTTP: many lookups in flight on one thread give
// exactly what asking one address after the other gives, the first failure
// in key order decides however the replies arrive, and a client keeps its
// connections from one scan to the next.
class AddressLookupTest : public ::testing::Test {
 protected:
  // More keys than the 4 or 8 requests some tests allow, so lookups have to queue, and fewer than
  // the 32 of another, which leaves capacity unused.
  static constexpr int kKeys = 24;

  AddressLookupTest() : params_(ParamsWithMaturity(3)) {
    for (int i = 0; i < kKeys; ++i) keys_.push_back(MakeKey(params_, static_cast<std::uint8_t>(i + 1)));
    wallet_ = MakeWallet(params_, keys_);
    node_.SetJson("/getbestblock", Json{{"height", 9}, {"hash", "tiphash"}});
    for (int i = 0; i < kKeys; ++i) {
      // Each key gets an output with its own hash and value, so a reply credited to the wrong key
      // or dropped changes the result. Heights repeat every seven keys, which makes the sort fall
      // back on its tie-breaks.
      Json utxos = Json::array({Json{{"tx_hash", TxId(fmt::format("a{}", i))}, {"vout", i}, {"value", 1000 + i},
                                     {"height", i % 7}, {"mature", true}}});
      // Keys 5 and 17 list one outpoint with different values: the record
      // of the later key stands, as when asking in key order.
      if (i == 5 || i == 17) {
        utxos.push_back(Json{{"tx_hash", TxId("5a")}, {"vout", 1}, {"value", i == 5 ? 55 : 1717},
                             {"height", 3}, {"mature", true}});
      }
      replies_.push_back(Json{{"utxos", utxos}});
      ServeAddress(i);
    }
  }

  // Clears whatever is on the path before setting the usual reply, so a test that installed a
  // handler or a failing reply can call this to undo it.
  void ServeAddress(int i) {
    const std::string path = "/getaddressutxos/" + Address(i);
    node_.Remove("GET", path);
    node_.SetJson(path, replies_[static_cast<std::size_t>(i)]);
  }

  const std::string& Address(int i) const { return keys_[static_cast<std::size_t>(i)].record.Address; }

  // Goes through the fixture's one client, so connections opened by one call are there for the
  // next. The option set here governs the address lookups.
  Result<ScanResult> Scan(unsigned connections) {
    WalkOptions options;
    options.IndexConnections = connections;
    return ScanWallet(params_, wallet_, client_, options);
  }

  chaincfg::Params params_;
  std::vector<TestKey> keys_;
  Wallet wallet_;
  std::vector<Json> replies_;  // per key
  FakeNode node_;
  // Takes its URL from node_, which must therefore be declared, and so constructed, before it.
  HttpNodeClient client_{node_.URL()};
};

TEST_F(AddressLookupTest, ManyInFlightGiveTheOneAtATimeResult) {
  Result<ScanResult> sequential = Scan(1);
  ASSERT_TRUE(sequential) << sequential.error().message();
  EXPECT_EQ(sequential->Balance.UTXOCount, kKeys + 1);
  // The keys' own outputs give 24000 + 276, and the shared outpoint adds 1717, the value from key
  // 17, not the 55 from key 5: 25993 in all. The count is 25 because that outpoint is listed twice
  // but counted once.
  EXPECT_EQ(sequential->Balance.Total, (1000 * kKeys + kKeys * (kKeys - 1) / 2) + 1717);
  for (unsigned connections : {4u, 32u}) {
    SCOPED_TRACE(connections);
    node_.ClearRequests();
    Result<ScanResult> concurrent = Scan(connections);
    ASSERT_TRUE(concurrent) << concurrent.error().message();
    EXPECT_EQ(concurrent->Balance, sequential->Balance);
    EXPECT_EQ(concurrent->History, sequential->History);
    // Exactly one request per address and one for the tip, in any order: concurrency must neither
    // repeat nor skip a lookup.
    std::vector<std::string> expected = {"GET /getbestblock"};
    for (int i = 0; i < kKeys; ++i) expected.push_back("GET /getaddressutxos/" + Address(i));
    EXPECT_THAT(node_.RequestLines(), ::testing::UnorderedElementsAreArray(expected));
  }
}

// A failed lookup means no index, and the full walk follows (here it fails
// at once, the node having no blocks); an impossible value is a node to
// refuse. The first of them in key order decides, even when its reply
// comes in last.
TEST_F(AddressLookupTest, FirstFailureInKeyOrderDecides) {
  enum Kind : std::uint8_t { kMissing, kBadValue };
  struct Case {
    std::string name;
    std::map<int, Kind> failures;  // key index -> how its lookup fails
    int late;                      // a key whose reply is held back, or -1
    int decides;
  };
  // The last two cases put both kinds of failure in one scan with the earlier key's reply delayed.
  // If arrival order decided, key 6 would win and the error would be the other kind.
  const std::vector<Case> cases = {
      {"a lookup fails", {{9, kMissing}}, -1, 9},
      {"a bad value", {{9, kBadValue}}, -1, 9},
      {"the earlier failed lookup comes in last", {{4, kMissing}, {6, kBadValue}}, 4, 4},
      {"the earlier bad value comes in last", {{4, kBadValue}, {6, kMissing}}, 4, 4},
  };
  const std::string walkError = node_.URL() + "/getblock/0 returned 404 Not Found";
  for (const Case& c : cases) {
    for (unsigned connections : {1u, 8u}) {
      SCOPED_TRACE(fmt::format("{}, {} in flight", c.name, connections));
      for (const auto& [key, kind] : c.failures) {
        const std::string path = "/getaddressutxos/" + Address(key);
        FakeReply reply = kind == kMissing
                              ? FakeReply{404, "not found\n", "text/plain"}
                              : FakeReply{200, Json{{"utxos", Json::array({Json{{"tx_hash", TxId("bad")}, {"vout", 0},
                                                                               {"value", -1}}})}}
                                                   .dump()};
        // With one request at a time the replies come in key order anyway, so a delay would only
        // slow the test.
        const bool late = key == c.late && connections > 1;
        // The reply and the flag are captured by value because the handler stays on the node after
        // this loop body has ended.
        node_.SetHandler("GET", path, [reply, late](const FakeRequest&) {
          if (late) std::this_thread::sleep_for(std::chrono::milliseconds(150));
          return reply;
        });
      }
      Result<ScanResult> r = Scan(connections);
      // Restores the usual replies before anything is checked, so the next round starts with just
      // its own failures.
      for (const auto& [key, kind] : c.failures) ServeAddress(key);
      ASSERT_FALSE(r);
      if (c.failures.at(c.decides) == kMissing) {
        // The missing lookup sends the scan to the walk, whose first request is for a block the
        // node does not have. Seeing that error proves that the walk was started and the bad value
        // of key 6 was ignored.
        EXPECT_EQ(r.error().message(), walkError);
      } else {
        EXPECT_THAT(r.error().message(), ::testing::HasSubstr("node value -1 for output " + TxId("bad")));
      }
    }
  }
}

// With several requests allowed in flight the tip is asked for beside the
// lookups, not before them; one at a time, it comes first. Either way a
// failed tip decides, whatever the lookups gave.
TEST_F(AddressLookupTest, TheTipIsAskedBesideTheLookupsAndItsFailureDecides) {
  for (unsigned connections : {1u, 8u}) {
    SCOPED_TRACE(connections);
    // Atomic because the handler sets it while the scan is running and the test body reads it
    // afterwards.
    std::atomic<bool> lookupBeforeTipAnswered = false;
    // Holds back the tip's answer to see whether a lookup arrives meanwhile. With 8 allowed one
    // should, well within the 5 seconds; with 1 the lookups wait for the tip, so the handler gives
    // up after 300 ms and the flag stays false. The captured locals outlive its use, since the
    // handler is replaced in the next round and removed after the loop.
    node_.SetHandler("GET", "/getbestblock", [&](const FakeRequest&) {
      // Waits for a lookup to come in, briefly when none can.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(connections > 1 ? 5000 : 300);
      while (!lookupBeforeTipAnswered && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& line : node_.RequestLines()) {
          if (line.starts_with("GET /getaddressutxos/")) lookupBeforeTipAnswered = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return FakeReply{200, R"({"height":9,"hash":"tiphash"})"};
    });
    node_.ClearRequests();
    ASSERT_TRUE(Scan(connections));
    EXPECT_EQ(lookupBeforeTipAnswered, connections > 1);
  }

  struct Case {
    std::string name;
    std::optional<FakeReply> lookup;  // the reply to key 3's lookup, if not its usual one
  };
  const Case cases[] = {
      {"the lookups succeed", std::nullopt},
      {"a lookup fails", FakeReply{404, "not found\n", "text/plain"}},
      {"a lookup has a bad value",
       FakeReply{200, R"({"utxos":[{"tx_hash":")" + TxId("bad") + R"(","vout":0,"value":-1}]})"}},
  };
  // Replaces the waiting handler with a plain failure for the cases below.
  node_.Remove("GET", "/getbestblock");
  node_.Set("GET", "/getbestblock", FakeReply{503, "syncing\n", "text/plain"});
  for (const Case& c : cases) {
    if (c.lookup) node_.Set("GET", "/getaddressutxos/" + Address(3), *c.lookup);
    for (unsigned connections : {1u, 8u}) {
      SCOPED_TRACE(fmt::format("{}, {} in flight", c.name, connections));
      Result<ScanResult> r = Scan(connections);
      ASSERT_FALSE(r);
      // The message must be the tip's in every combination, even where a lookup alone would have
      // started the walk or refused the node for a bad value.
      EXPECT_EQ(r.error().message(), node_.URL() + "/getbestblock returned 503 Service Unavailable");
    }
    // Puts key 3's normal reply back before the next case.
    ServeAddress(3);
  }
}

TEST_F(AddressLookupTest, ConnectionsStayOpenFromOneScanToTheNext) {
  // Collects the client-side ports the node saw. A new connection would normally arrive from a
  // different port, so the set of ports stands for the set of connections.
  auto ports = [this] {
    std::set<int> out;
    for (const FakeRequest& r : node_.Requests()) out.insert(r.remotePort);
    return out;
  };
  ASSERT_TRUE(Scan(4));
  const std::set<int> first = ports();
  node_.ClearRequests();
  ASSERT_TRUE(Scan(4));
  const std::set<int> second = ports();
  // The tip on a connection of its own, the lookups on up to four more.
  EXPECT_LE(first.size(), 5u);
  // The second scan may use fewer connections than the first but no others, which a subset check
  // expresses. std::includes needs sorted input, and std::set iterates in order.
  EXPECT_TRUE(std::includes(first.begin(), first.end(), second.begin(), second.end()))
      << "the second scan opened new connections: " << fmt::format("{} then {}", fmt::join(first, ","), fmt::join(second, ","));
}

// A longer random chain: the concurrent walk must give exactly what one
// request at a time gives, report progress in height order, and fail with
// the lowest failing height's error.
class ConcurrentWalkTest : public ::testing::Test {
 protected:
  ConcurrentWalkTest() : params_(ParamsWithMaturity(5)), chain_(node_) {
    for (std::uint8_t s = 1; s <= 3; ++s) keys_.push_back(MakeKey(params_, s));
    // A fixed seed and plain remainders instead of library distributions give the same chain in
    // every run and with every standard library.
    std::mt19937 rng(7);
    // Outpoints that later transactions may still spend; output 0 of each transaction is listed.
    std::vector<std::pair<std::string, std::uint32_t>> spendable;
    for (int h = 0; h < 240; ++h) {
      std::vector<Json> txs;
      std::string cb = TxId(fmt::format("c{}", h));
      // About a third of the coinbases pay a wallet key, and their values differ by height, so a
      // block applied twice or skipped shows in the totals.
      txs.push_back(Coinbase(cb, {{1000 + h, rng() % 3 == 0 ? keys_[rng() % 3].scriptHex : ForeignScript(1)}}));
      spendable.emplace_back(cb, 0);
      for (int t = 0; t < 3; ++t) {
        std::string id = TxId(fmt::format("t{}x{}", h, t));
        std::vector<In> vin;
        // Roughly every second transaction spends something. The pick can be an output from the
        // same block, even its coinbase, so transactions have to be applied in block order as well
        // as blocks in height order.
        if (!spendable.empty() && rng() % 2 == 0) {
          std::size_t pick = rng() % spendable.size();
          vin.push_back(In{spendable[pick].first, spendable[pick].second});
          // Removed once picked, so no outpoint is spent twice.
          spendable.erase(spendable.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        txs.push_back(Tx(id, vin, {{100 + t, keys_[rng() % 3].scriptHex}, {7, ForeignScript(2)}}));
        spendable.emplace_back(id, 0);
      }
      chain_.AddBlock(std::move(txs));
    }
    chain_.Serve();
    wallet_ = MakeWallet(params_, keys_);
  }

  // No address replies are served, so the index lookup fails and the scan takes the walk. The
  // connection count given here is the walk's, and progress, when wanted, is collected in the
  // order it is reported.
  Result<ScanResult> Walk(unsigned connections, std::vector<WalkProgress>* progress = nullptr) {
    WalkOptions options{connections, {}};
    if (progress) options.Progress = [progress](const WalkProgress& p) { progress->push_back(p); };
    return ScanWallet(params_, wallet_, HttpNodeClient(node_.URL()), options);
  }

  chaincfg::Params params_;
  FakeNode node_;
  FakeChain chain_;
  std::vector<TestKey> keys_;
  Wallet wallet_;
};

TEST_F(ConcurrentWalkTest, SameResultAsOneRequestAtATime) {
  Result<ScanResult> sequential = Walk(1);
  ASSERT_TRUE(sequential) << sequential.error().message();
  ASSERT_TRUE(sequential->History);
  // Guards against a chain that hardly touches the wallet, for which equal results would prove
  // little.
  EXPECT_GT(sequential->History->size(), 100u);
  for (unsigned connections : {2u, 8u}) {
    std::vector<WalkProgress> progress;
    Result<ScanResult> concurrent = Walk(connections, &progress);
    ASSERT_TRUE(concurrent) << concurrent.error().message();
    EXPECT_EQ(concurrent->Balance, sequential->Balance);
    EXPECT_EQ(concurrent->History, sequential->History);
    // One report for each of the 240 blocks, heights 0 to 239, and a final one marked Done.
    // Fetches may finish in any order, yet the reports must follow the heights, as the blocks are
    // applied.
    ASSERT_EQ(progress.size(), 241u);
    for (std::uint32_t h = 0; h < 240; ++h) {
      EXPECT_EQ(progress[h].Height, h);
      EXPECT_EQ(progress[h].Tip, 239u);
      EXPECT_FALSE(progress[h].Done);
    }
    EXPECT_TRUE(progress.back().Done);
  }
}

TEST_F(ConcurrentWalkTest, FirstFailingHeightIsReported) {
  // The two heights fail with different statuses, 404 at 150 and 500 at 40, so the message shows
  // which one ended the walk.
  node_.Remove("GET", "/getblock/150");
  node_.Set("GET", "/getblock/40", FakeReply{500, "{}"});
  for (unsigned connections : {1u, 8u}) {
    std::vector<WalkProgress> progress;
    Result<ScanResult> r = Walk(connections, &progress);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), node_.URL() + "/getblock/40 returned 500 Internal Server Error");
    // Blocks 0..39 were applied, then the walk ended.
    ASSERT_EQ(progress.size(), 41u);
    EXPECT_EQ(progress[39].Height, 39u);
    EXPECT_TRUE(progress.back().Done);
  }
}

}  // namespace
}  // namespace vlt::chain
