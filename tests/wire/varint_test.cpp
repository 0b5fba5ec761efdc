/*
 * Checks the variable-length integer coding and the byte strings built on it, in both directions.
 * One table of value and hex pairs drives both the writing and the reading test, so the two are
 * held to the same encoding. Other tests feed the reader overlong, cut or oversized input and
 * compare its message, which carries the field name given by the caller.
 */
#include "wire/varint.h"

#include <gtest/gtest.h>

#include "wire/test_util.h"

namespace vlt::wire {
namespace {

using test::Hex;

struct VarIntCase {
  std::uint64_t value;
  std::string hex;
};

// The values sit on both sides of each width change: 252 is the last one-byte form, 253 the first
// after fd, 0x10000 the first after fe and 0x100000000 the first after ff. Payloads are
// little-endian.
const VarIntCase kVarIntCases[] = {
    {0, "00"},
    {252, "fc"},
    {253, "fdfd00"},
    {0xffff, "fdffff"},
    {0x10000, "fe00000100"},
    {0xffffffff, "feffffffff"},
    {0x100000000, "ff0000000001000000"},
    {0xffffffffffffffff, "ffffffffffffffffff"},
};

TEST(VarIntTest, WritesEachRangeWithItsPrefixAndWidth) {
  for (const VarIntCase& c : kVarIntCases) {
    std::vector<std::uint8_t> buf;
    writeVarInt(buf, c.value);
    EXPECT_EQ(HexEncode(buf), c.hex) << c.value;
    EXPECT_EQ(VarIntSerializeSize(c.value), buf.size()) << c.value;
  }
}

TEST(VarIntTest, ReadsBackWhatWasWritten) {
  for (const VarIntCase& c : kVarIntCases) {
    const auto bytes = Hex(c.hex);
    ByteReader r(bytes);
    auto v = r.ReadVarInt("value");
    ASSERT_TRUE(v.has_value()) << c.hex << ": " << v.error().message();
    EXPECT_EQ(*v, c.value);
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(VarIntTest, ReaderRefusesNonMinimalForms) {
  // Each value fits a shorter form: fdfc00 holds 252 and feffff0000 holds 65535.
  for (const char* hex : {"fd0000", "fdfc00", "fe0000000000", "feffff0000", "ff0000000000000000", "ffffffffff00000000"}) {
    const auto bytes = Hex(hex);
    ByteReader r(bytes);
    auto v = r.ReadVarInt("input count");
    ASSERT_FALSE(v.has_value()) << hex;
    EXPECT_EQ(v.error().message(), "non-canonical varint for input count");
  }
}

TEST(VarIntTest, ReaderReportsTruncationWithFieldAndOffset) {
  for (const char* hex : {"", "fd", "fd01", "fe010000", "ff01020304050607"}) {
    const auto bytes = Hex(hex);
    ByteReader r(bytes);
    auto v = r.ReadVarInt("output count");
    ASSERT_FALSE(v.has_value()) << hex;
    // The offset is where the failed read began: 0 for the prefix, 1 for the payload however much
    // of it is there.
    EXPECT_EQ(v.error().message(), std::string("unexpected end of data reading output count at offset ") +
                                       (bytes.empty() ? "0" : "1"));
  }
}

TEST(VarBytesTest, LengthPrefixedRoundTripAcrossTheOneByteBoundary) {
  for (std::size_t len : {0, 1, 252, 253, 300}) {
    const std::vector<std::uint8_t> data(len, 0x5a);
    std::vector<std::uint8_t> buf;
    writeVarBytes(buf, data);
    EXPECT_EQ(buf.size(), VarIntSerializeSize(len) + len);
    ByteReader r(buf);
    auto back = r.ReadVarBytes("script");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, data);
  }
}

TEST(VarBytesTest, LengthBeyondTheDataIsRefusedBeforeAllocating) {
  // After the prefix ff comes the length 0x7fffffffffffffff, which leaves 01 02 as the only data.
  const auto bytes = Hex("ffffffffffffffff7f0102");
  ByteReader r(bytes);
  auto v = r.ReadVarBytes("input 0 signature script");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "input 0 signature script length 9223372036854775807 exceeds the 2 bytes left");
}

}  // namespace
}  // namespace vlt::wire
