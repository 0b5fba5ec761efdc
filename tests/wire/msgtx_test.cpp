/*
 * Pins down the transaction wire format, the hash over it, coinbase detection and creation, and
 * the parser's error texts. Writing is checked against literal hex, and reading is checked against
 * what the writer produced, so the layout tests anchor the round trips. Several tests share a
 * sample transaction whose uneven field values make a mistake in byte order or field order change
 * the expected bytes.
 */
#include "wire/msgtx.h"

#include <gtest/gtest.h>

#include "wire/blake256.h"
#include "wire/test_util.h"

namespace vlt::wire {
namespace {

using test::Bytes;
using test::Hex;

// A transaction with every field set to a distinct, recognisable value.
MsgTx sampleTx() {
  MsgTx tx;
  tx.Version = 2;
  TxIn in;
  // The hash bytes run from 01 to 20 in hex, so a reversed hash would not match.
  for (std::size_t i = 0; i < kHashSize; ++i) in.PreviousOutPoint.Hash.bytes[i] = static_cast<std::uint8_t>(i + 1);
  in.PreviousOutPoint.Index = 0x01020304;
  in.SignatureScript = {0xaa, 0xbb};
  in.Sequence = 0xfffffffe;
  tx.TxIn.push_back(in);
  // A negative value is accepted and written as 64-bit two's complement: -2 becomes fe followed by
  // seven ff bytes.
  tx.TxOut.push_back({-2, {0x51}});
  tx.TxOut.push_back({0x0102030405060708, {}});
  tx.LockTime = 0x11223344;
  return tx;
}

TEST(MsgTxTest, EmptyTransactionIsTenBytes) {
  MsgTx tx;
  tx.Version = 1;
  tx.LockTime = 0x0a0b0c0d;
  auto bytes = tx.Serialize();
  ASSERT_TRUE(bytes.has_value());
  // Four bytes of version, one for each count and four of lock time make ten; an empty list still
  // writes its zero count.
  EXPECT_EQ(HexEncode(*bytes), "01000000" "00" "00" "0d0c0b0a");
  EXPECT_EQ(tx.SerializeSize(), 10u);
}

TEST(MsgTxTest, SerialisesEveryFieldInOrderLittleEndian) {
  const MsgTx tx = sampleTx();
  auto bytes = tx.Serialize();
  ASSERT_TRUE(bytes.has_value());
  const std::string want =
      "02000000"                                                          // version
      "01"                                                                // one input
      "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"  // previous hash, stored order
      "04030201"                                                          // previous index
      "02aabb"                                                            // signature script
      "feffffff"                                                          // sequence
      "02"                                                                // two outputs
      "feffffffffffffff" "0151"                                           // value -2, script
      "0807060504030201" "00"                                             // value, empty script
      "44332211";                                                         // lock time
  EXPECT_EQ(HexEncode(*bytes), want);
  // The size is worked out as 4 + 1 + 43 + 1 + 10 + 9 + 4 = 72, with 43 for the input and 10 and 9
  // for the outputs.
  EXPECT_EQ(tx.SerializeSize(), bytes->size());
}

TEST(MsgTxTest, TxHashIsBlake256OfTheSerialisedBytes) {
  const MsgTx tx = sampleTx();
  auto bytes = tx.Serialize();
  ASSERT_TRUE(bytes.has_value());
  auto h = tx.TxHash();
  ASSERT_TRUE(h.has_value());
  // The hash covers the whole serialisation, signature script included, so changing a signature
  // changes the transaction hash.
  EXPECT_EQ(*h, Blake256Sum(*bytes));
  EXPECT_EQ(tx.MustTxHash(), *h);
}

TEST(MsgTxTest, IsCoinbaseOnlyForOneInputSpendingTheNullOutPoint) {
  TxIn null_in;
  // A default TxIn has an all-zero previous hash, so setting the index to 0xffffffff is enough to
  // make the null outpoint. Both parts must match, and the input must be the only one.
  null_in.PreviousOutPoint.Index = 0xffffffff;
  TxIn other_index = null_in;
  other_index.PreviousOutPoint.Index = 0;
  TxIn other_hash = null_in;
  other_hash.PreviousOutPoint.Hash.bytes[31] = 1;

  struct Case {
    const char* name;
    std::vector<TxIn> inputs;
    bool want;
  };
  const Case cases[] = {
      {"null outpoint", {null_in}, true},
      {"no inputs", {}, false},
      {"two inputs, first null", {null_in, other_index}, false},
      {"two null inputs", {null_in, null_in}, false},
      {"index 0", {other_index}, false},
      {"non-zero hash", {other_hash}, false},
  };
  for (const Case& c : cases) {
    MsgTx tx;
    tx.TxIn = c.inputs;
    EXPECT_EQ(tx.IsCoinbase(), c.want) << c.name;
  }
}

TEST(MsgTxTest, CoinbaseScriptIsHeightLittleEndianThenMessage) {
  const MsgTx tx = NewCoinbaseTx(5, "hi there", {{7, {0x51}}, {8, {0x52}}});
  ASSERT_EQ(tx.TxIn.size(), 1u);
  EXPECT_TRUE(tx.IsCoinbase());
  EXPECT_EQ(tx.Version, 1);
  EXPECT_EQ(tx.LockTime, 0u);
  EXPECT_EQ(tx.TxIn[0].Sequence, 0xffffffffu);
  // The script is raw: four height bytes, then the message bytes, with no length or opcode between
  // them.
  EXPECT_EQ(HexEncode(tx.TxIn[0].SignatureScript), "05000000" + HexEncode(Bytes("hi there")));
  ASSERT_EQ(tx.TxOut.size(), 2u);
  EXPECT_EQ(tx.TxOut[0].Value, 7);
  EXPECT_EQ(tx.TxOut[1].PkScript, std::vector<std::uint8_t>{0x52});

  // An empty message leaves just the four height bytes, and an empty output list is accepted.
  EXPECT_EQ(HexEncode(NewCoinbaseTx(0x01020304, "", {}).TxIn[0].SignatureScript), "04030201");
}

TEST(DeserializeTxTest, RoundTripsSerialisedTransactions) {
  MsgTx big = sampleTx();
  big.TxIn[0].SignatureScript.assign(300, 0x42);  // length needs the fd form
  for (int i = 0; i < 3; ++i) big.TxOut.push_back({i, std::vector<std::uint8_t>(25, static_cast<std::uint8_t>(i))});
  MsgTx empty;
  for (const MsgTx& tx : {sampleTx(), big, empty, NewCoinbaseTx(9, "m", {{1, {}}})}) {
    auto bytes = tx.Serialize();
    ASSERT_TRUE(bytes.has_value());
    auto back = DeserializeTx(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, tx);
  }
}

TEST(DeserializeTxTest, EveryTruncationFailsWithoutReadingPastTheEnd) {
  auto bytes = sampleTx().Serialize();
  ASSERT_TRUE(bytes.has_value());
  // The lock time comes last and is required, so even the longest prefix, one byte short, must
  // fail.
  for (std::size_t len = 0; len < bytes->size(); ++len) {
    // A copy of exactly `len` bytes lets AddressSanitizer catch any overread.
    const std::vector<std::uint8_t> prefix(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(len));
    auto tx = DeserializeTx(prefix);
    ASSERT_FALSE(tx.has_value()) << len;
    EXPECT_FALSE(tx.error().message().empty());
  }
}

TEST(DeserializeTxTest, RejectsMalformedInputWithClearMessages) {
  struct Case {
    const char* name;
    std::string hex;
    std::string message;
  };
  // An input takes at least 32 + 4 + 1 + 4 = 41 bytes, so a count of 2 with 41 bytes left is
  // refused at the count. Script length fd0001 is 256, while the 100 hex zeros after it are only
  // 50 bytes. A cut lock time is reported at offset 6, where the field starts, though two of its
  // bytes are present.
  const Case cases[] = {
      {"trailing byte", "01000000000000000000" "00", "1 trailing bytes after transaction"},
      {"absurd input count", "01000000" "feffffffff" "00", "input count 4294967295 is more than the remaining 1 bytes can hold"},
      {"more inputs than bytes", "01000000" "02" + std::string(82, '0'),
       "input count 2 is more than the remaining 41 bytes can hold"},
      {"absurd output count", "01000000" "00" "ffffffffffffffffff" "00000000",
       "output count 18446744073709551615 is more than the remaining 4 bytes can hold"},
      {"non-canonical count", "01000000" "fd0100" "00" "00000000", "non-canonical varint for input count"},
      {"script longer than data", "01000000" "01" + std::string(72, '0') + "fd0001" + std::string(100, '0'),
       "input 0 signature script length 256 exceeds the 50 bytes left"},
      {"missing lock time", "01000000" "00" "00" "0000", "unexpected end of data reading lock time at offset 6"},
  };
  for (const Case& c : cases) {
    const auto bytes = Hex(c.hex);
    auto tx = DeserializeTx(bytes);
    ASSERT_FALSE(tx.has_value()) << c.name;
    EXPECT_EQ(tx.error().message(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vlt::wire
