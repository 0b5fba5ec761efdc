/*
 * Turns a passphrase into a wallet key and seals or opens single secrets under that key.
 * newEncryption puts the parameters and a salt into a record; deriveKey reads such a record back,
 * checks it and runs Argon2idKey. The key then goes to encryptSecret or decryptSecret, which share
 * one stored layout: hex of the ciphertext with its tag behind it, and the nonce as separate hex.
 * No state is kept between calls, and a wrong passphrase shows only when decryptSecret checks a
 * tag.
 */
#include "wallet/encryption.h"

#include <argon2.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "wallet/secure_random.h"

namespace vlt::wallet {
namespace {

// Argon2 works on 1 KiB blocks and needs at least 8 of them per lane.
constexpr std::uint32_t kMinKDFMemoryKiBPerLane = 8;

// Refuses stored parameters that Argon2id cannot run with, or that would
// exhaust the machine, before any memory is allocated (bounds in
// encryption.h).
Status checkKDFParameters(const Encryption& e, std::size_t saltSize) {
  if (saltSize < kMinSaltSize) {
    return Fail(fmt::format("wallet salt is {} bytes, want at least {}", saltSize, kMinSaltSize));
  }
  if (e.Time == 0) return Fail("wallet kdf time must be at least 1");
  if (e.Time > kMaxKDFTime) {
    return Fail(fmt::format("wallet kdf time {} is above the limit of {}", e.Time, kMaxKDFTime));
  }
  // Zero lanes must be refused before the memory minimum below, which is a multiple of the lanes
  // and would come out as zero.
  if (e.Threads == 0) return Fail("wallet kdf threads must be at least 1");
  if (e.Threads > kMaxKDFThreads) {
    return Fail(fmt::format("wallet kdf threads {} is above the limit of {}", e.Threads, kMaxKDFThreads));
  }
  // With 4 lanes the minimum is 8 x 4 = 32 KiB, with 16 lanes 128 KiB.
  const std::uint64_t minMemory = std::uint64_t{kMinKDFMemoryKiBPerLane} * e.Threads;
  if (e.MemoryKiB < minMemory) {
    return Fail(fmt::format("wallet kdf memory_kib {} is below {} (8 KiB per thread)", e.MemoryKiB,
                            minMemory));
  }
  if (e.MemoryKiB > kMaxKDFMemoryKiB) {
    return Fail(fmt::format("wallet kdf memory_kib {} is above the limit of {}", e.MemoryKiB,
                            kMaxKDFMemoryKiB));
  }
  // Passes and memory can each be within bounds and still be too much together: at 1048576 KiB, 4
  // passes give 4194304 and are accepted, while 5 give 5242880 and are refused.
  const std::uint64_t work = std::uint64_t{e.Time} * e.MemoryKiB;
  if (work > kMaxKDFWorkKiB) {
    return Fail(fmt::format("wallet kdf time {} x memory_kib {} is above the limit of {}", e.Time, e.MemoryKiB,
                            kMaxKDFWorkKiB));
  }
  return Ok();
}

// Lets each early return below release the context; EVP_CIPHER_CTX_free also clears the key
// material held in it.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Every OpenSSL failure other than a seal that does not open is a fault of
// the library or the machine; it is reported with the cipher's name.
Error cipherFailure(std::string_view step) { return Error(fmt::format("aes-256-gcm: {} failed", step)); }

// A failed GCM tag check cannot tell a wrong key from altered data, so one message names both
// causes.
Error invalidSecret() { return Error("invalid passphrase or corrupted wallet secret"); }

}  // namespace

Status checkNewPassphrase(std::string_view passphrase) {
  // Counts code points, not bytes: four two-byte letters fill 8 bytes but are still too short.
  if (RuneCount(passphrase) < kMinPassphraseLength) {
    return Fail(fmt::format("passphrase must be at least {} characters", kMinPassphraseLength));
  }
  // The service's encrypt and passphrase change and the browser forms trim
  // what they are given, so a wallet sealed under blanks at either end could
  // never be opened or changed through them.
  if (TrimSpace(passphrase) != passphrase) return Fail("passphrase must not begin or end with white space");
  return Ok();
}

// The passphrase is only checked here. The record holds nothing derived from it, so the record
// alone cannot confirm a passphrase later.
Result<Encryption> newEncryption(std::string_view passphrase) {
  if (Status st = checkNewPassphrase(passphrase); !st) return Fail(st.error());
  std::uint8_t salt[kSaltSize];
  if (Status st = SecureRandom(salt); !st) return Fail(st.error());
  Encryption e;
  e.KDF = std::string(kKDFArgon2id);
  e.Cipher = std::string(kCipherAES256GCM);
  e.SaltHex = HexEncode(salt);
  e.Time = kDefaultKDFTime;
  e.MemoryKiB = kDefaultKDFMemoryKiB;
  e.Threads = kDefaultKDFThreads;
  e.KeyLen = kWalletKeyLen;
  return e;
}

Result<SecretBytes> Argon2idKey(std::string_view passphrase, std::span<const std::uint8_t> salt,
                                std::uint32_t time, std::uint32_t memoryKiB, std::uint32_t lanes,
                                std::uint32_t keyLen) {
  // libargon2 takes non-const buffers; hand it copies that are wiped after.
  SecretBytes pwd(std::span(reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size()));
  std::vector<std::uint8_t> saltCopy(salt.begin(), salt.end());
  SecretBytes out(keyLen);
  // Zeroing leaves the secret, the associated data and the allocator callbacks null, so the key
  // depends only on the inputs set below and libargon2 allocates its own working memory.
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = keyLen;
  ctx.pwd = pwd.data();
  ctx.pwdlen = static_cast<std::uint32_t>(pwd.size());
  ctx.salt = saltCopy.data();
  ctx.saltlen = static_cast<std::uint32_t>(saltCopy.size());
  ctx.t_cost = time;
  ctx.m_cost = memoryKiB;
  ctx.lanes = lanes;
  ctx.threads = lanes;  // one thread per lane, as the reference tool runs it
  // The version is mixed into the hash: with another one the same passphrase and salt would give a
  // different key, and secrets already sealed would no longer open.
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&ctx, Argon2_id);
  if (rc != ARGON2_OK) return Fail(fmt::format("argon2id: {}", AsciiLower(argon2_error_message(rc))));
  return out;
}

// Succeeds for a wrong passphrase too, returning a key that opens nothing. The cheap checks on the
// record all come before the costly derivation.
Result<SecretBytes> Encryption::deriveKey(std::string_view passphrase) const {
  if (passphrase.empty()) return Fail("passphrase is required");
  if (KDF != kKDFArgon2id) return Fail(fmt::format("unsupported wallet KDF {}", Quote(KDF)));
  if (Cipher != kCipherAES256GCM) return Fail(fmt::format("unsupported wallet cipher {}", Quote(Cipher)));
  Result<std::vector<std::uint8_t>> salt = HexDecode(SaltHex);
  if (!salt) return Fail(Error::Wrap("wallet salt", salt.error()));
  // Argon2id mixes the output length into the hash, and both cipher functions below accept only
  // 32-byte keys.
  if (KeyLen != kWalletKeyLen) return Fail(fmt::format("unsupported wallet key length {}", KeyLen));
  if (Status st = checkKDFParameters(*this, salt->size()); !st) return Fail(st.error());
  return Argon2idKey(passphrase, *salt, Time, MemoryKiB, Threads, KeyLen);
}

Result<SealedSecret> encryptSecret(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain) {
  if (key.size() != kWalletKeyLen) return Fail(fmt::format("aes-256-gcm: key length is {}, want 32", key.size()));
  std::uint8_t nonce[kNonceSize];
  if (Status st = SecureRandom(nonce); !st) return Fail(st.error());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Fail(cipherFailure("context allocation"));
  // The order matters: choose the cipher, set the nonce length, then load key and nonce. The null
  // cipher in the last call keeps the one already chosen.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1) {
    return Fail(cipherFailure("initialisation"));
  }
  // Ciphertext and tag, as stored: GCM adds no padding.
  SecretBytes sealed(plain.size() + kTagSize);
  int written = 0;
  // An empty secret skips the update and is stored as the tag alone.
  if (!plain.empty() &&
      EVP_EncryptUpdate(ctx.get(), sealed.data(), &written, plain.data(), static_cast<int>(plain.size())) != 1) {
    return Fail(cipherFailure("encryption"));
  }
  int tail = 0;
  // The tag exists only after the final step, so it is fetched last and written right behind the
  // ciphertext. A 32-byte secret gives 32 + 16 = 48 bytes, or 96 hex digits.
  if (EVP_EncryptFinal_ex(ctx.get(), sealed.data() + written, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          sealed.data() + plain.size()) != 1) {
    return Fail(cipherFailure("encryption"));
  }
  return SealedSecret{HexEncode(sealed.span()), HexEncode(nonce)};
}

Result<SecretBytes> decryptSecret(std::span<const std::uint8_t> key, std::string_view sealedHex,
                                  std::string_view nonceHex) {
  Result<std::vector<std::uint8_t>> sealed = HexDecode(sealedHex);
  if (!sealed) return Fail(Error::Wrap("encrypted secret", sealed.error()));
  Result<std::vector<std::uint8_t>> nonce = HexDecode(nonceHex);
  if (!nonce) return Fail(Error::Wrap("encrypted nonce", nonce.error()));
  if (nonce->size() != kNonceSize) {
    return Fail(fmt::format("encrypted nonce length is {}, want {}", nonce->size(), kNonceSize));
  }
  if (key.size() != kWalletKeyLen) return Fail(fmt::format("aes-256-gcm: key length is {}, want 32", key.size()));
  // Without this check the subtraction below would wrap around for input shorter than a tag.
  // Exactly 16 bytes is allowed and stands for an empty secret.
  if (sealed->size() < kTagSize) return Fail(invalidSecret());
  const std::size_t cipherLen = sealed->size() - kTagSize;

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Fail(cipherFailure("context allocation"));
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce->data()) != 1) {
    return Fail(cipherFailure("initialisation"));
  }
  // Filled before the tag has been checked, so its contents must not leave this function until the
  // final step succeeds.
  SecretBytes plain(cipherLen);
  int written = 0;
  if (cipherLen > 0 && EVP_DecryptUpdate(ctx.get(), plain.data(), &written, sealed->data(),
                                         static_cast<int>(cipherLen)) != 1) {
    return Fail(cipherFailure("decryption"));
  }
  // The expected tag has to be set before the final step, which compares it with the computed one.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          sealed->data() + cipherLen) != 1) {
    return Fail(cipherFailure("decryption"));
  }
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &tail) != 1) return Fail(invalidSecret());
  return plain;
}

}  // namespace vlt::wallet
