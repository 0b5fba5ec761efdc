/*
 * Converts hashes to and from raw bytes and hex text; parsing text checks the digit count,
 * decodes, and hands the result to the byte constructor, which checks the length again.
 */
#include "wire/hash.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace vlt::wire {

std::string Hash::String() const { return HexEncode(bytes); }

bool Hash::IsZero() const {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

Result<Hash> NewHashFromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kHashSize) {
    return Fail(fmt::format("hash length is {}, want {}", bytes.size(), kHashSize));
  }
  Hash h;
  std::copy(bytes.begin(), bytes.end(), h.bytes.begin());
  return h;
}

Result<Hash> NewHashFromStr(std::string_view hex) {
  // Tested before decoding, so a text of the wrong length gets this error even if it also holds
  // non-hex characters.
  if (hex.size() != 2 * kHashSize) {
    return Fail(fmt::format("hash hex length is {}, want {}", hex.size(), 2 * kHashSize));
  }
  Result<std::vector<std::uint8_t>> bytes = HexDecode(hex);
  if (!bytes) return Fail(fmt::format("invalid hash hex {}", Quote(hex)));
  return NewHashFromBytes(*bytes);
}

}  // namespace vlt::wire
