/*
 * Pins the consensus and address parameters of three networks, along with the genesis block each
 * one carries. A table holds the values expected per network, and most tests walk it, calling the
 * row's accessor and comparing the shared record it returns. Other tests cover the 256-bit limit
 * arithmetic, the independence of copies, and the constructor that builds a record from its
 * arguments.
 */
#include "chaincfg/params.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "chaincfg/genesis.h"

namespace vlt::chaincfg {
namespace {

using std::chrono::seconds;

// Built from the iterator range, so zero bytes are kept; the genesis signature script begins with
// four of them.
std::string ascii(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One row per network with every value that differs, and the hashes pinned
// from the first computation so that any change to the encoding, the hash
// or the genesis content is caught.
struct Network {
  const Params& (*params)();
  std::string name, port, prefix;
  std::uint8_t pkh, sh;
  std::uint32_t pow_limit_bits, genesis_bits;
  // Expected both as the bit length and as the number of set bits of the proof-of-work limit.
  unsigned pow_limit_ones;
  seconds asert_half_life;
  std::uint32_t coinbase_maturity;
  std::string payout;
  std::string genesis_hash;
};

const Network kNetworks[] = {
    {MainNetParams, "mainnet", "9508", "P", 0x37, 0x38, 0x1d00ffff, 0x1b01ffff, 224, seconds(7200), 100,
     "VLT_MAINNET_3_OF_5_PROJECT_MULTISIG_SCRIPT_REPLACE_BEFORE_LAUNCH",
     "3ffe4788383f1aecaf363abbc104bf26979bc510650386f7f3b1d4d32dfe7d49"},
    {TestNetParams, "testnet", "19508", "T", 0x41, 0x42, 0x207fffff, 0x207fffff, 255, seconds(7200), 100,
     "VLT_TESTNET_3_OF_5_PROJECT_MULTISIG_SCRIPT",
     "ffee959704964bf29026bc73c6d863e53c9e5f15656792a523837d7367f64d1a"},
    {SimNetParams, "simnet", "29508", "S", 0x3f, 0x3f, 0x207fffff, 0x207fffff, 255, seconds(600), 2,
     "VLT_SIMNET_3_OF_5_PROJECT_MULTISIG_SCRIPT",
     "ffee959704964bf29026bc73c6d863e53c9e5f15656792a523837d7367f64d1a"},
};

TEST(ParamsTest, NetworkSpecificFields) {
  for (const Network& n : kNetworks) {
    SCOPED_TRACE(n.name);
    const Params& p = n.params();
    EXPECT_EQ(p.Name, n.name);
    EXPECT_EQ(p.DefaultPort, n.port);
    EXPECT_EQ(p.AddressPrefix, n.prefix);
    EXPECT_EQ(p.PubKeyHashAddrID, n.pkh);
    EXPECT_EQ(p.ScriptHashAddrID, n.sh);
    EXPECT_EQ(p.PowLimitBits, n.pow_limit_bits);
    EXPECT_EQ(p.GenesisBits, n.genesis_bits);
    EXPECT_EQ(p.ASERTHalfLife, n.asert_half_life);
    EXPECT_EQ(p.CoinbaseMaturity, n.coinbase_maturity);
    EXPECT_EQ(ascii(p.ProjectPayoutScript), n.payout);
  }
}

// The expected values are literals here and not table columns, because one set has to hold for
// each network. The two reward shares, 95 and 5, add up to 100 percent.
TEST(ParamsTest, CommonFieldsAreTheSameOnEveryNetwork) {
  for (const Network& n : kNetworks) {
    SCOPED_TRACE(n.name);
    const Params& p = n.params();
    EXPECT_EQ(p.Ticker, "VLT");
    EXPECT_EQ(p.TargetTimePerBlock, seconds(150));
    EXPECT_EQ(p.BaseSubsidy, 1692065961);
    EXPECT_EQ(p.MulSubsidy, 100);
    EXPECT_EQ(p.DivSubsidy, 101);
    EXPECT_EQ(p.ReductionInterval, 12288);
    EXPECT_EQ(p.MinerRewardPercent, 95);
    EXPECT_EQ(p.ProjectRewardPercent, 5);
    EXPECT_EQ(p.ProjectMultisigM, 3);
    EXPECT_EQ(p.ProjectMultisigN, 5);
  }
}

TEST(ParamsTest, PowLimitIsAllOnesBelowTheShift) {
  for (const Network& n : kNetworks) {
    SCOPED_TRACE(n.name);
    const Uint256& limit = n.params().PowLimit;
    // Bit length and set-bit count must both match: a number 224 bits long with 224 bits set can
    // only be 2^224 - 1. Either check alone would accept other values.
    EXPECT_EQ(limit.BitLen(), n.pow_limit_ones);
    EXPECT_EQ(limit.PopCount(), n.pow_limit_ones);
  }
  EXPECT_EQ(MainNetParams().PowLimit.Hex(), std::string(56, 'f'));
  EXPECT_EQ(SimNetParams().PowLimit.Hex(), "7" + std::string(63, 'f'));
}

TEST(Uint256Test, PowerOfTwoMinusOneAtByteBoundaries) {
  struct Case {
    unsigned shift;
    std::string hex;
  };
  // Shifts 7, 8 and 9 straddle a byte boundary, and 9 gives 1ff because the extra bit spills into
  // the next byte. The ends matter too: 0 must give zero, and 256 must give all ones even though
  // 2^256 itself does not fit in 256 bits.
  const Case cases[] = {{0, "0"}, {1, "1"}, {7, "7f"}, {8, "ff"}, {9, "1ff"}, {255, "7" + std::string(63, 'f')},
                        {256, std::string(64, 'f')}};
  for (const Case& c : cases) {
    const Uint256 v = Uint256::PowerOfTwoMinusOne(c.shift);
    EXPECT_EQ(v.Hex(), c.hex) << c.shift;
    EXPECT_EQ(v.BitLen(), c.shift);
  }
  EXPECT_LT(Uint256::PowerOfTwoMinusOne(224), Uint256::PowerOfTwoMinusOne(255));
}

TEST(ParamsTest, GenesisHashesArePinned) {
  for (const Network& n : kNetworks) {
    SCOPED_TRACE(n.name);
    const Params& p = n.params();
    EXPECT_EQ(p.GenesisHash.String(), n.genesis_hash);
    // Recomputing catches a stored hash that no longer fits its block. It would still pass if
    // block and hash changed together, which is what the pinned text above guards against.
    EXPECT_EQ(p.GenesisHash, p.GenesisBlock.MustBlockHash());
  }
}

TEST(ParamsTest, TestnetAndSimnetShareGenesisWhileMainnetDiffersOnlyInBits) {
  const Params& main = MainNetParams();
  const Params& test = TestNetParams();
  EXPECT_EQ(test.GenesisBlock, SimNetParams().GenesisBlock);
  EXPECT_EQ(test.GenesisHash, SimNetParams().GenesisHash);
  EXPECT_NE(main.GenesisHash, test.GenesisHash);

  // Works on a copy of the mainnet block. Once its bits are replaced, full equality proves that no
  // other header field or transaction differs, so the hashes differ through the bits alone.
  wire::MsgBlock rebitted = main.GenesisBlock;
  rebitted.Header.Bits = test.GenesisBits;
  EXPECT_EQ(rebitted, test.GenesisBlock);
}

TEST(ParamsTest, ConstructorsGiveEqualRecordsAndCopiesAreIndependent) {
  // The accessor returns a reference to one shared object, so callers who want to change something
  // must take a copy, as below.
  EXPECT_EQ(&MainNetParams(), &MainNetParams());
  Params a = MainNetParams();
  const Params b = MainNetParams();
  EXPECT_EQ(a, b);
  a.Name = "changed";
  // Clearing the copy's transactions must not reach the shared record, which still has to hold
  // one.
  a.GenesisBlock.Transactions.clear();
  EXPECT_EQ(MainNetParams().Name, "mainnet");
  EXPECT_EQ(MainNetParams().GenesisBlock.Transactions.size(), 1u);
  EXPECT_NE(a, b);
}

TEST(ParamsTest, CommonConstructorBuildsFromItsArguments) {
  const Params p = commonParamsWithGenesisTime("mainnet", "P", "9508", 0x37, 0x38, 0x1d00ffff, 0x1b01ffff, 224,
                                               kGenesisTime);
  // Only the network overrides separate it from the finished record.
  Params want = MainNetParams();
  want.ProjectPayoutScript.clear();
  // Clearing the payout script is enough for equality, so the constructor must itself supply the
  // 7200-second half-life and the maturity of 100 that mainnet uses.
  EXPECT_EQ(p, want);

  // One second later than the usual genesis time, with the same genesis bits as testnet, so the
  // changed hash comes from the timestamp.
  const Params other_time = commonParamsWithGenesisTime("x", "X", "1", 1, 2, 3, 0x207fffff, 255,
                                                        Timestamp::FromUnix(1780272001));
  EXPECT_EQ(other_time.GenesisBlock.Header.Timestamp, 1780272001);
  EXPECT_NE(other_time.GenesisHash, TestNetParams().GenesisHash);
}

TEST(GenesisTest, BlockHoldsTheGenesisCoinbase) {
  for (const Network& n : kNetworks) {
    SCOPED_TRACE(n.name);
    const wire::MsgBlock& block = n.params().GenesisBlock;
    EXPECT_EQ(block.Header.Version, 1);
    EXPECT_TRUE(block.Header.PrevBlock.IsZero());
    EXPECT_EQ(block.Header.Timestamp, 1780272000);
    EXPECT_EQ(block.Header.Bits, n.genesis_bits);
    EXPECT_EQ(block.Header.Nonce, 0u);
    EXPECT_EQ(block.Header.Height, 0u);
    ASSERT_EQ(block.Transactions.size(), 1u);
    // With a single transaction the Merkle root is that transaction's hash, so editing the
    // coinbase also changes the header and the block hash.
    EXPECT_EQ(block.Header.MerkleRoot, block.Transactions[0].MustTxHash());

    const wire::MsgTx& cb = block.Transactions[0];
    EXPECT_TRUE(cb.IsCoinbase());
    ASSERT_EQ(cb.TxIn.size(), 1u);
    EXPECT_TRUE(cb.TxIn[0].PreviousOutPoint.Hash.IsZero());
    EXPECT_EQ(cb.TxIn[0].PreviousOutPoint.Index, 0xffffffffu);
    EXPECT_EQ(cb.TxIn[0].Sequence, 0xffffffffu);
    const std::string message = "Veltrium VLT genesis: pure PoW, no premine, BLAKE-256 r14, 2026-06-01";
    // The zero bytes are built by count because a plain string literal converted to std::string
    // would end at the first of them.
    EXPECT_EQ(ascii(cb.TxIn[0].SignatureScript), std::string(4, '\0') + message);
    ASSERT_EQ(cb.TxOut.size(), 1u);
    EXPECT_EQ(cb.TxOut[0].Value, 0);
    EXPECT_EQ(ascii(cb.TxOut[0].PkScript), message);
  }
}

}  // namespace
}  // namespace vlt::chaincfg
