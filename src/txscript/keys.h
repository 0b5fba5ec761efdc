// secp256k1 keys and ECDSA over libsecp256k1.
//
// One library context serves the whole process. It is created and
// randomised (blinding against side channels) on first use under
// thread-safe static initialisation and only read afterwards, so every
// function here may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "wire/hash.h"

namespace vlt::txscript {

inline constexpr std::size_t kPrivateKeySize = 32;
inline constexpr std::size_t kCompressedPubKeySize = 33;
using PrivateKey = std::array<std::uint8_t, kPrivateKeySize>;
using CompressedPubKey = std::array<std::uint8_t, kCompressedPubKeySize>;

// The 32 big-endian bytes read as a number and reduced modulo the curve
// order n. Since 2^256 < 2n, at most one subtraction is needed. The result
// may be zero, which is not a valid private key.
PrivateKey ReducePrivateKey(std::span<const std::uint8_t, kPrivateKeySize> bytes);

// True for 32 bytes encoding a scalar in [1, n-1].
bool IsValidPrivateKey(std::span<const std::uint8_t> privKey);

// The 33-byte compressed SEC public key of a private key. Fails with
// "private key must be 32 bytes" or "private key is not a valid secp256k1
// scalar" (zero or not below the curve order).
[[nodiscard]] Result<CompressedPubKey> PubKeyFromPrivKey(std::span<const std::uint8_t> privKey);

// ECDSA signature of a 32-byte digest in DER form: RFC 6979 nonce (no extra
// data), S in the lower half of the order. Deterministic. Fails only for an
// invalid private key (messages as above).
[[nodiscard]] Result<std::vector<std::uint8_t>> SignDigestDER(const wire::Hash& digest,
                                                              std::span<const std::uint8_t> privKey);

// Checks a DER signature (without hash-type byte) over a digest. Fails with
// "malformed public key", "malformed DER signature" (including any
// non-canonical encoding or trailing bytes), "signature has high S value"
// or "signature verification failed".
[[nodiscard]] Status VerifySignature(const wire::Hash& digest, std::span<const std::uint8_t> derSig,
                                     std::span<const std::uint8_t> pubKey);

}  // namespace vlt::txscript
