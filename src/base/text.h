// Text helpers shared by every module: quoting in the style of the error
// messages (%q), Unicode-aware trimming, hex, the node base URL rule and
// small ASCII utilities. Wiping and comparing secrets is in base/secrets.h.
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vlt {

// A double-quoted literal with backslash escapes for quotes, backslashes,
// control and non-printable characters; printable Unicode stays as it is.
// Bytes that are not valid UTF-8 are written as \xNN.
std::string Quote(std::string_view text);

// A single-quoted character literal, as in 'O' or '\n'.
std::string QuoteRune(char32_t rune);

// Removes leading and trailing Unicode white space (the ASCII blanks, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view TrimSpace(std::string_view text);

// Decodes one UTF-8 sequence at the start of `text`. Returns the code point
// and its length in bytes, or U+FFFD with length 1 for an invalid sequence
// (length 0 only for empty input).
struct DecodedRune {
  char32_t rune;
  std::size_t size;
  bool valid;
};
DecodedRune DecodeRune(std::string_view text);
void AppendUtf8(std::string& out, char32_t rune);
// Number of Unicode code points; invalid bytes count one each.
std::size_t RuneCount(std::string_view text);

// Lower-case hex of the bytes.
std::string HexEncode(std::span<const std::uint8_t> bytes);
// Hex of either case. Fails with "invalid byte: U+007A 'z'" naming the
// first byte that is not a hex digit, else "odd length hex string".
[[nodiscard]] Result<std::vector<std::uint8_t>> HexDecode(std::string_view hex);

// A node base URL with every trailing "/" removed, so that "http://n/" and
// "http://n" address the same endpoints.
std::string TrimBaseURL(std::string_view url);

std::string AsciiLower(std::string_view text);
// Case-insensitive comparison under simple Unicode case folding of ASCII and
// Latin-1/Greek/Cyrillic letters (enough for JSON keys and labels).
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace vlt
