// Wallet encryption: sealing private keys under a passphrase.
//
// Only private keys are sealed; labels, addresses, public keys and times
// stay readable. The passphrase becomes a 32-byte wallet key through
// Argon2id (RFC 9106, version 1.3; the passphrase's UTF-8 bytes, the stored
// salt, passes, memory and lanes, no secret and no associated data). Each
// private key is sealed separately with AES-256-GCM under that key with a
// 12-byte nonce of its own and no additional data; the sealed form is the
// ciphertext followed by the 16-byte tag. The derivation parameters live in
// the wallet's Encryption record; the passphrase and the wallet key never
// reach the file.
//
// Encryption::deriveKey (defined in encryption.cpp) and the Wallet methods
// Encrypt and ChangePassphrase (defined in passphrase.cpp) are declared
// with their records in wallet_file.h. Functions here are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "wallet/secret_bytes.h"
#include "wallet/wallet_file.h"

namespace vlt::wallet {

inline constexpr std::string_view kKDFArgon2id = "argon2id";
inline constexpr std::string_view kCipherAES256GCM = "aes-256-gcm";
// Parameters of a new Encryption record.
inline constexpr std::uint32_t kDefaultKDFTime = 3;
inline constexpr std::uint32_t kDefaultKDFMemoryKiB = 65536;  // 64 MiB
inline constexpr std::uint8_t kDefaultKDFThreads = 4;
inline constexpr std::uint32_t kWalletKeyLen = 32;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
// Counted in Unicode code points.
inline constexpr std::size_t kMinPassphraseLength = 8;

// Stored parameters outside these bounds are refused before deriving, so a
// hostile or damaged wallet file (one handed to restore, say) can neither
// make Argon2id fail inside the library nor hold a program, and the wallet
// lock with it, at full load for hours:
//
//   salt      at least 8 bytes (Argon2id's own minimum)
//   passes    1 to 64
//   lanes     1 to 16; each lane runs on a thread of its own
//   memory    8 KiB per lane (Argon2id's own minimum) to 1 GiB
//   passes x memory   at most 4 GiB, the total memory the derivation
//                     walks through: about 21 times the default
//                     (3 x 64 MiB), a few seconds on a desktop machine
//
// Lanes share the memory rather than add to it, so the work bound is the
// product of passes and memory; lanes have their own bound as threads.
// The defaults above, the only parameters this program writes, lie well
// inside every bound.
inline constexpr std::size_t kMinSaltSize = 8;
inline constexpr std::uint32_t kMaxKDFTime = 64;
inline constexpr std::uint32_t kMaxKDFThreads = 16;
inline constexpr std::uint32_t kMaxKDFMemoryKiB = 1024u * 1024;  // 1 GiB
inline constexpr std::uint64_t kMaxKDFWorkKiB = std::uint64_t{4} * 1024 * 1024;  // passes x KiB
static_assert(std::uint64_t{kDefaultKDFTime} * kDefaultKDFMemoryKiB * 16 <= kMaxKDFWorkKiB,
              "the default derivation stays far inside the work bound");
static_assert(kDefaultKDFThreads <= kMaxKDFThreads && kDefaultKDFMemoryKiB <= kMaxKDFMemoryKiB);

// The rule for the passphrase of a new Encryption record: "passphrase must
// be at least %d characters" unless it has at least kMinPassphraseLength
// code points, then "passphrase must not begin or end with white space"
// when TrimSpace would change it. Opening a key checks neither.
[[nodiscard]] Status checkNewPassphrase(std::string_view passphrase);

// A fresh record with the default parameters and a new random salt, for a
// passphrase that passes checkNewPassphrase.
[[nodiscard]] Result<Encryption> newEncryption(std::string_view passphrase);

// Argon2id version 1.3 with as many threads as lanes. The caller has
// checked the parameters; libargon2's own refusals come back as errors.
[[nodiscard]] Result<SecretBytes> Argon2idKey(std::string_view passphrase,
                                              std::span<const std::uint8_t> salt,
                                              std::uint32_t time, std::uint32_t memoryKiB,
                                              std::uint32_t lanes, std::uint32_t keyLen);

struct SealedSecret {
  std::string SealedHex;  // ciphertext || 16-byte tag, lower-case hex
  std::string NonceHex;   // 12 bytes, lower-case hex
};

// AES-256-GCM of `plain` under the 32-byte `key` with a fresh random nonce.
[[nodiscard]] Result<SealedSecret> encryptSecret(std::span<const std::uint8_t> key,
                                                 std::span<const std::uint8_t> plain);

// Opens a sealed secret. Fails with "encrypted secret: %w" or "encrypted
// nonce: %w" for bad hex, "encrypted nonce length is %d, want %d" for a
// nonce that is not 12 bytes, and "invalid passphrase or corrupted wallet
// secret" when the seal does not open.
[[nodiscard]] Result<SecretBytes> decryptSecret(std::span<const std::uint8_t> key,
                                                std::string_view sealedHex,
                                                std::string_view nonceHex);

}  // namespace vlt::wallet
