/*
 * Checks the hash value type: its text form, its construction from bytes and from text, and its
 * use as a set key. Each test builds its own values. The two constructors return a result that
 * holds either a hash or an error, and the exact error texts are part of what is tested.
 */
#include "wire/hash.h"

#include <unordered_set>

#include <gtest/gtest.h>

namespace vlt::wire {
namespace {

TEST(HashTest, TextIsLowerCaseHexInStoredOrder) {
  Hash h;
  h.bytes[0] = 0x01;
  EXPECT_EQ(h.String(), "01" + std::string(62, '0'));
  // Byte 31 gives characters 62 and 63 of the text; 0xAB also shows that letters come out in lower
  // case.
  h.bytes[31] = 0xAB;
  EXPECT_EQ(h.String().substr(62), "ab");
}

TEST(HashTest, NewHashFromBytesRequiresExactly32Bytes) {
  for (std::size_t len : {0, 1, 31, 33, 64}) {
    auto h = NewHashFromBytes(std::vector<std::uint8_t>(len, 7));
    ASSERT_FALSE(h.has_value()) << len;
    EXPECT_EQ(h.error().message(), "hash length is " + std::to_string(len) + ", want 32");
  }
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  auto h = NewHashFromBytes(bytes);
  ASSERT_TRUE(h.has_value());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), h->bytes.begin()));
}

TEST(HashTest, NewHashFromStrAcceptsEitherCaseAndRoundTrips) {
  const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  std::string upper = lower;
  // std::toupper is undefined for negative char values, hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto a = NewHashFromStr(lower);
  auto b = NewHashFromStr(upper);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->bytes[0], 0x00);
  EXPECT_EQ(a->bytes[1], 0x11);
  EXPECT_EQ(a->String(), lower);
}

TEST(HashTest, NewHashFromStrRejectsMalformedText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The leading-space case drops one character to stay at 64, so it gets past the length check and
  // fails on the digit itself.
  const std::string good(64, 'a');
  const Case cases[] = {
      {"", "hash hex length is 0, want 64"},
      {good.substr(1), "hash hex length is 63, want 64"},
      {good + "0", "hash hex length is 65, want 64"},
      {std::string(63, 'a') + "g", "invalid hash hex \"" + std::string(63, 'a') + "g\""},
      {" " + good.substr(1), "invalid hash hex \" " + good.substr(1) + "\""},
  };
  for (const Case& c : cases) {
    auto h = NewHashFromStr(c.text);
    ASSERT_FALSE(h.has_value()) << c.text;
    EXPECT_EQ(h.error().message(), c.message);
  }
}

TEST(HashTest, HashesKeyUnorderedSets) {
  Hash a, b;
  b.bytes[31] = 1;
  std::unordered_set<Hash> set{a, b, a};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(a.IsZero());
  EXPECT_FALSE(b.IsZero());
}

}  // namespace
}  // namespace vlt::wire
