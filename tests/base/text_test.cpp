/*
 * Pins the text helpers byte by byte: quoting, trimming, hex, base URLs and UTF-8. Non-ASCII input
 * is spelled as raw UTF-8 bytes, so the expectations do not depend on the encoding of the source.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace vlt {
namespace {

TEST(QuoteTest, EscapesLikeTheQVerb) {
  // Holds std::string rather than a C string so that the row with an embedded NUL keeps its full
  // five bytes.
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"Info", "\"Info\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x7f", "\"\\x7f\""},
      {"caf\xc3\xa9 \xe4\xb8\xad", "\"caf\xc3\xa9 \xe4\xb8\xad\""},  // printable Unicode stays
      {"\xff", "\"\\xff\""},                                            // invalid UTF-8 byte
      {"\xc2\xa0", "\"\\u00a0\""},                                      // no-break space
      {"\xe2\x80\xa8", "\"\\u2028\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(QuoteTest, SingleCharacterIsARuneLiteral) {
  EXPECT_EQ(QuoteRune('O'), "'O'");
  EXPECT_EQ(QuoteRune('\''), "'\\''");
  // Only the delimiter in use needs a backslash, so a double quote stands bare between single
  // quotes.
  EXPECT_EQ(QuoteRune('"'), "'\"'");
  EXPECT_EQ(QuoteRune('\n'), "'\\n'");
  EXPECT_EQ(QuoteRune(0x4E2D), "'\xe4\xb8\xad'");
  // U+200B has no visible form and is escaped, while the printable character above is written as
  // its UTF-8 bytes.
  EXPECT_EQ(QuoteRune(0x200B), "'\\u200b'");
}

TEST(TrimSpaceTest, RemovesUnicodeBlanksAtBothEnds) {
  EXPECT_EQ(TrimSpace("  \t\n\v\f\r x y \r\n"), "x y");
  // The blanks are U+0085 and U+00A0 in front, U+3000 and U+202F behind, each two or three bytes
  // long, so trimming has to work on whole characters.
  EXPECT_EQ(TrimSpace("\xc2\x85\xc2\xa0pass\xe3\x80\x80\xe2\x80\xaf"), "pass");
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \x8a escape.
  EXPECT_EQ(TrimSpace("\xe2\x80\x8a" "a" "\xe2\x80\x80"), "a");
  EXPECT_EQ(TrimSpace(" \xe2\x80\x8b "), "\xe2\x80\x8b");  // zero-width space is not blank
  EXPECT_EQ(TrimSpace("   "), "");
  // An invalid byte is not blank, so it stays and ends the trimming.
  EXPECT_EQ(TrimSpace("\xff "), "\xff");
}

TEST(HexTest, RoundTripsAndRejectsMalformed) {
  std::vector<std::uint8_t> bytes{0x00, 0xab, 0xff};
  EXPECT_EQ(HexEncode(bytes), "00abff");
  // Capital digits are accepted on input although encoding writes small ones.
  EXPECT_EQ(HexDecode("00ABff"), bytes);
  EXPECT_FALSE(HexDecode("abc").has_value());
  EXPECT_FALSE(HexDecode("zz").has_value());
}

TEST(HexTest, RefusalsSayWhy) {
  struct Case {
    std::string hex;
    std::string error;
  };
  const Case cases[] = {
      {"abc", "odd length hex string"},
      {"0g", "invalid byte: U+0067 'g'"},
      // A bad digit is named even when the length is odd too.
      {"abz", "invalid byte: U+007A 'z'"},
      {"00 1", "invalid byte: U+0020 ' '"},
  };
  for (const Case& c : cases) {
    Result<std::vector<std::uint8_t>> r = HexDecode(c.hex);
    ASSERT_FALSE(r) << c.hex;
    EXPECT_EQ(r.error().message(), c.error) << c.hex;
  }
  // An empty text is valid hex for no bytes, not a refusal.
  EXPECT_EQ(HexDecode(""), std::vector<std::uint8_t>{});
}

TEST(BaseURLTest, TrailingSlashesAreRemovedAndNothingElse) {
  EXPECT_EQ(TrimBaseURL("http://n/rpc"), "http://n/rpc");
  EXPECT_EQ(TrimBaseURL("http://n/rpc///"), "http://n/rpc");
  // The final space shields the slash before it: only slashes at the very end go.
  EXPECT_EQ(TrimBaseURL("http://n/ "), "http://n/ ");
  EXPECT_EQ(TrimBaseURL("///"), "");
}

TEST(Utf8Test, CountsCodePointsAndFoldsCase) {
  // Five characters in eight bytes: p, a two-byte letter, s, s and a three-byte letter.
  EXPECT_EQ(RuneCount("p\xc3\xa4ss\xe4\xb8\xad"), 5u);
  EXPECT_TRUE(EqualFold("Keys", "keys"));
  EXPECT_TRUE(EqualFold("\xc3\x84", "\xc3\xa4"));
  EXPECT_FALSE(EqualFold("key", "keys"));
}

}  // namespace
}  // namespace vlt
