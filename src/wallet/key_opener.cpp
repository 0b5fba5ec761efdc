/*
 * Both readers end in PrivateKeyBytes, which looks at the wallet's state on each call: sealed keys
 * go through WalletKey and decryptSecret, plain ones through the hex decoder. The outcome of the
 * derivation, good or failed, stays in derived_ between calls, so the methods may be called in any
 * order.
 */
#include "wallet/key_opener.h"

#include <fmt/format.h>

#include "base/secrets.h"
#include "base/text.h"
#include "wallet/encryption.h"

namespace vlt::wallet {

KeyOpener::KeyOpener(const Wallet& wallet, std::string_view passphrase)
    : wallet_(wallet), passphrase_(passphrase) {}

KeyOpener::~KeyOpener() { SecureWipe(passphrase_); }

Result<const SecretBytes*> KeyOpener::WalletKey() {
  if (!wallet_.Encryption) return Fail("wallet is not encrypted");
  // The optional says whether derivation was tried and the Result inside it whether it worked,
  // hence the double dereference below. The returned pointer aims into this member.
  if (!derived_) derived_ = wallet_.Encryption->deriveKey(passphrase_);
  if (!*derived_) return Fail(derived_->error());
  return &**derived_;
}

Result<SecretBytes> KeyOpener::PrivateKeyBytes(const Key& key) {
  if (wallet_.IsEncrypted()) {
    Result<const SecretBytes*> walletKey = WalletKey();
    if (!walletKey) return Fail(walletKey.error());
    if (key.EncryptedPrivKeyHex.empty() || key.NonceHex.empty()) {
      return Fail(fmt::format("wallet key {} is missing encrypted private key data", Quote(key.Label)));
    }
    return decryptSecret((*walletKey)->span(), key.EncryptedPrivKeyHex, key.NonceHex);
  }
  if (key.PrivKeyHex.empty()) return Fail(fmt::format("wallet key {} has no private key", Quote(key.Label)));
  Result<std::vector<std::uint8_t>> decoded = HexDecode(key.PrivKeyHex);
  if (!decoded) return Fail(decoded.error());
  return SecretBytes(std::move(*decoded));
}

Result<std::string> KeyOpener::PrivateKeyHex(const Key& key) {
  Result<SecretBytes> bytes = PrivateKeyBytes(key);
  if (!bytes) return Fail(bytes.error());
  return HexEncode(bytes->span());
}

}  // namespace vlt::wallet
