// The state file: a chain and mempool written by one node come back the
// same in another, a damaged state is refused with the place it is
// damaged, and the file follows every change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "chain_fixture.h"
#include "testing/process.h"
#include "vltsimd/bench_chain.h"
#include "vltsimd/node.h"

namespace vlt::simd {
namespace {

using testing::CoinbaseOutput;
using testing::NewKey;
using testing::Owned;
using testing::SignedSpend;
using testing::TestKey;

void ExpectSameChain(const Node& a, const Node& b, const std::vector<const TestKey*>& keys) {
  ASSERT_EQ(a.Tip(), b.Tip());
  for (std::uint32_t h = 0; h <= a.Tip().Height; ++h) EXPECT_EQ(*a.BlockBody(h), *b.BlockBody(h)) << h;
  EXPECT_EQ(*a.MempoolBody(), *b.MempoolBody());
  for (const TestKey* key : keys) EXPECT_EQ(*a.AddressUtxos(key->Address), *b.AddressUtxos(key->Address));
}

class StateTest : public ::testing::Test {
 protected:
  // Blocks 1-3 to the miner, a confirmed payment in block 4 and a pending
  // one in the mempool.
  void SetUp() override {
    (void)node.Mine(3, miner.PkScript);
    const Owned coin = CoinbaseOutput(node, 1, miner);
    ASSERT_TRUE(node.Submit(SignedSpend({coin}, {wire::TxOut{coin.Value - 500, payee.PkScript}})).has_value());
    (void)node.Mine(1, miner.PkScript);
    const Owned second = CoinbaseOutput(node, 2, miner);
    ASSERT_TRUE(node.Submit(SignedSpend({second}, {wire::TxOut{700, payee.PkScript}})).has_value());
  }

  // The state text with `edit` applied to its JSON form.
  std::string EditedState(const std::function<void(Json&)>& edit) {
    Json state = *ParseJson(node.EncodeState());
    edit(state);
    return EncodeJsonIndented(state);
  }

  const chaincfg::Params& params = chaincfg::SimNetParams();
  Node node{params};
  TestKey miner = NewKey(params);
  TestKey payee = NewKey(params);
};

TEST_F(StateTest, RestoreGivesTheSameChainAndMempool) {
  auto restored = Node::Restore(params, node.EncodeState());
  ASSERT_TRUE(restored.has_value()) << restored.error().message();
  ExpectSameChain(node, **restored, {&miner, &payee});
  EXPECT_EQ((*restored)->MempoolSize(), 1u);
}

TEST_F(StateTest, DamagedStateIsRefusedNamingThePlace) {
  struct Case {
    std::string name;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"other network", EditedState([](Json& s) { s["network"] = "testnet"; }),
       "state is for network \"testnet\", not simnet"},
      {"block missing", EditedState([](Json& s) { s["blocks"].erase(0); }), "block 1: height is 2, want 1"},
      {"not hex", EditedState([](Json& s) { s["blocks"][1] = "xyz"; }), "block 2: not valid hex"},
      {"wrong type", EditedState([](Json& s) { s["mempool"][0] = 5; }), "mempool transaction 0: want a hex string"},
      {"transaction changed",
       EditedState([](Json& s) {
         // Lower the payment in block 4 and repair the merkle root, so that
         // only the signature gives the change away.
         auto bytes = *HexDecode(s["blocks"][3].get<std::string>());
         auto block = *wire::DeserializeBlock(bytes);
         block.Transactions[1].TxOut[0].Value -= 1;
         ASSERT_TRUE(block.RefreshMerkleRoot().has_value());
         s["blocks"][3] = HexEncode(*block.Serialize());
       }),
       "block 4: transaction 1: input 0: signature verification failed"},
      {"merkle root", EditedState([](Json& s) {
         auto bytes = *HexDecode(s["blocks"][0].get<std::string>());
         bytes[40] ^= 1;  // inside the merkle root
         s["blocks"][0] = HexEncode(bytes);
       }),
       "block 1: merkle root does not match the transactions"},
      {"repeated mempool transaction",
       EditedState([](Json& s) { s["mempool"].push_back(s["mempool"][0]); }), ""},
      {"not JSON", "{", "unexpected EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto restored = Node::Restore(params, c.text);
    if (c.reason.empty()) {
      // A repeated mempool transaction is a duplicate, not a failure.
      ASSERT_TRUE(restored.has_value()) << restored.error().message();
      EXPECT_EQ((*restored)->MempoolSize(), 1u);
      continue;
    }
    ASSERT_FALSE(restored.has_value());
    EXPECT_THAT(restored.error().message(), ::testing::StartsWith(c.reason));
  }
}

TEST_F(StateTest, EveryChangeIsSavedToTheFile) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("chain/state.json");
  node.SaveStateTo(path, [](const Error& e) { ADD_FAILURE() << e.message(); });
  EXPECT_FALSE(PathExists(path));  // nothing changed yet

  (void)node.Mine(1, payee.PkScript);
  auto after_mine = Node::Restore(params, *ReadFile(path));
  ASSERT_TRUE(after_mine.has_value()) << after_mine.error().message();
  ExpectSameChain(node, **after_mine, {&miner, &payee});

  const Owned coin = CoinbaseOutput(node, 3, miner);
  ASSERT_TRUE(node.Submit(SignedSpend({coin}, {wire::TxOut{1, payee.PkScript}})).has_value());
  auto after_submit = Node::Restore(params, *ReadFile(path));
  ASSERT_TRUE(after_submit.has_value()) << after_submit.error().message();
  EXPECT_EQ((*after_submit)->MempoolSize(), 1u);
  ExpectSameChain(node, **after_submit, {&miner, &payee});
}

TEST_F(StateTest, FailedSaveIsReportedAndKeepsTheChange) {
  vlt::testing::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir.Join("file"), "x").has_value());
  std::vector<std::string> errors;
  // A path below a regular file cannot be written.
  node.SaveStateTo(dir.Join("file/state.json"), [&](const Error& e) { errors.push_back(e.message()); });
  const ChainTip tip = node.Mine(1, payee.PkScript);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr(dir.path()));
  EXPECT_EQ(node.Tip(), tip);
  EXPECT_FALSE(node.SaveState().has_value());
}

TEST(BenchChainTest, GeneratedChainCarriesValidTransactions) {
  const chaincfg::Params& params = chaincfg::SimNetParams();
  Node node(params);
  const TestKey miner = NewKey(params);
  ASSERT_TRUE(AppendBenchChain(node, BenchChainOptions{12, 3, miner.PkScript}).has_value());
  EXPECT_EQ(node.Tip().Height, 12u);
  // The generator's own coinbase (block 1) matures at tip 2, so block 3 is
  // the first with transactions; after it every block has three.
  EXPECT_EQ(node.Block(2)->Transactions.size(), 1u);
  for (std::uint32_t h = 3; h <= 12; ++h) EXPECT_EQ(node.Block(h)->Transactions.size(), 4u) << h;
  EXPECT_EQ(node.AddressUtxos(miner.Address)->size(), 11u);  // blocks 2 to 12
  // Restoring validates every transaction again, signatures included.
  auto restored = Node::Restore(params, node.EncodeState());
  ASSERT_TRUE(restored.has_value()) << restored.error().message();
  EXPECT_EQ((*restored)->Tip(), node.Tip());
}

}  // namespace
}  // namespace vlt::simd
