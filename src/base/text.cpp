/*
 * Walks UTF-8 text one code point at a time to quote, trim, count and compare it, and turns bytes
 * into hex and back. DecodeRune is the common step: the loops drop the size it returns from their
 * view, and as that is at least 1 for non-empty text, they come to an end. Quote and QuoteRune
 * share one escaping routine, and HexDecode words its error with QuoteRune.
 */
#include "base/text.h"

#include <array>

#include <fmt/format.h>

namespace vlt {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsUnicodeSpace(char32_t r) {
  switch (r) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Printable in the sense of the %q verb: letters, marks, numbers,
// punctuation, symbols and the ASCII space. Everything else is escaped.
bool IsPrintable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r >= 0x80 && r <= 0x9F) return false;          // C1 controls
  if (r != ' ' && IsUnicodeSpace(r)) return false;   // other spaces
  if (r >= 0x200B && r <= 0x200F) return false;      // zero-width and marks
  if (r >= 0x202A && r <= 0x202E) return false;      // bidi embedding
  if (r >= 0x2060 && r <= 0x206F) return false;      // invisible operators
  if (r == 0xFEFF || r == 0xAD) return false;        // BOM, soft hyphen
  if (r >= 0xD800 && r <= 0xDFFF) return false;      // surrogates
  if (r >= 0xE000 && r <= 0xF8FF) return false;      // private use
  if (r >= 0xFFF9 && r <= 0xFFFB) return false;      // annotation controls
  // Masking off the lowest bit and the plane number matches the last two code points of every
  // plane, such as U+1FFFE and U+1FFFF.
  if ((r & 0xFFFE) == 0xFFFE) return false;          // noncharacters
  if (r > 0x10FFFF) return false;
  return true;
}

void AppendHexByte(std::string& out, unsigned b) {
  out += "\\x";
  out += kHexDigits[(b >> 4) & 0xF];
  out += kHexDigits[b & 0xF];
}

void AppendEscapedRune(std::string& out, char32_t r, char quote) {
  // Comes before the printable test, which would let quotes and backslashes through unescaped.
  // Only the given quote counts, so an apostrophe stays bare in Quote's output.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (IsPrintable(r)) {
    AppendUtf8(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < 0x20 || r == 0x7F) {
    AppendHexByte(out, r);
  } else if (r <= 0xFFFF) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(r >> shift) & 0xF];
  } else {
    out += "\\U";
    for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(r >> shift) & 0xF];
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Maps a letter to the one form EqualFold compares. The multiplication sign U+00D7 sits among the
// Latin-1 capitals but has no lower case, hence its exclusion.
char32_t SimpleFold(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r + 32;
  if ((r >= 0xC0 && r <= 0xDE && r != 0xD7)) return r + 32;       // Latin-1
  if (r >= 0x391 && r <= 0x3AB && r != 0x3A2) return r + 32;       // Greek
  if (r >= 0x410 && r <= 0x42F) return r + 32;                     // Cyrillic
  if (r >= 0x400 && r <= 0x40F) return r + 80;
  if (r == 0x212A) return 'k';                                     // Kelvin sign
  if (r == 0x17F) return 's';                                      // long s
  return r;
}

}  // namespace

// The lead byte picks the length. C0 and C1 could only start overlong forms and F5 upwards would
// exceed U+10FFFF, so these fall through to the invalid result. For E2 82 AC the payload bits 2, 2
// and 2C join to U+20AC.
DecodedRune DecodeRune(std::string_view text) {
  if (text.empty()) return {0xFFFD, 0, false};
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned c0 = s[0];
  if (c0 < 0x80) return {c0, 1, true};
  // Tests the bound before reading, so a sequence cut off by the end of the text counts as
  // invalid.
  auto cont = [&](std::size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (cont(1)) return {static_cast<char32_t>(((c0 & 0x1F) << 6) | (s[1] & 0x3F)), 2, true};
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (cont(1) && cont(2)) {
      char32_t r = ((c0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
      // Rejects surrogates and overlong forms; E0 80 80 would give 0.
      if (r >= 0x800 && (r < 0xD800 || r > 0xDFFF)) return {r, 3, true};
    }
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (cont(1) && cont(2) && cont(3)) {
      char32_t r = ((c0 & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) |
                   (s[3] & 0x3F);
      if (r >= 0x10000 && r <= 0x10FFFF) return {r, 4, true};
    }
  }
  // Size 1 consumes just the lead byte, so a valid character right after a broken sequence is
  // still decoded.
  return {0xFFFD, 1, false};
}

void AppendUtf8(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

std::size_t RuneCount(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(DecodeRune(text).size);
    ++count;
  }
  return count;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    DecodedRune d = DecodeRune(text);
    if (!d.valid) {
      AppendHexByte(out, static_cast<unsigned char>(text[0]));
    } else {
      AppendEscapedRune(out, d.rune, '"');
    }
    text.remove_prefix(d.size);
  }
  out += '"';
  return out;
}

std::string QuoteRune(char32_t rune) {
  std::string out = "'";
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = 0xFFFD;
  AppendEscapedRune(out, rune, '\'');
  out += '\'';
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty()) {
    DecodedRune d = DecodeRune(text);
    if (!d.valid || !IsUnicodeSpace(d.rune)) break;
    text.remove_prefix(d.size);
  }
  while (!text.empty()) {
    // Step back over one UTF-8 sequence (at most four bytes).
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    DecodedRune d = DecodeRune(text.substr(start));
    // The sequence must end exactly at the end of the text. For a space followed by a stray 80
    // byte, the step back lands on the space, whose size 1 falls short of 2, so both bytes stay.
    if (!d.valid || start + d.size != text.size() || !IsUnicodeSpace(d.rune)) break;
    text.remove_suffix(d.size);
  }
  return text;
}

std::string HexEncode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0xF];
  }
  return out;
}

Result<std::vector<std::uint8_t>> HexDecode(std::string_view hex) {
  // A bad digit anywhere is reported before an odd length.
  for (char c : hex) {
    if (HexValue(c) < 0) {
      // The unsigned cast keeps a byte such as E9 from being sign-extended in the message.
      const auto byte = static_cast<unsigned char>(c);
      return Fail(fmt::format("invalid byte: U+{:04X} {}", byte, QuoteRune(byte)));
    }
  }
  if (hex.size() % 2 != 0) return Fail("odd length hex string");
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The first digit is the high half: "7f" gives 7 * 16 + 15 = 127.
    out[i] = static_cast<std::uint8_t>((HexValue(hex[2 * i]) << 4) | HexValue(hex[2 * i + 1]));
  }
  return out;
}

std::string TrimBaseURL(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

// Bytes outside A-Z stay untouched, so multi-byte UTF-8 sequences survive and the locale plays no
// part.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Byte lengths can't be compared up front: the three-byte Kelvin sign equals a one-byte "k".
bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    DecodedRune ra = DecodeRune(a);
    DecodedRune rb = DecodeRune(b);
    if (ra.valid != rb.valid) return false;
    // Invalid bytes match only the identical byte, and the test above keeps them from matching a
    // genuine U+FFFD.
    if (!ra.valid) {
      if (a[0] != b[0]) return false;
    } else if (SimpleFold(ra.rune) != SimpleFold(rb.rune)) {
      return false;
    }
    a.remove_prefix(ra.size);
    b.remove_prefix(rb.size);
  }
  return a.empty() && b.empty();
}

}  // namespace vlt
