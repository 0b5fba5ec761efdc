// Hash160: RIPEMD-160 of SHA-256, the 20-byte hash that addresses name.
// Pure and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vlt::address {

inline constexpr std::size_t kHash160Size = 20;
using Hash160Bytes = std::array<std::uint8_t, kHash160Size>;

// Both digests come from OpenSSL; a failure there means the library itself
// is broken or missing the algorithm, which aborts the program.
Hash160Bytes Hash160(std::span<const std::uint8_t> data);

// First 4 bytes of SHA-256(SHA-256(data)): the Base58Check checksum.
std::array<std::uint8_t, 4> Checksum(std::span<const std::uint8_t> data);

}  // namespace vlt::address
