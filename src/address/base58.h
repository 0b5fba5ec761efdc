// Base58 and Base58Check, the text form of addresses.
//
// Alphabet "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
// (0, O, I and l are not used). Leading zero bytes become leading "1"
// characters and back, so they survive a round trip. Base58Check text is
// Base58 of version (1 byte) || payload || first 4 bytes of
// SHA-256(SHA-256(version || payload)).
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vlt::address {

std::string EncodeBase58(std::span<const std::uint8_t> bytes);
// Fails with "invalid base58 character %q" (the character, UTF-8 decoded,
// as a single-quoted literal).
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeBase58(std::string_view text);

std::string EncodeBase58Check(std::uint8_t version, std::span<const std::uint8_t> payload);

struct Base58CheckData {
  std::uint8_t Version = 0;
  std::vector<std::uint8_t> Payload;  // may be empty
};

// Base58 errors pass through; fewer than 5 decoded bytes fail with
// "base58check payload too short", a wrong checksum with
// "base58check checksum mismatch".
[[nodiscard]] Result<Base58CheckData> DecodeBase58Check(std::string_view text);

}  // namespace vlt::address
