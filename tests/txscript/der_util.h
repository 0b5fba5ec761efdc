// DER signature surgery for tests: split into R and S, rebuild, and
// negate S modulo the curve order to make the high-S twin of a signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vlt::txscript::test {

// The group order n, big-endian.
inline constexpr std::array<std::uint8_t, 32> kOrder = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe,
    0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48, 0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};
// floor(n / 2).
inline constexpr std::array<std::uint8_t, 32> kHalfOrder = {
    0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x5d, 0x57, 0x6e, 0x73, 0x57, 0xa4, 0x50, 0x1d, 0xdf, 0xe9, 0x2f, 0x46, 0x68, 0x1b, 0x20, 0xa0};

using Scalar = std::array<std::uint8_t, 32>;

struct Der {
  Scalar r{}, s{};
};

// Parses 30 L 02 rl R 02 sl S (short lengths only, as secp256k1 signatures are).
inline std::optional<Der> SplitDer(const std::vector<std::uint8_t>& der) {
  if (der.size() < 8 || der[0] != 0x30 || der[1] != der.size() - 2 || der[2] != 0x02) return std::nullopt;
  const std::size_t rl = der[3];
  if (4 + rl + 2 > der.size() || der[4 + rl] != 0x02) return std::nullopt;
  const std::size_t sl = der[5 + rl];
  if (6 + rl + sl != der.size()) return std::nullopt;
  auto take = [&](std::size_t at, std::size_t len, Scalar& out) {
    while (len > 32 && der[at] == 0) ++at, --len;  // sign padding
    if (len > 32) return false;
    std::copy(der.begin() + static_cast<long>(at), der.begin() + static_cast<long>(at + len), out.end() - static_cast<long>(len));
    return true;
  };
  Der d;
  if (!take(4, rl, d.r) || !take(6 + rl, sl, d.s)) return std::nullopt;
  return d;
}

inline std::vector<std::uint8_t> IntegerDer(const Scalar& v) {
  std::size_t i = 0;
  while (i < 31 && v[i] == 0) ++i;
  std::vector<std::uint8_t> out;
  if (v[i] & 0x80) out.push_back(0);
  out.insert(out.end(), v.begin() + static_cast<long>(i), v.end());
  return out;
}

inline std::vector<std::uint8_t> JoinDer(const Der& d) {
  const auto r = IntegerDer(d.r), s = IntegerDer(d.s);
  std::vector<std::uint8_t> out = {0x30, static_cast<std::uint8_t>(4 + r.size() + s.size()), 0x02,
                                   static_cast<std::uint8_t>(r.size())};
  out.insert(out.end(), r.begin(), r.end());
  out.push_back(0x02);
  out.push_back(static_cast<std::uint8_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// n - v for 0 < v < n.
inline Scalar NegateModOrder(const Scalar& v) {
  Scalar out{};
  int borrow = 0;
  for (std::size_t i = 32; i-- > 0;) {
    int d = int{kOrder[i]} - int{v[i]} - borrow;
    borrow = d < 0;
    out[i] = static_cast<std::uint8_t>(d + 256 * borrow);
  }
  return out;
}

}  // namespace vlt::txscript::test
