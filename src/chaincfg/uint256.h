// A fixed-width unsigned 256-bit integer, enough for proof-of-work limits.
// Plain value type; thread-safe.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace vlt::chaincfg {

struct Uint256 {
  // Big-endian, so comparing the arrays compares the numbers.
  std::array<std::uint8_t, 32> bytes{};

  // 2^shift - 1; shift must be at most 256.
  static Uint256 PowerOfTwoMinusOne(unsigned shift);

  // Position of the highest one-bit plus one (0 for zero).
  unsigned BitLen() const;
  unsigned PopCount() const;
  // Minimal lower-case hex, "0" for zero.
  std::string Hex() const;

  auto operator<=>(const Uint256&) const = default;
};

}  // namespace vlt::chaincfg
