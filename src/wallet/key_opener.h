// Reading private keys back: `KeyOpener` opens the keys of one wallet under
// one passphrase, deriving the wallet key from the passphrase only once.
// Every operation that reads more than one private key (signing a payment,
// importing a key, changing the passphrase) goes through one opener.
//
// Not thread-safe: an opener belongs to one operation, like the wallet
// record it borrows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "wallet/secret_bytes.h"
#include "wallet/wallet_file.h"

namespace vlt::wallet {

// Opens the private keys of one wallet under one passphrase. The wallet key
// is derived from the passphrase on first need and reused for every key
// after that (the same salt and parameters always give the same key), so
// reading k keys costs one derivation instead of k. A failed derivation is
// remembered too and reported for every key, as a fresh one would be.
//
// The opener borrows the wallet: the wallet must outlive it and its
// Encryption record must not be replaced while the opener is used. The
// passphrase copy and the derived key are wiped on destruction.
class KeyOpener {
 public:
  KeyOpener(const Wallet& wallet, std::string_view passphrase);
  ~KeyOpener();
  KeyOpener(const KeyOpener&) = delete;
  KeyOpener& operator=(const KeyOpener&) = delete;

  // The private key of `key`, with the messages of Wallet::PrivateKeyBytes:
  // in an encrypted wallet the derivation's errors, then "wallet key %q is
  // missing encrypted private key data", then the opening errors ("invalid
  // passphrase or corrupted wallet secret" for a wrong passphrase); in an
  // unencrypted wallet "wallet key %q has no private key" or the hex
  // decoder's error.
  [[nodiscard]] Result<SecretBytes> PrivateKeyBytes(const Key& key);
  // The same as lower-case hex; the caller should wipe the text when done.
  [[nodiscard]] Result<std::string> PrivateKeyHex(const Key& key);

  // The key derived from the passphrase and the wallet's Encryption record
  // ("wallet is not encrypted" without one). Valid while the opener lives.
  [[nodiscard]] Result<const SecretBytes*> WalletKey();

 private:
  const Wallet& wallet_;
  std::string passphrase_;
  std::optional<Result<SecretBytes>> derived_;
};

}  // namespace vlt::wallet
