// Putting a wallet under a passphrase and changing it: the `Wallet` methods
// Encrypt and ChangePassphrase, and the sealing of one key they share.

#include <fmt/format.h>

#include <vector>

#include "base/secrets.h"
#include "base/text.h"
#include "wallet/encryption.h"
#include "wallet/key_opener.h"
#include "wallet/wallet_file.h"

namespace vlt::wallet {
namespace {

// The parts of a key record that are not secret, for re-sealing.
Key publicPart(const Key& k) {
  Key out;
  out.Label = k.Label;
  out.Address = k.Address;
  out.PubKeyHex = k.PubKeyHex;
  out.CreatedAt = k.CreatedAt;
  return out;
}

// A copy of the wallet with `encryption` and an empty key list (if the
// wallet had a list), to which the re-sealed keys are appended.
Wallet withEncryption(const Wallet& w, Encryption encryption) {
  Wallet out;
  out.Version = w.Version;
  out.Network = w.Network;
  out.CreatedAt = w.CreatedAt;
  out.Encryption = std::move(encryption);
  if (w.Keys) out.Keys.emplace();
  return out;
}

}  // namespace

Status Wallet::encryptKey(Key& key, std::span<const std::uint8_t> privKey, KeyOpener& opener) const {
  Result<const SecretBytes*> walletKey = opener.WalletKey();
  if (!walletKey) return Fail(walletKey.error());
  Result<SealedSecret> sealed = encryptSecret((*walletKey)->span(), privKey);
  if (!sealed) return Fail(sealed.error());
  key.EncryptedPrivKeyHex = std::move(sealed->SealedHex);
  key.NonceHex = std::move(sealed->NonceHex);
  SecureWipe(key.PrivKeyHex);
  key.PrivKeyHex.clear();
  return Ok();
}

// Both operations build the new record aside and take it over only when
// every key was sealed, so a failure leaves the wallet as it was. The wallet
// key is derived once for the whole wallet (and once more for the old
// passphrase in ChangePassphrase), not once per key.
Status Wallet::Encrypt(std::string_view passphrase) {
  if (IsEncrypted()) return Fail("wallet is already encrypted");
  Result<wallet::Encryption> encryption = newEncryption(passphrase);
  if (!encryption) return Fail(encryption.error());

  Wallet next = withEncryption(*this, std::move(*encryption));
  KeyOpener opener(next, passphrase);
  for (const Key& k : KeyList()) {
    Result<std::vector<std::uint8_t>> decoded = HexDecode(k.PrivKeyHex);
    if (!decoded) {
      return Fail(Error::Wrap(fmt::format("wallet key {}", Quote(k.Label)), decoded.error()));
    }
    SecretBytes privKey(std::move(*decoded));
    Key sealed = publicPart(k);
    if (Status st = next.encryptKey(sealed, privKey.span(), opener); !st) return st;
    next.Keys->push_back(std::move(sealed));
  }
  if (Keys) {
    for (Key& k : *Keys) SecureWipe(k.PrivKeyHex);
  }
  *this = std::move(next);
  return Ok();
}

Status Wallet::ChangePassphrase(std::string_view oldPassphrase, std::string_view newPassphrase) {
  if (!IsEncrypted()) return Fail("wallet is not encrypted");
  if (Status st = checkNewPassphrase(newPassphrase); !st) return st;

  std::vector<SecretBytes> privKeys;
  {
    KeyOpener old(*this, oldPassphrase);
    for (const Key& k : KeyList()) {
      Result<SecretBytes> privKey = old.PrivateKeyBytes(k);
      if (!privKey) return Fail(privKey.error());
      privKeys.push_back(std::move(*privKey));
    }
  }

  Result<wallet::Encryption> encryption = newEncryption(newPassphrase);
  if (!encryption) return Fail(encryption.error());
  Wallet next = withEncryption(*this, std::move(*encryption));
  KeyOpener opener(next, newPassphrase);
  for (std::size_t i = 0; i < privKeys.size(); ++i) {
    Key sealed = publicPart((*Keys)[i]);
    if (Status st = next.encryptKey(sealed, privKeys[i].span(), opener); !st) return st;
    next.Keys->push_back(std::move(sealed));
  }
  *this = std::move(next);
  return Ok();
}

}  // namespace vlt::wallet
