// Addresses: pay-to-pubkey-hash and pay-to-script-hash Base58Check texts of
// a network's version byte and a 20-byte Hash160, and public-key checks.
//
// Pure functions of their arguments; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "address/hash160.h"
#include "base/error.h"
#include "chaincfg/params.h"

namespace vlt::address {

inline constexpr std::size_t kCompressedPubKeySize = 33;
inline constexpr std::size_t kUncompressedPubKeySize = 65;

// Requires exactly 20 bytes ("pubkey hash length is %d, want %d");
// encodes with PubKeyHashAddrID.
[[nodiscard]] Result<std::string> PubKeyHashAddress(const chaincfg::Params& params,
                                                    std::span<const std::uint8_t> pubKeyHash);
// Requires exactly 20 bytes ("script hash length is %d, want %d");
// encodes with ScriptHashAddrID.
[[nodiscard]] Result<std::string> ScriptHashAddress(const chaincfg::Params& params,
                                                    std::span<const std::uint8_t> scriptHash);

// Accepts 33 bytes starting 0x02 or 0x03 and 65 bytes starting 0x04, by
// length and first byte only (the point is not checked against the curve).
// Otherwise "public key must be compressed secp256k1-like 33 bytes or
// uncompressed 65 bytes".
[[nodiscard]] Status validatePubKey(std::span<const std::uint8_t> pubKey);

struct PubKeyAddress {
  std::string Address;
  Hash160Bytes PubKeyHash{};
  std::vector<std::uint8_t> PkScript;  // 25-byte pay-to-pubkey-hash script
};

// Validates the key, hashes it exactly as given (compressed or not) and
// returns its pay-to-pubkey-hash address, hash and output script.
[[nodiscard]] Result<PubKeyAddress> AddressFromPubKey(const chaincfg::Params& params,
                                                      std::span<const std::uint8_t> pubKey);

}  // namespace vlt::address
