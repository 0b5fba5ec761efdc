// The wallet store: the records of "wallet.json" and the file as a whole.
//
// One JSON file per network holds everything the wallet owns: the network
// it belongs to, its creation time, the optional encryption parameters and
// the keys. Each operation loads the file, changes the record in memory and
// saves it once; nothing keeps the file open in between.
//
// The operations on keys and on the passphrase are methods of `Wallet`,
// declared here with the record and defined in files named for their
// concern: keys.cpp (adding, importing and reading keys; creating a wallet
// is keys.h), passphrase.cpp (encrypting, changing the passphrase) and
// encryption.cpp (deriving the wallet key; the cipher is encryption.h).
// Several keys are read through a KeyOpener (key_opener.h).
//
// Invariants the operations keep: a key holds either PrivKeyHex (wallet
// without Encryption) or both EncryptedPrivKeyHex and NonceHex (wallet with
// Encryption), never both kinds; no two keys share an Address; every Address
// belongs to the wallet's Network. Loading validates none of this.
//
// Every writer that changes an existing file, or creates one, holds the
// wallet's lock (LockWallet) from before it loads until after it saved, so
// two programs adding keys at once never drop each other's keys. Readers
// take no lock: a save replaces the file in one step.
//
// Records are plain values owned by one operation; not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/timeutil.h"
#include "chaincfg/params.h"
#include "wallet/secret_bytes.h"

namespace vlt::wallet {

class KeyOpener;

// The "encryption" object: how the wallet key is derived from the
// passphrase and which cipher seals the private keys.
struct Encryption {
  std::string KDF;         // "kdf": "argon2id"
  std::string Cipher;      // "cipher": "aes-256-gcm"
  std::string SaltHex;     // "salt_hex": 16 random bytes when made here
  std::uint32_t Time = 0;  // "time": Argon2id passes
  std::uint32_t MemoryKiB = 0;  // "memory_kib"
  std::uint8_t Threads = 0;     // "threads": Argon2id lanes
  std::uint32_t KeyLen = 0;     // "key_len": 32, the only value accepted

  // Checks the record and derives the wallet key from the passphrase with
  // Argon2id. Fails, in this order, with "passphrase is required", "unsupported
  // wallet KDF %q", "unsupported wallet cipher %q", "wallet salt: %w",
  // "unsupported wallet key length %d", then with an error naming a stored
  // parameter Argon2id cannot run with. A wrong passphrase is not detected
  // here; it shows only when a sealed key fails to open. Costs one full
  // derivation (64 MiB and three passes with the default parameters).
  [[nodiscard]] Result<SecretBytes> deriveKey(std::string_view passphrase) const;

  bool operator==(const Encryption&) const = default;
};

// One record of the "keys" list.
struct Key {
  std::string Label;
  std::string Address;    // pay-to-pubkey-hash address on the wallet's network
  std::string PubKeyHex;  // 33-byte compressed public key
  std::string PrivKeyHex;           // unencrypted wallets only
  std::string EncryptedPrivKeyHex;  // encrypted wallets: ciphertext || tag
  std::string NonceHex;             // encrypted wallets: 12-byte GCM nonce
  Timestamp CreatedAt;

  bool operator==(const Key&) const = default;
};

struct Wallet {
  std::int64_t Version = 0;
  std::string Network;
  Timestamp CreatedAt;
  // Present exactly when the wallet is encrypted.
  std::optional<wallet::Encryption> Encryption;
  // In the order the keys were added; the first is the default change
  // address. Never filled (nullopt) is written as null.
  std::optional<std::vector<wallet::Key>> Keys;

  bool IsEncrypted() const { return Encryption.has_value(); }
  // The keys, empty when the list was never filled.
  std::span<const wallet::Key> KeyList() const {
    return Keys ? std::span<const wallet::Key>(*Keys) : std::span<const wallet::Key>();
  }

  // --- Keys (keys.cpp). None of these saves the file; on any error the
  // record is unchanged.

  // Adds one newly made key. An empty label becomes "key-%d" with the number
  // of keys plus one. In an encrypted wallet the key is sealed under the
  // passphrase, which must open the keys already sealed there.
  [[nodiscard]] Status AddKeyWithPassphrase(const chaincfg::Params& params, std::string_view label,
                                            std::string_view passphrase);
  [[nodiscard]] Status AddKey(const chaincfg::Params& params, std::string_view label);
  // Adds the private key given as 64 hex digits (either case) and returns a
  // copy of the new record. Values of the curve order or above are reduced.
  [[nodiscard]] Result<wallet::Key> ImportPrivateKey(const chaincfg::Params& params,
                                                     std::string_view label,
                                                     std::string_view privKeyHex,
                                                     std::string_view passphrase);
  // The private key of one stored key: opened under the passphrase in an
  // encrypted wallet, decoded from PrivKeyHex otherwise. Each call on an
  // encrypted wallet runs one derivation; use a KeyOpener for several keys.
  [[nodiscard]] Result<SecretBytes> PrivateKeyBytes(const wallet::Key& key,
                                                    std::string_view passphrase) const;
  // The same as lower-case hex. The caller owns the secret text and should
  // wipe it (vlt::SecureWipe, base/secrets.h) when done.
  [[nodiscard]] Result<std::string> PrivateKeyHex(const wallet::Key& key,
                                                  std::string_view passphrase) const;

  // --- Passphrase (passphrase.cpp). None of these saves the file; on
  // any error the record is unchanged.

  // Seals every key under a new passphrase of at least 8 characters without
  // white space at either end (checkNewPassphrase).
  [[nodiscard]] Status Encrypt(std::string_view passphrase);
  // Opens every key with the old passphrase and seals it again under the new
  // one, with a new salt and new nonces. The new passphrase is checked
  // (checkNewPassphrase) before the old one is tried.
  [[nodiscard]] Status ChangePassphrase(std::string_view oldPassphrase,
                                        std::string_view newPassphrase);

  bool operator==(const Wallet&) const = default;

 private:
  friend class KeyOpener;

  // "wallet network %q does not match params %q" unless the wallet's network
  // is empty or the parameter set's.
  [[nodiscard]] Status checkNetwork(const chaincfg::Params& params) const;
  // The step shared by AddKeyWithPassphrase and ImportPrivateKey.
  [[nodiscard]] Status addPrivateKey(const chaincfg::Params& params, std::string_view label,
                                     std::span<const std::uint8_t> privKey, KeyOpener& opener);
  // Seals `privKey` into `key` under the opener's wallet key, with a fresh
  // nonce, and clears PrivKeyHex.
  [[nodiscard]] Status encryptKey(wallet::Key& key, std::span<const std::uint8_t> privKey,
                                  KeyOpener& opener) const;
};

// The user's home directory joined with ".vltwallet", or the relative path
// ".vltwallet" when no home directory can be found.
std::string DefaultDir();

// Reads and decodes the wallet file. Members the file lacks keep their zero
// values, unknown members are ignored, nothing is validated. A missing file
// fails with the platform's message naming the path ("open PATH: no such
// file or directory", identity ErrNotExist); malformed JSON or a member of
// the wrong type fails with the decoder's message.
[[nodiscard]] Result<Wallet> Load(const std::string& path);

// Writes the record over the file as one step (temporary file, flush,
// rename): an interrupted save leaves the old file or the new one, never a
// mix. Missing folders are created with mode 0700, the file gets 0600.
// Takes no lock: a caller that loaded the record first holds LockWallet
// around both, or uses Update.
[[nodiscard]] Status Save(const std::string& path, const Wallet& wallet);

// How long a writer waits for another program to finish with the wallet.
inline constexpr std::chrono::milliseconds kWalletLockWait = std::chrono::seconds(30);

// The exclusive right to rewrite the wallet file at `path`, across
// processes: a lock on "PATH.lock" beside it (LockForRewrite, base/files.h),
// held until the returned object is dropped. Once it is held, the
// temporary files that interrupted saves left beside the wallet (which may
// hold clear private keys) are removed. Fails with "another program is
// using the wallet PATH; gave up after 30 s" (identity ErrLockBusy) after
// `wait`. The wallet's folder must exist.
[[nodiscard]] Result<FileLock> LockWallet(const std::string& path, std::chrono::milliseconds wait = kWalletLockWait);

// Load, `change` and Save as one step under LockWallet, saving only when
// `change` succeeds; returns the record as saved. A missing wallet (or
// folder) fails as Load does; errors of `change` pass through unchanged,
// and on any error the file is as it was.
[[nodiscard]] Result<Wallet> Update(const std::string& path, const std::function<Status(Wallet&)>& change,
                                    std::chrono::milliseconds wait = kWalletLockWait);

// The exact text Save writes: two-blank indentation, keys in record order,
// one final line feed.
std::string EncodeWallet(const Wallet& wallet);
// Decodes a wallet from JSON text (the first value of `text`).
[[nodiscard]] Result<Wallet> DecodeWallet(std::string_view text);

}  // namespace vlt::wallet
