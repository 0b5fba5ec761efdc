/*
 * Tests the byte layout and hashing of blocks, the merkle root rule, and how the parser refuses
 * damaged blocks. Headers are compared with literal hex and tree nodes with a local pair hash, so
 * those expected values do not come from the code under test. A block here is an 88-byte header, a
 * transaction count, then transactions that each carry a length prefix. One fixed header and
 * coinbases told apart by height supply the data.
 */
#include "wire/msgblock.h"

#include <gtest/gtest.h>

#include "wire/blake256.h"
#include "wire/test_util.h"

namespace vlt::wire {
namespace {

using test::Hex;

BlockHeader sampleHeader() {
  BlockHeader h;
  h.Version = 1;
  // The two hashes use different fill bytes, so swapping them would show in the serialised form.
  h.PrevBlock.bytes.fill(0x11);
  h.MerkleRoot.bytes.fill(0x22);
  h.Timestamp = 1780272000;  // 0x6a1ccb80
  h.Bits = 0x207fffff;
  h.Nonce = 0xdeadbeef;
  h.Height = 0x01020304;
  return h;
}

// Distinct transactions: a coinbase per height.
MsgTx txAt(std::uint32_t n) { return NewCoinbaseTx(n, "merkle", {{n, {}}}); }

// Recomputes one tree node without CalcMerkleRoot: Blake256 over the 64 bytes of left followed by
// right, so the order of the arguments matters.
Hash pairHash(const Hash& left, const Hash& right) {
  std::vector<std::uint8_t> both(left.bytes.begin(), left.bytes.end());
  both.insert(both.end(), right.bytes.begin(), right.bytes.end());
  return Blake256Sum(both);
}

TEST(BlockHeaderTest, SerialisesTo88BytesAtTheFixedOffsets) {
  auto bytes = sampleHeader().Serialize();
  ASSERT_TRUE(bytes.has_value());
  // The widths are 4 + 32 + 32 + 8 + 4 + 4 + 4 = 88, with integers little-endian: bits 0x207fffff
  // becomes ffff7f20.
  const std::string want = "01000000" + std::string(64, '1') + std::string(64, '2') +
                           "80cb1c6a00000000"  // timestamp, 8 bytes
                           "ffff7f20"          // bits
                           "efbeadde"          // nonce
                           "04030201";         // height
  EXPECT_EQ(HexEncode(*bytes), want);
  EXPECT_EQ(bytes->size(), kBlockHeaderSize);
}

TEST(BlockHeaderTest, BlockHashCoversTheHeight) {
  BlockHeader a = sampleHeader();
  BlockHeader b = a;
  // Height is the last field, so a hash that stopped short of byte 88 would miss this change.
  b.Height += 1;
  auto bytes = a.Serialize();
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(a.MustBlockHash(), Blake256Sum(*bytes));
  EXPECT_NE(a.MustBlockHash(), b.MustBlockHash());
}

TEST(MsgBlockTest, EachTransactionIsLengthPrefixed) {
  MsgBlock block;
  block.Header = sampleHeader();
  MsgTx tx = txAt(1);
  // Pad the output script so that the transaction is exactly 300 bytes.
  while (tx.SerializeSize() < 300) tx.TxOut[0].PkScript.push_back(0x6a);
  // The transaction starts at 70 bytes and takes 230 of padding. That keeps the script under 253
  // bytes, where its length prefix would widen and a single push would add three bytes to the
  // size.
  ASSERT_EQ(tx.SerializeSize(), 300u);
  block.Transactions = {tx, txAt(2)};

  auto bytes = block.Serialize();
  ASSERT_TRUE(bytes.has_value());
  auto header = block.Header.Serialize();
  ASSERT_TRUE(header.has_value());
  ASSERT_GT(bytes->size(), kBlockHeaderSize + 4);
  EXPECT_TRUE(std::equal(header->begin(), header->end(), bytes->begin()));
  EXPECT_EQ((*bytes)[88], 0x02);  // transaction count
  // 300 is 0x012c, past the one-byte limit of 252, so the length is fd followed by 2c 01. It fills
  // bytes 89 to 91 and the transaction starts at 92.
  EXPECT_EQ(HexEncode(std::span(*bytes).subspan(89, 3)), "fd2c01");
  auto tx_bytes = tx.Serialize();
  ASSERT_TRUE(tx_bytes.has_value());
  EXPECT_TRUE(std::equal(tx_bytes->begin(), tx_bytes->end(), bytes->begin() + 92));
  EXPECT_EQ(bytes->size(), 88u + 1 + 3 + 300 + 1 + txAt(2).SerializeSize());
  EXPECT_EQ(block.MustBlockHash(), block.Header.MustBlockHash());
}

TEST(MerkleRootTest, FollowsTheOddLevelRule) {
  const Hash t1 = txAt(1).MustTxHash();
  const Hash t2 = txAt(2).MustTxHash();
  const Hash t3 = txAt(3).MustTxHash();
  const Hash t4 = txAt(4).MustTxHash();
  const Hash t5 = txAt(5).MustTxHash();

  struct Case {
    std::size_t count;
    Hash want;
  };
  const Hash h12 = pairHash(t1, t2);
  const Hash h34 = pairHash(t3, t4);
  // A level with an odd count pairs its last node with itself. With five leaves this happens
  // twice: t5 gives h55, then h55 is the odd one of three nodes and is doubled again.
  const Hash h55 = pairHash(t5, t5);
  const Case cases[] = {
      {0, Hash{}},
      {1, t1},
      {2, h12},
      {3, pairHash(h12, pairHash(t3, t3))},
      {4, pairHash(h12, h34)},
      {5, pairHash(pairHash(h12, h34), pairHash(h55, h55))},
  };
  for (const Case& c : cases) {
    std::vector<MsgTx> txs;
    for (std::uint32_t i = 1; i <= c.count; ++i) txs.push_back(txAt(i));
    auto root = CalcMerkleRoot(txs);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(*root, c.want) << c.count << " transactions";
  }
}

TEST(MerkleRootTest, RefreshSetsTheHeaderFromTheTransactions) {
  MsgBlock block;
  block.Transactions = {txAt(1), txAt(2), txAt(3)};
  ASSERT_TRUE(block.RefreshMerkleRoot().has_value());
  EXPECT_EQ(block.Header.MerkleRoot, *CalcMerkleRoot(block.Transactions));
  EXPECT_FALSE(block.Header.MerkleRoot.IsZero());
}

TEST(DeserializeBlockTest, RoundTripsABlock) {
  MsgBlock block;
  block.Header = sampleHeader();
  block.Transactions = {txAt(1), txAt(2), MsgTx{}};
  auto bytes = block.Serialize();
  ASSERT_TRUE(bytes.has_value());
  auto back = DeserializeBlock(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, block);

  auto header = DeserializeBlockHeader(std::span(*bytes).first(kBlockHeaderSize));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(*header, block.Header);
}

TEST(DeserializeBlockTest, RejectsMalformedBlocks) {
  MsgBlock block;
  block.Header = sampleHeader();
  block.Transactions = {txAt(1)};
  auto good = block.Serialize();
  ASSERT_TRUE(good.has_value());
  const std::string header_hex = HexEncode(std::span(*good).first(kBlockHeaderSize));
  const std::string tx_hex = HexEncode(*txAt(1).Serialize());

  struct Case {
    const char* name;
    std::string hex;
    std::string message;
  };
  // With length 0a the transaction is parsed inside its own 10 bytes: 4 for the version and 1 for
  // the input count leave 5, although more data follows. Length fd0001 is 256 and is checked
  // against the bytes left in the block.
  const Case cases[] = {
      {"short header", header_hex.substr(0, 174), "unexpected end of data reading block header at offset 0"},
      {"no count", header_hex, "unexpected end of data reading transaction count at offset 88"},
      {"absurd count", header_hex + "fe00000001", "transaction count 16777216 is more than the remaining 0 bytes can hold"},
      {"trailing byte", HexEncode(*good) + "00", "1 trailing bytes after block"},
      {"length cuts the transaction short", header_hex + "01" + "0a" + tx_hex.substr(0, 20) + tx_hex.substr(20),
       "transaction 0: input count 1 is more than the remaining 5 bytes can hold"},
      {"length beyond the block", header_hex + "01" + "fd0001" + tx_hex,
       "transaction 0 length 256 exceeds the " + std::to_string(tx_hex.size() / 2) + " bytes left"},
  };
  for (const Case& c : cases) {
    const auto bytes = Hex(c.hex);
    auto b = DeserializeBlock(bytes);
    ASSERT_FALSE(b.has_value()) << c.name;
    EXPECT_EQ(b.error().message(), c.message) << c.name;
  }

  // Every part of a block is required, so no shorter prefix may parse.
  for (std::size_t len = 0; len < good->size(); ++len) {
    const std::vector<std::uint8_t> prefix(good->begin(), good->begin() + static_cast<std::ptrdiff_t>(len));
    ASSERT_FALSE(DeserializeBlock(prefix).has_value()) << len;
  }
}

}  // namespace
}  // namespace vlt::wire
