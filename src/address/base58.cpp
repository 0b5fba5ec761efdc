/*
 * Converts bytes to Base58 text and back, treating the input as one big number plus a count of
 * leading zeros. The checked pair builds on the plain pair: encoding appends a 4-byte checksum
 * before conversion, and decoding converts first, then verifies that checksum before splitting off
 * the version. Both conversions keep the number least significant digit first and reverse it at
 * the end.
 */
#include "address/base58.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "address/hash160.h"
#include "base/text.h"

namespace vlt::address {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Digit value of each ASCII character, -1 where it is not in the alphabet.
constexpr std::array<std::int8_t, 128> kDigits = [] {
  std::array<std::int8_t, 128> t{};
  t.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}();

}  // namespace

// Schoolbook conversion between bases 256 and 58, quadratic in the length;
// addresses are 25 bytes, so nothing cleverer pays off.
std::string EncodeBase58(std::span<const std::uint8_t> bytes) {
  // Leading zero bytes do not change the number's value, so they are counted here and written back
  // as '1' characters.
  const std::size_t zeros = static_cast<std::size_t>(
      std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }) - bytes.begin());

  // Base-58 digits of the number, least significant first.
  std::vector<std::uint8_t> digits;
  digits.reserve(bytes.size() * 138 / 100 + 1);  // log(256)/log(58) < 1.38
  for (std::size_t i = zeros; i < bytes.size(); ++i) {
    // Multiplies the number so far by 256 and adds the next byte. For 01 00 the digits go from [1]
    // to [24, 4], since 256 = 4 * 58 + 24, which reads "5R" once reversed.
    unsigned carry = bytes[i];
    for (std::uint8_t& d : digits) {
      carry += unsigned{d} << 8;
      d = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    while (carry != 0) {
      digits.push_back(static_cast<std::uint8_t>(carry % 58));
      carry /= 58;
    }
  }

  std::string out(zeros, '1');
  out.reserve(zeros + digits.size());
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(kAlphabet[*it]);
  return out;
}

Result<std::vector<std::uint8_t>> DecodeBase58(std::string_view text) {
  std::size_t leading_ones = 0;
  bool in_prefix = true;
  // Bytes of the number, least significant first.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 733 / 1000 + 1);  // log(58)/log(256) < 0.733
  for (std::string_view rest = text; !rest.empty();) {
    const DecodedRune r = DecodeRune(rest);
    rest.remove_prefix(r.size);
    // The range test keeps a non-ASCII character from indexing past the 128-entry table.
    const int digit = (r.valid && r.rune < kDigits.size()) ? kDigits[r.rune] : -1;
    if (digit < 0) return Fail(fmt::format("invalid base58 character {}", QuoteRune(r.rune)));
    // Only '1' characters before the first other digit stand for zero bytes; a later '1' is an
    // ordinary zero digit and must still multiply the number by 58.
    if (in_prefix && digit == 0) {
      ++leading_ones;
      continue;
    }
    in_prefix = false;
    unsigned carry = static_cast<unsigned>(digit);
    for (std::uint8_t& b : bytes) {
      carry += unsigned{b} * 58;
      b = static_cast<std::uint8_t>(carry);
      carry >>= 8;
    }
    // The carry is at most 57 here, because (255 * 58 + 57) >> 8 is 57, so this adds at most one
    // byte per character.
    while (carry != 0) {
      bytes.push_back(static_cast<std::uint8_t>(carry));
      carry >>= 8;
    }
  }

  std::vector<std::uint8_t> out(leading_ones, 0);
  out.insert(out.end(), bytes.rbegin(), bytes.rend());
  return out;
}

std::string EncodeBase58Check(std::uint8_t version, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> buf;
  buf.reserve(1 + payload.size() + 4);
  buf.push_back(version);
  buf.insert(buf.end(), payload.begin(), payload.end());
  const auto sum = Checksum(buf);
  buf.insert(buf.end(), sum.begin(), sum.end());
  return EncodeBase58(buf);
}

Result<Base58CheckData> DecodeBase58Check(std::string_view text) {
  auto decoded = DecodeBase58(text);
  if (!decoded) return Fail(decoded.error());
  const std::vector<std::uint8_t>& b = *decoded;
  // Five bytes are a version, an empty payload and the checksum. The test must precede the
  // subtraction below, which would wrap around on shorter data.
  if (b.size() < 5) return Fail("base58check payload too short");

  const std::span<const std::uint8_t> body(b.data(), b.size() - 4);
  const auto sum = Checksum(body);
  if (!std::equal(sum.begin(), sum.end(), b.end() - 4)) return Fail("base58check checksum mismatch");

  Base58CheckData out;
  out.Version = b[0];
  out.Payload.assign(b.begin() + 1, b.end() - 4);
  return out;
}

}  // namespace vlt::address
