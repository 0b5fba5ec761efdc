/*
 * Builds all-ones values and reads bit length, bit count and hex text from 32 big-endian bytes,
 * where bytes[31] is the least significant.
 */
#include "chaincfg/uint256.h"

#include <bit>
#include <cassert>

#include <fmt/format.h>

namespace vlt::chaincfg {

Uint256 Uint256::PowerOfTwoMinusOne(unsigned shift) {
  assert(shift <= 256);
  Uint256 v;
  // Fill whole bytes from the least significant end, then the partial one.
  const unsigned full = shift / 8;
  for (unsigned i = 0; i < full; ++i) v.bytes[31 - i] = 0xff;
  // For shift 12, bytes[31] becomes 0xff and bytes[30] 0x0f; for 256 the remainder is 0, so no
  // index below 0 is reached.
  if (const unsigned rest = shift % 8; rest != 0) {
    v.bytes[31 - full] = static_cast<std::uint8_t>((1u << rest) - 1);
  }
  return v;
}

unsigned Uint256::BitLen() const {
  for (unsigned i = 0; i < 32; ++i) {
    // For 0x0fff the first nonzero byte is at index 30: 1 * 8 + 4 = 12.
    if (bytes[i] != 0) return (31 - i) * 8 + static_cast<unsigned>(std::bit_width(bytes[i]));
  }
  return 0;
}

unsigned Uint256::PopCount() const {
  unsigned n = 0;
  for (std::uint8_t b : bytes) n += static_cast<unsigned>(std::popcount(b));
  return n;
}

std::string Uint256::Hex() const {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  const std::size_t first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

}  // namespace vlt::chaincfg
