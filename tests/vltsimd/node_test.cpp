// The node's chain: genesis, mining and rewards, the mempool and the
// per-address view of unspent outputs, and maturity at its boundary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"
#include "chain_fixture.h"
#include "vltsimd/node.h"
#include "vltsimd/subsidy.h"

namespace vlt::simd {
namespace {

using testing::CoinbaseOutput;
using testing::NewKey;
using testing::Owned;
using testing::SignedSpend;
using testing::TestKey;

Json ParseBody(const std::shared_ptr<const std::string>& body) {
  EXPECT_NE(body, nullptr);
  auto json = ParseJson(*body);
  EXPECT_TRUE(json.has_value());
  return *json;
}

const chaincfg::Params* const kNetworks[] = {&chaincfg::MainNetParams(), &chaincfg::TestNetParams(),
                                             &chaincfg::SimNetParams()};

TEST(NodeGenesisTest, BlockZeroIsTheNetworksGenesisBlock) {
  for (const chaincfg::Params* params : kNetworks) {
    SCOPED_TRACE(params->Name);
    Node node(*params);
    // No block has been mined here, so a new node must already stand on its genesis block at
    // height 0.
    EXPECT_EQ(node.Tip(), (ChainTip{0, params->GenesisHash}));
    const Json block = ParseBody(node.BlockBody(0));
    EXPECT_EQ(block["height"], 0);
    EXPECT_EQ(block["hash"], params->GenesisHash.String());
    // ASSERT rather than EXPECT, because the next lines index the first transaction.
    ASSERT_EQ(block["tx"].size(), 1u);
    EXPECT_EQ(block["tx"][0]["hash"], params->GenesisBlock.Transactions[0].MustTxHash().String());
    EXPECT_EQ(block["tx"][0]["coinbase"], true);
    const Json tip = ParseBody(node.BestBlockBody());
    EXPECT_EQ(tip, (Json{{"height", 0}, {"hash", params->GenesisHash.String()}}));
    auto info = ParseJson(node.NetworkInfoBody());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ((*info)["network"], params->Name);
    EXPECT_EQ((*info)["bestblockhash"], params->GenesisHash.String());
    // A height above the tip gives a null body, which is how a caller tells a block that does not
    // exist yet.
    EXPECT_EQ(node.BlockBody(1), nullptr);
  }
}

class NodeTest : public ::testing::Test {
 protected:
  // Declared first because members are initialised in declaration order, and node and both keys
  // are built from it.
  const chaincfg::Params& params = chaincfg::SimNetParams();
  Node node{params};
  TestKey miner = NewKey(params);
  TestKey payee = NewKey(params);

  // A failed lookup is recorded as a test failure and then read as an empty list, so the
  // comparison in the caller still runs.
  std::vector<UtxoRecord> Utxos(const TestKey& key) {
    auto utxos = node.AddressUtxos(key.Address);
    EXPECT_TRUE(utxos.has_value()) << utxos.error().message();
    return utxos.value_or(std::vector<UtxoRecord>{});
  }
};

TEST_F(NodeTest, MinedBlocksLinkAndPayTheSplitSubsidy) {
  const ChainTip tip = node.Mine(3, miner.PkScript);
  EXPECT_EQ(tip.Height, 3u);
  wire::Hash prev = params.GenesisHash;
  std::int64_t prev_time = params.GenesisBlock.Header.Timestamp;
  for (std::uint32_t h = 1; h <= 3; ++h) {
    SCOPED_TRACE(h);
    auto block = node.Block(h);
    ASSERT_TRUE(block.has_value());
    const wire::BlockHeader& header = block->Header;
    EXPECT_EQ(header.Height, h);
    EXPECT_EQ(header.PrevBlock, prev);
    EXPECT_EQ(header.Bits, params.GenesisBits);
    // Strictly greater, although a single call mines all three blocks: equal timestamps within one
    // burst would fail here.
    EXPECT_GT(header.Timestamp, prev_time);
    EXPECT_EQ(header.MerkleRoot, *wire::CalcMerkleRoot(block->Transactions));
    ASSERT_EQ(block->Transactions.size(), 1u);
    const wire::MsgTx& coinbase = block->Transactions[0];
    EXPECT_TRUE(coinbase.IsCoinbase());
    ASSERT_EQ(coinbase.TxOut.size(), 2u);
    // The two outputs add up to 1607462662 + 84603298 = 1692065960. The project's output is
    // exactly 5 percent of that and the miner's the other 95, with the miner always at index 0,
    // where CoinbaseOutput looks for it.
    EXPECT_EQ(coinbase.TxOut[0], (wire::TxOut{1607462662, miner.PkScript}));
    EXPECT_EQ(coinbase.TxOut[1], (wire::TxOut{84603298, params.ProjectPayoutScript}));
    const Json body = ParseBody(node.BlockBody(h));
    EXPECT_EQ(body["hash"], block->MustBlockHash().String());
    EXPECT_EQ(body["tx"][0]["hash"], coinbase.MustTxHash().String());
    EXPECT_EQ(body["tx"][0]["vout"][1]["pkscript"], HexEncode(params.ProjectPayoutScript));
    // Carried into the next round as the expected PrevBlock; after the last round it is the hash
    // of block 3, which has to be the tip.
    prev = block->MustBlockHash();
    prev_time = header.Timestamp;
  }
  EXPECT_EQ(node.Tip().Hash, prev);
}

TEST_F(NodeTest, SpendIsPendingThenConfirmedInTheAddressView) {
  (void)node.Mine(2, miner.PkScript);
  // The coinbase of block 1 is spendable at tip 2 while that of block 2 is not, which means a
  // simnet maturity of 2: 1 + 2 - 1 = 2, but 2 + 2 - 1 = 3.
  const Owned coin = CoinbaseOutput(node, 1, miner);
  // Pays 600000000 and returns all but 600010000 as change, so the fee is 10000. From a coin of
  // 1607462662 the change is 1007452662.
  const wire::MsgTx tx = SignedSpend({coin}, {wire::TxOut{600'000'000, payee.PkScript},
                                              wire::TxOut{coin.Value - 600'010'000, miner.PkScript}});
  const wire::Hash txid = tx.MustTxHash();
  auto accepted = node.Submit(tx);
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message();

  // The fields after the value are the height and the flags coinbase, mature and pending. A
  // mempool output has height 0 and is not mature yet.
  EXPECT_EQ(Utxos(payee), (std::vector<UtxoRecord>{{payee.Address, txid, 0, 600'000'000, 0, false, false, true}}));
  // The spent coinbase is gone; the change is pending, after the confirmed
  // (and at tip 2 immature) coinbase of block 2.
  const Owned second = CoinbaseOutput(node, 2, miner);
  EXPECT_EQ(Utxos(miner), (std::vector<UtxoRecord>{
                              {miner.Address, second.Out.Hash, 0, second.Value, 2, true, false, false},
                              {miner.Address, txid, 1, coin.Value - 600'010'000, 0, false, false, true},
                          }));
  const Json mempool = ParseBody(node.MempoolBody());
  EXPECT_EQ(mempool["size"], 1);
  EXPECT_EQ(mempool["tx"][0]["hash"], txid.String());
  EXPECT_EQ(mempool["tx"][0]["vin"][0], (Json{{"hash", coin.Out.Hash.String()}, {"index", 0}}));

  (void)node.Mine(1, miner.PkScript);
  // The same output after block 3: it gets a real height and, not being a coinbase, is mature at
  // once.
  EXPECT_EQ(Utxos(payee), (std::vector<UtxoRecord>{{payee.Address, txid, 0, 600'000'000, 3, false, true, false}}));
  // An empty mempool still carries an empty array under "tx", not null or a missing key.
  EXPECT_EQ(ParseBody(node.MempoolBody()), (Json{{"size", 0}, {"tx", Json::array()}}));
  const Json block = ParseBody(node.BlockBody(3));
  // Index 0 is the new block's own coinbase, so the spend is found at index 1.
  ASSERT_EQ(block["tx"].size(), 2u);
  EXPECT_EQ(block["tx"][1]["hash"], txid.String());
  EXPECT_EQ(block["tx"][1]["coinbase"], false);
}

TEST_F(NodeTest, MempoolChainsAreMinedInArrivalOrder) {
  (void)node.Mine(2, miner.PkScript);
  const Owned coin = CoinbaseOutput(node, 1, miner);
  const wire::MsgTx parent = SignedSpend({coin}, {wire::TxOut{coin.Value - 1000, payee.PkScript}});
  ASSERT_TRUE(node.Submit(parent).has_value());
  // Written out by hand because the parent is only in the mempool, and CoinbaseOutput reads
  // outputs from mined blocks. Hash, index and value must match the parent's single output.
  const Owned pending{wire::OutPoint{parent.MustTxHash(), 0}, coin.Value - 1000, &payee};
  // Each of the two transactions leaves a fee of 1000, hence coin.Value - 2000 at the end of the
  // chain.
  const wire::MsgTx child = SignedSpend({pending}, {wire::TxOut{coin.Value - 2000, miner.PkScript}});
  auto accepted = node.Submit(child);
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message();
  EXPECT_EQ(accepted->MempoolSize, 2);

  // The pending output that the child spends is left out.
  EXPECT_TRUE(Utxos(payee).empty());

  (void)node.Mine(1, payee.PkScript);
  auto block = node.Block(3);
  ASSERT_TRUE(block.has_value());
  // The coinbase comes first, then the parent before the child. The child spends the parent's
  // output, so the reverse order would use an output before it exists.
  ASSERT_EQ(block->Transactions.size(), 3u);
  EXPECT_EQ(block->Transactions[1], parent);
  EXPECT_EQ(block->Transactions[2], child);
  const std::vector<UtxoRecord> payee_utxos = Utxos(payee);
  ASSERT_EQ(payee_utxos.size(), 1u);  // the new coinbase only
  EXPECT_TRUE(payee_utxos[0].Coinbase);
}

TEST_F(NodeTest, RefusesAddressesOfOtherNetworks) {
  const TestKey foreign = NewKey(chaincfg::MainNetParams());
  auto utxos = node.AddressUtxos(foreign.Address);
  ASSERT_FALSE(utxos.has_value());
  // The message gives the version byte of the foreign address and the name of the network that
  // refused it.
  EXPECT_EQ(utxos.error().message(), "address version 0x37 is not valid for simnet");
  EXPECT_FALSE(node.AddressUtxos("not an address").has_value());
  EXPECT_FALSE(node.MineToAddress(1, foreign.Address).has_value());
  // The refused MineToAddress call must not have mined anything, so the tip is still genesis.
  EXPECT_EQ(node.Tip().Height, 0u);
}

// A coinbase at height h needs CoinbaseMaturity confirmations: mature (and
// spendable) once the tip reaches h + maturity - 1, not one block before.
TEST(NodeMaturityTest, CoinbaseMaturesExactlyAtTheBoundary) {
  for (const chaincfg::Params* params : {&chaincfg::SimNetParams(), &chaincfg::MainNetParams()}) {
    SCOPED_TRACE(params->Name);
    Node node(*params);
    const TestKey miner = NewKey(*params);
    // The later blocks pay a second key, so that the miner's address holds exactly one output, the
    // coinbase under test.
    const TestKey filler = NewKey(*params);
    (void)node.Mine(1, miner.PkScript);
    // For the coinbase at height 1 the boundary equals the maturity itself. The count of filler
    // blocks below is unsigned, so a maturity under 2 would make it wrap around.
    const std::uint32_t boundary = 1 + params->CoinbaseMaturity - 1;
    (void)node.Mine(boundary - 1 - node.Tip().Height, filler.PkScript);
    // One block short of the boundary. With a maturity of 2 the boundary is 2, so the filler call
    // was asked for 2 - 1 - 1 = 0 blocks and had to leave the tip at 1.
    ASSERT_EQ(node.Tip().Height, boundary - 1);

    const Owned coin = CoinbaseOutput(node, 1, miner);
    const wire::MsgTx spend = SignedSpend({coin}, {wire::TxOut{coin.Value, filler.PkScript}});
    auto before = node.AddressUtxos(miner.Address);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->size(), 1u);
    EXPECT_FALSE((*before)[0].Mature);
    // The same signed transaction is submitted again after the next block, so a refusal must not
    // leave anything behind that blocks a later attempt.
    auto refused = node.Submit(spend);
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error().message(),
                ::testing::EndsWith(fmt::format("(mature once the tip reaches height {})", boundary)));

    (void)node.Mine(1, filler.PkScript);
    auto after = node.AddressUtxos(miner.Address);
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 1u);
    EXPECT_TRUE((*after)[0].Mature);
    auto accepted = node.Submit(spend);
    ASSERT_TRUE(accepted.has_value()) << accepted.error().message();
    EXPECT_TRUE(accepted->Accepted);
  }
}

}  // namespace
}  // namespace vlt::simd
