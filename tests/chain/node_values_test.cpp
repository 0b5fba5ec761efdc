/*
 * Checks that amounts reported by a node are held to the supply limit and that sums of them cannot
 * pass 64 bits, from the single-value check up through the wallet scan, the payment draft and the
 * transaction lookup. The fixture's helpers put chosen values into index records or transactions
 * and spell out the expected error text. Each higher-level test loads them into an in-memory
 * RecordsNode, runs the operation and compares the message, so the wording and the output it names
 * are pinned too. The overflow cases sit on either side of 4392 times the maximum supply, the most
 * a signed 64-bit total can hold.
 */
#include "chain/node_values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "chain/lookup.h"
#include "chain/payment.h"
#include "chain/scan.h"
#include "chain_fixture.h"
#include "chaincfg/supply.h"
#include "records_node.h"

namespace vlt::chain {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vlt::testing::ForeignScript;
using vlt::testing::MakeKey;
using vlt::testing::MakeWallet;
using vlt::testing::RecordsNode;
using vlt::testing::TestKey;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// A distinct 64-digit transaction hash per number.
std::string Hash(std::size_t n) { return fmt::format("{:064x}", n + 1); }

// Works on the simnet parameters, and the outputs its helpers build pay the one wallet key, so
// they count towards the wallet's totals.
class NodeValuesTest : public ::testing::Test {
 protected:
  NodeValuesTest()
      : params_(chaincfg::SimNetParams()),
        key_(MakeKey(params_, 1, "a")),
        wallet_(MakeWallet(params_, {key_})),
        max_(chaincfg::MaxSupply(params_)) {}

  // A confirmed, mature UTXO of the wallet key, as the address index gives it.
  UTXO IndexUTXO(std::size_t n, std::int64_t value) const {
    // Height 1, not a coinbase, mature and not pending: the full value is therefore expected in
    // Spendable as well as in Total.
    return UTXO{key_.record.Address, Hash(n), 0, value, 1, false, true, false};
  }
  // A transaction paying each value to the wallet key, in order.
  rpcTx PayingTx(std::size_t n, const std::vector<std::int64_t>& values) const {
    rpcTx tx{Hash(n), false, {}, {}};
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Each output's number is its position in values, so an error about the element at index i
      // names vout i.
      tx.Vout.push_back(rpcOut{static_cast<std::uint32_t>(i), values[i], key_.scriptHex});
    }
    return tx;
  }
  // "<hash>:<vout> (address A)" of the wallet key.
  std::string Named(std::size_t n, std::uint32_t vout = 0) const {
    // Errors about index records and about spent outputs name the address after the outpoint;
    // errors about an output read from a block or the mempool give just the hash and number.
    return fmt::format("{}:{} (address {})", Hash(n), vout, key_.record.Address);
  }
  std::string AboveSupply(std::int64_t value, const std::string& output) const {
    // The supply is written out as text rather than computed, so it holds for these parameters
    // alone: 2100001691787264 atoms with eight decimals is 21000016.91787264.
    return fmt::format("node value {} for output {} is above the maximum supply of 21000016.91787264 VLT", value,
                       output);
  }

  // Members are initialised in declaration order: key_, wallet_ and max_ are made from params_,
  // and wallet_ also needs key_, so params_ stays first and key_ before wallet_.
  chaincfg::Params params_;
  TestKey key_;
  wallet::Wallet wallet_;
  std::int64_t max_;
};

// Both ends of the range are accepted and their neighbours refused: 0 and max_ pass, -1 and max_ +
// 1 do not, and the two extremes of the 64-bit type get the same messages as the nearest bad
// value.
TEST_F(NodeValuesTest, RangeIsZeroToTheMaximumSupply) {
  // AboveSupply spells this number as text, so a change of the parameters stops the test here
  // instead of showing up as puzzling message differences.
  ASSERT_EQ(max_, 2100001691787264);
  NodeValues values(params_);
  EXPECT_EQ(values.MaxSupply(), max_);
  struct Case {
    std::int64_t value;
    std::string error;  // empty when accepted
  };
  const Case cases[] = {
      {0, ""},
      {1, ""},
      {max_, ""},
      {-1, "node value -1 for output t:0 is negative"},
      {std::numeric_limits<std::int64_t>::min(), "node value -9223372036854775808 for output t:0 is negative"},
      {max_ + 1, AboveSupply(max_ + 1, "t:0")},
      {kInt64Max, AboveSupply(kInt64Max, "t:0")},
  };
  for (const Case& c : cases) {
    Status s = values.Check(c.value, "t:0");
    EXPECT_EQ(s ? "" : s.error().message(), c.error) << c.value;
  }
}

// The sum starts one below the 64-bit limit. Adding 1 lands exactly on the limit and is accepted;
// adding 1 more fails, names the output that did not fit, and leaves the sum at the limit rather
// than at a wrapped or partial value.
TEST_F(NodeValuesTest, SumsAreCheckedForOverflowAndKeptOnFailure) {
  std::int64_t sum = kInt64Max - 1;
  ASSERT_TRUE(AddToTotal(sum, 1, "balance total", "t:0"));
  EXPECT_EQ(sum, kInt64Max);
  Status s = AddToTotal(sum, 1, "balance total", "t:1");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "balance total overflows at output t:1");
  EXPECT_EQ(sum, kInt64Max);
}

// Every way a node can hand the scan a value: the address index, a block
// and the mempool, in the wallet's outputs or anyone's. Just below the
// point of overflow the sums are exact; one more output overflows.
TEST_F(NodeValuesTest, ScanRefusesImpossibleValuesAndOverflowingSums) {
  // The most outputs of the maximum supply that 64 bits can sum.
  const std::size_t fits = static_cast<std::size_t>(kInt64Max / max_);
  // 4392 supplies make 9223207430329663488, which leaves 164606525112319 below the 64-bit limit,
  // less than one more supply. Adding a single output of max_ therefore has to overflow.
  ASSERT_EQ(fits, 4392u);
  auto indexOf = [&](const std::vector<std::int64_t>& values) {
    std::vector<UTXO> utxos;
    for (std::size_t i = 0; i < values.size(); ++i) utxos.push_back(IndexUTXO(i, values[i]));
    return utxos;
  };
  auto manyIndexUTXOs = [&](std::size_t count) { return indexOf(std::vector<std::int64_t>(count, max_)); };

  struct Case {
    std::string name;
    std::optional<std::vector<UTXO>> index;  // nullopt: no address index, the chain is walked
    std::vector<std::vector<rpcTx>> blocks;  // after the empty genesis block
    std::vector<rpcTx> mempool;
    std::string error;       // the scan's error, exact; empty when it succeeds
    std::string errorStart;  // or its beginning, where the output named depends on map order
    std::int64_t total = 0;  // the balance total when the scan succeeds
  };
  std::vector<rpcTx> eachPaysMax;
  // The bound is inclusive, giving fits + 1 transactions numbered 0 to 4392. Each receives one
  // supply, so no single transaction's received total overflows.
  for (std::size_t i = 0; i <= fits; ++i) eachPaysMax.push_back(PayingTx(i, {max_}));
  // Number 9999 lies beyond the 0 to 4392 used above, so the spending transaction shares no hash
  // with the ones it spends.
  rpcTx spendAll{Hash(9999), false, {}, {}};
  for (std::size_t i = 0; i <= fits; ++i) spendAll.Vin.push_back(rpcIn{Hash(i), 0});

  // Received and sent totals are kept per transaction, the balance over what is left unspent. That
  // is why eachPaysMax alone fails on the balance, while following it with spendAll fails on the
  // sent total: the input at position 4392 is the first that does not fit, and the error names the
  // output it spends.
  const std::vector<Case> cases = {
      {"index: the largest 64-bit value twice and -5", indexOf({kInt64Max, kInt64Max, -5}), {}, {},
       AboveSupply(kInt64Max, Named(0))},
      {"index: a negative value", indexOf({7, -5}), {}, {}, "node value -5 for output " + Named(1) + " is negative"},
      {"index: one atom above the supply", indexOf({max_ + 1}), {}, {}, AboveSupply(max_ + 1, Named(0))},
      {"index: zero and the whole supply", indexOf({0, max_}), {}, {}, "", "", max_},
      {"index: as many supplies as fit", manyIndexUTXOs(fits), {}, {}, "", "",
       static_cast<std::int64_t>(fits) * max_},
      {"index: one more overflows the balance", manyIndexUTXOs(fits + 1), {}, {}, "",
       "balance total overflows at output "},
      {"block: the largest 64-bit value twice and -5", std::nullopt, {{PayingTx(0, {kInt64Max, kInt64Max, -5})}}, {},
       AboveSupply(kInt64Max, Hash(0) + ":0")},
      {"block: someone else's negative output", std::nullopt,
       {{rpcTx{Hash(0), false, {}, {rpcOut{0, 1, key_.scriptHex}, rpcOut{1, -5, ForeignScript(2)}}}}}, {},
       "node value -5 for output " + Hash(0) + ":1 is negative"},
      {"mempool: a negative output", std::nullopt, {}, {PayingTx(3, {-1})},
       "node value -1 for output " + Hash(3) + ":0 is negative"},
      {"block: one transaction receiving too much", std::nullopt, {{PayingTx(0, std::vector(fits + 1, max_))}}, {},
       fmt::format("received total overflows at output {}:{}", Hash(0), fits)},
      {"block: one transaction spending too much", std::nullopt, {eachPaysMax, {spendAll}}, {},
       "sent total overflows at output " + Named(fits)},
      {"block: too much left unspent", std::nullopt, {eachPaysMax}, {}, "", "balance total overflows at output "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordsNode node;
    // Left unset, the node answers address lookups with 404 and the scan walks the blocks, which
    // is how the block and mempool cases reach the walk.
    if (c.index) node.addressUTXOs = {{{key_.record.Address, *c.index}}};
    // The node already holds an empty block at height 0, so the first block of a case gets height
    // 1.
    for (const auto& block : c.blocks) node.blocks.push_back(block);
    node.mempool = c.mempool;
    Result<ScanResult> scan = ScanWallet(params_, wallet_, node, WalkOptions{1, {}});
    if (c.error.empty() && c.errorStart.empty()) {
      ASSERT_TRUE(scan) << scan.error().message();
      // The cases that succeed use index records, which are mature and not pending, so both totals
      // must agree.
      EXPECT_EQ(scan->Balance.Total, c.total);
      EXPECT_EQ(scan->Balance.Spendable, c.total);
      continue;
    }
    ASSERT_FALSE(scan);
    if (!c.error.empty()) {
      EXPECT_EQ(scan.error().message(), c.error);
    } else {
      // When the unspent outputs are summed in map order, the one that tips the total over cannot
      // be predicted, but it belongs to the wallet key, so the address must appear.
      EXPECT_THAT(scan.error().message(), StartsWith(c.errorStart));
      EXPECT_THAT(scan.error().message(), HasSubstr(key_.record.Address));
    }
  }
}

// Wrapped to 64 bits, these three values would add up to -7. The draft has to stop with the scan's
// own error about the first value instead of choosing inputs from such a list.
TEST_F(NodeValuesTest, APaymentFromImpossibleValuesIsNeverBuilt) {
  RecordsNode node;
  node.addressUTXOs = {{{key_.record.Address, {IndexUTXO(0, kInt64Max), IndexUTXO(1, kInt64Max), IndexUTXO(2, -5)}}}};
  const PaymentOutput pay[] = {{MakeKey(params_, 9).record.Address, 100'000'000}};
  Result<DraftTx> draft = Draft(params_, wallet_, node, pay, 10'000, "");
  ASSERT_FALSE(draft);
  EXPECT_EQ(draft.error().message(), AboveSupply(kInt64Max, Named(0)));
}

// The lookup applies the same limits as the scan to the one transaction asked for, and its errors
// name outputs by hash and number without an address.
TEST_F(NodeValuesTest, LookupRefusesImpossibleValuesAndOverflowingTotals) {
  const std::size_t fits = static_cast<std::size_t>(kInt64Max / max_);
  struct Case {
    std::string name;
    rpcTx tx;
    std::string error;
  };
  // In the first case 5 and -5 add up to 0, so a check on the total would miss it; the value
  // itself has to be refused. In the second each value is allowed and the sum fails at output
  // 4392, the last one.
  const Case cases[] = {
      {"a negative output", PayingTx(0, {5, -5}), "node value -5 for output " + Hash(0) + ":1 is negative"},
      {"received total overflows", PayingTx(0, std::vector(fits + 1, max_)),
       fmt::format("received total overflows at output {}:{}", Hash(0), fits)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordsNode node;
    node.blocks.push_back({c.tx});
    Result<TransactionDetail> detail = FindTransaction(params_, wallet_, node, c.tx.Hash, WalkOptions{1, {}});
    ASSERT_FALSE(detail);
    EXPECT_EQ(detail.error().message(), c.error);
  }
  // The same transaction within range is explained in full.
  RecordsNode node;
  // One output fewer than the failing case: 4392 supplies still fit, so the received total must be
  // exact.
  node.blocks.push_back({PayingTx(0, std::vector(fits, max_))});
  Result<TransactionDetail> detail = FindTransaction(params_, wallet_, node, Hash(0), WalkOptions{1, {}});
  ASSERT_TRUE(detail) << detail.error().message();
  EXPECT_EQ(detail->Received, static_cast<std::int64_t>(fits) * max_);
}

}  // namespace
}  // namespace vlt::chain
