/*
 * Tests Base58 text and its checksummed form in both directions. Plain Base58 is checked against a
 * JSON file of known answers, then for leading zeros and bad characters. Base58Check adds a
 * version byte in front and a checksum behind, so its tests cover round trips, short input and
 * damaged text. The checksum tests rely on the plain decoder reporting bad characters first.
 */
#include "address/base58.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "testing/process.h"

namespace vlt::address {
namespace {

std::vector<std::uint8_t> hex(std::string_view h) { return HexDecode(h).value_or(std::vector<std::uint8_t>{}); }

TEST(Base58Test, EncodesAndDecodesKnownAnswers) {
  std::ifstream in(testing::TestDataPath("base58.json"));
  const nlohmann::json doc = nlohmann::json::parse(in);
  // Without this, a file with an empty list would pass, since the loop below would have nothing to
  // check.
  ASSERT_GT(doc.at("vectors").size(), 10u);
  // Each vector is a pair: the bytes as hex, then the Base58 text.
  for (const auto& v : doc.at("vectors")) {
    const std::string h = v.at(0), text = v.at(1);
    SCOPED_TRACE(text);
    EXPECT_EQ(EncodeBase58(hex(h)), text);
    auto back = DecodeBase58(text);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(HexEncode(*back), h);
  }
}

TEST(Base58Test, LeadingZeroBytesAndOnesSurviveRoundTrips) {
  // Each leading '1' stands for one zero byte, which the number itself cannot carry: "111z" is 00
  // 00 00 39, as 'z' is digit 57.
  for (const char* text : {"1", "11", "111z", "11114Gx"}) {
    auto bytes = DecodeBase58(text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(EncodeBase58(*bytes), text);
  }
  // The last zero is part of the number 0xff00, while the first three must come back from the
  // leading ones.
  const std::vector<std::uint8_t> zeros_then_data = {0, 0, 0, 0xff, 0};
  auto back = DecodeBase58(EncodeBase58(zeros_then_data));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, zeros_then_data);
}

TEST(Base58Test, RejectsCharactersOutsideTheAlphabetNamingThem) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The message names a whole character, not a byte: the two bytes of é appear together, and
  // control characters and quotes are escaped. Spaces and newlines are not trimmed.
  const Case cases[] = {
      {"0", "invalid base58 character '0'"},
      {"abcO", "invalid base58 character 'O'"},
      {"I11", "invalid base58 character 'I'"},
      {"2l2", "invalid base58 character 'l'"},
      {"12 3", "invalid base58 character ' '"},
      {"1\n", "invalid base58 character '\\n'"},
      {"22\xc3\xa9", "invalid base58 character '\xc3\xa9'"},   // é, one character
      {"2\xff", "invalid base58 character '\xef\xbf\xbd'"},    // invalid UTF-8: U+FFFD
      {"'", "invalid base58 character '\\''"},
  };
  for (const Case& c : cases) {
    auto r = DecodeBase58(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(Base58CheckTest, VersionZeroWithZeroPayloadStartsWithOne) {
  // The version and payload make 21 zero bytes, so the text begins with a run of ones that
  // decoding must turn back into zeros.
  const std::string text = EncodeBase58Check(0, std::vector<std::uint8_t>(20, 0));
  EXPECT_EQ(text.substr(0, 1), "1");
  auto back = DecodeBase58Check(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Version, 0);
  EXPECT_EQ(back->Payload, std::vector<std::uint8_t>(20, 0));
}

TEST(Base58CheckTest, RoundTripsAnyVersionAndPayloadLength) {
  for (std::uint8_t version : {0x00, 0x37, 0x3f, 0xff}) {
    // The 20-byte rule belongs to the address functions; here even an empty payload is valid.
    for (std::size_t len : {0, 1, 20, 32}) {
      std::vector<std::uint8_t> payload(len);
      // The cast wraps at 256: version 0xff with i = 1 gives 286, stored as 30. Bytes within a
      // payload all differ, so a swap or shift would be noticed.
      for (std::size_t i = 0; i < len; ++i) payload[i] = static_cast<std::uint8_t>(i * 31 + version);
      auto back = DecodeBase58Check(EncodeBase58Check(version, payload));
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->Version, version);
      EXPECT_EQ(back->Payload, payload);
    }
  }
}

TEST(Base58CheckTest, RejectsShortInputAndChangedCharacters) {
  // Each text decodes to fewer than the 5 bytes that a version and a 4-byte checksum take; "1111"
  // is four zero bytes.
  for (const char* text : {"", "1", "1111", "2g", "3EFU7m"}) {
    auto r = DecodeBase58Check(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), "base58check payload too short") << text;
  }

  const std::string good = EncodeBase58Check(0x37, std::vector<std::uint8_t>(20, 0x42));
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // Picks a different character that is still in the alphabet, so the failure has to come from
    // the checksum.
    bad[i] = bad[i] == 'z' ? 'y' : 'z';
    auto r = DecodeBase58Check(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().message(), "base58check checksum mismatch") << bad;
  }
  // Replaces the character at index 10 with '0' and keeps the length. The checksum would be wrong
  // too, but the bad character is reported.
  auto bad_char = DecodeBase58Check(good.substr(0, 10) + "0" + good.substr(11));
  ASSERT_FALSE(bad_char.has_value());
  EXPECT_EQ(bad_char.error().message(), "invalid base58 character '0'");
}

}  // namespace
}  // namespace vlt::address
