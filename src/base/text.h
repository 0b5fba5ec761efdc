// Text helpers shared by every module: quoting in the style of the error
// messages (%q), Unicode-aware trimming, hex, and small ASCII utilities.
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
bool IsValidUtf8(std::string_view text);

// Lower-case hex of the bytes.
std::string HexEncode(std::span<const std::uint8_t> bytes);
// Hex of either case; nullopt for odd length or a non-hex character.
std::optional<std::vector<std::uint8_t>> HexDecode(std::string_view hex);

std::string AsciiLower(std::string_view text);
// Case-insensitive comparison under simple Unicode case folding of ASCII and
// Latin-1/Greek/Cyrillic letters (enough for JSON keys and labels).
bool EqualFold(std::string_view a, std::string_view b);

// Overwrites memory holding secrets so it does not linger after use.
void SecureWipe(void* data, std::size_t size);
inline void SecureWipe(std::string& s) { SecureWipe(s.data(), s.size()); }
inline void SecureWipe(std::vector<std::uint8_t>& v) { SecureWipe(v.data(), v.size()); }

}  // namespace vlt
