// The chain's 32-byte hash value and its text form.
//
// Every hash of the chain (transaction ids, block hashes, merkle nodes,
// signature digests) is a `Hash`. Its text is the 64 lower-case hex digits of
// the bytes in stored order, first byte first; it is never byte-reversed, so
// a hash text from a node decodes back to the same bytes.
//
// Plain value type; all functions are pure and thread-safe.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vlt::wire {

inline constexpr std::size_t kHashSize = 32;

struct Hash {
  std::array<std::uint8_t, kHashSize> bytes{};

  // 64 lower-case hex digits in stored order.
  std::string String() const;
  bool IsZero() const;

  auto operator<=>(const Hash&) const = default;
};

// Fails with "hash length is %d, want %d" unless exactly 32 bytes are given.
[[nodiscard]] Result<Hash> NewHashFromBytes(std::span<const std::uint8_t> bytes);

// Parses the text form (hex of either case, stored order). Fails with
// "hash hex length is %d, want 64" or "invalid hash hex %q".
[[nodiscard]] Result<Hash> NewHashFromStr(std::string_view hex);

}  // namespace vlt::wire

// Lets `Hash` key unordered containers (UTXO sets, block indexes).
template <>
struct std::hash<vlt::wire::Hash> {
  std::size_t operator()(const vlt::wire::Hash& h) const noexcept {
    // The bytes are already uniformly distributed; any 8 of them will do.
    std::size_t v;
    std::memcpy(&v, h.bytes.data(), sizeof v);
    return v;
  }
};
