// Wallet creation and the key operations of `Wallet`: making, importing and
// reading keys.

#include "wallet/keys.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "address/address.h"
#include "base/files.h"
#include "base/secrets.h"
#include "base/text.h"
#include "txscript/keys.h"
#include "wallet/encryption.h"
#include "wallet/key_opener.h"
#include "wallet/secure_random.h"

namespace vlt::wallet {
namespace {

// The number is the key count plus one, so an empty label in a wallet of two keys becomes "key-3".
std::string defaultLabel(std::string_view label, std::size_t keyCount) {
  if (!label.empty()) return std::string(label);
  return fmt::format("key-{}", keyCount + 1);
}

// The private key reduced modulo the curve order, as a wiped secret.
SecretBytes reduced(std::span<const std::uint8_t, txscript::kPrivateKeySize> bytes) {
  txscript::PrivateKey value = txscript::ReducePrivateKey(bytes);
  SecretBytes out(value);
  // The secret was copied into `out`, so this plain local has to be wiped by hand before it goes
  // out of scope.
  SecureWipe(value.data(), value.size());
  return out;
}

// An empty span counts as zero, because the loop then finds no non-zero byte.
bool isZero(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// "wallet already exists at %s" when anything is at `path`.
Status checkPathFree(const std::string& path) {
  Result<bool> taken = PathTaken(path);
  // Failing to find out is an error of its own, so an unreadable path is never taken for a free
  // one.
  if (!taken) return Fail(taken.error());
  if (*taken) return Fail(fmt::format("wallet already exists at {}", path));
  return Ok();
}

}  // namespace

Result<Wallet> create(const std::string& path, const chaincfg::Params& params, std::string_view passphrase) {
  // This early look spares the work of making a key when the path is already taken. It holds no
  // lock, so it is repeated before saving.
  if (Status st = checkPathFree(path); !st) return Fail(st.error());

  Wallet w;
  w.Version = 1;
  w.Network = params.Name;
  w.CreatedAt = Timestamp::Now();
  // The Encryption record must be in place before the key is added: addPrivateKey picks sealing or
  // plain hex by IsEncrypted(), so in the other order the first key would be stored as plain hex.
  if (!passphrase.empty()) {
    Result<Encryption> encryption = newEncryption(passphrase);
    if (!encryption) return Fail(encryption.error());
    w.Encryption = std::move(*encryption);
  }
  if (Status st = w.AddKeyWithPassphrase(params, "default", passphrase); !st) return Fail(st.error());
  // Another program may have made the wallet while the key was made; the
  // look under the lock is the one that counts.
  if (Status st = MakeDirs(DirName(path), 0700); !st) return Fail(st.error());
  // The lock object lives until the function returns, so the second look and the save fall within
  // one locked stretch.
  Result<FileLock> lock = LockWallet(path);
  if (!lock) return Fail(lock.error());
  if (Status st = checkPathFree(path); !st) return Fail(st.error());
  if (Status st = Save(path, w); !st) return Fail(st.error());
  return w;
}

Status CheckKeyDerivation(const chaincfg::Params& params, const Wallet& wallet, const Key& key) {
  Result<std::vector<std::uint8_t>> pubKey = HexDecode(key.PubKeyHex);
  if (!pubKey) return Fail(Error::Wrap("public key", pubKey.error()));
  Result<address::PubKeyAddress> addr = address::AddressFromPubKey(params, *pubKey);
  if (!addr) return Fail(Error::Wrap("public key", addr.error()));
  if (addr->Address != key.Address) {
    return Fail(fmt::format("address {} does not follow from its public key", Quote(key.Address)));
  }
  if (wallet.IsEncrypted()) return Ok();

  if (key.PrivKeyHex.empty()) return Fail("private key is missing");
  Result<std::vector<std::uint8_t>> decoded = HexDecode(key.PrivKeyHex);
  if (!decoded) return Fail(Error::Wrap("private key", decoded.error()));
  const SecretBytes privKey(std::move(*decoded));
  Result<txscript::CompressedPubKey> derived = txscript::PubKeyFromPrivKey(privKey.span());
  if (!derived) return Fail(Error::Wrap("private key", derived.error()));
  // Length is compared as well as content, so a 65-byte public key could never equal the 33-byte
  // derived one.
  if (!std::ranges::equal(*derived, *pubKey)) return Fail("public key does not follow from its private key");
  return Ok();
}

Result<SecretBytes> newPrivateKey() {
  SecretBytes raw(txscript::kPrivateKeySize);
  for (;;) {
    if (Status st = SecureRandom(raw.span()); !st) return Fail(st.error());
    SecretBytes key = reduced(raw.span().first<txscript::kPrivateKeySize>());
    // Reduction gives zero only for a draw of 0 or of the curve order n itself, so a second round
    // is next to impossible. A failing random source ends the loop with its error.
    if (!isZero(key.span())) return key;
  }
}

Status Wallet::checkNetwork(const chaincfg::Params& params) const {
  // A record with an empty Network is accepted with any params.
  if (!Network.empty() && Network != params.Name) {
    return Fail(fmt::format("wallet network {} does not match params {}", Quote(Network), Quote(params.Name)));
  }
  return Ok();
}

Status Wallet::AddKeyWithPassphrase(const chaincfg::Params& params, std::string_view label,
                                    std::string_view passphrase) {
  if (Status st = checkNetwork(params); !st) return st;
  // The name is settled here and is never empty, so the defaultLabel call inside addPrivateKey
  // hands it back unchanged.
  const std::string name = defaultLabel(label, KeyList().size());
  Result<SecretBytes> privKey = newPrivateKey();
  if (!privKey) return Fail(privKey.error());
  KeyOpener opener(*this, passphrase);
  return addPrivateKey(params, name, privKey->span(), opener);
}

Status Wallet::AddKey(const chaincfg::Params& params, std::string_view label) {
  // Without encryption the empty passphrase is never used; in an encrypted wallet it is what the
  // wallet key gets derived from.
  return AddKeyWithPassphrase(params, label, "");
}

Result<Key> Wallet::ImportPrivateKey(const chaincfg::Params& params, std::string_view label,
                                     std::string_view privKeyHex, std::string_view passphrase) {
  Result<std::vector<std::uint8_t>> decodedHex = HexDecode(privKeyHex);
  if (!decodedHex) return Fail(Error::Wrap("private key hex", decodedHex.error()));
  const SecretBytes decoded(std::move(*decodedHex));
  // addPrivateKey takes exactly 32 bytes for granted, and its assert is gone in builds with
  // NDEBUG, so the length has to be settled here. For example, 62 hex digits decode to 31 bytes
  // and are refused.
  if (decoded.size() != txscript::kPrivateKeySize) {
    return Fail(fmt::format("private key length is {}, want 32", decoded.size()));
  }
  if (Status st = checkNetwork(params); !st) return Fail(st.error());

  // Keys that cannot be read with this passphrase are skipped; the address
  // check below still catches them. The wallet key derived here is reused
  // for sealing.
  KeyOpener opener(*this, passphrase);
  for (const Key& k : KeyList()) {
    Result<SecretBytes> stored = opener.PrivateKeyBytes(k);
    // The input is compared as given, but stored keys were reduced first. An input of n+5 does not
    // match a stored 5 here; addPrivateKey reduces it to 5, and the equal address gives it away.
    if (stored && *stored == decoded) {
      return Fail(fmt::format("private key already exists for {}", k.Address));
    }
  }
  if (Status st = addPrivateKey(params, label, decoded.span(), opener); !st) return Fail(st.error());
  // Keys is certain to hold a value here, since addPrivateKey creates the list if needed and
  // appends the new record last.
  return Keys->back();
}

// The wallet is changed only by the last steps, after every check and the sealing have succeeded,
// so a failure leaves the key list as it was.
Status Wallet::addPrivateKey(const chaincfg::Params& params, std::string_view label,
                             std::span<const std::uint8_t> privKey, KeyOpener& opener) {
  assert(privKey.size() == txscript::kPrivateKeySize);
  if (Status st = checkNetwork(params); !st) return st;
  const std::string name = defaultLabel(label, KeyList().size());
  const SecretBytes scalar = reduced(privKey.first<txscript::kPrivateKeySize>());
  // Reached by an import of 0 or of n, which reduces to 0; unlike newPrivateKey, there is nothing
  // to draw again.
  if (isZero(scalar.span())) return Fail("private key is zero");

  Result<txscript::CompressedPubKey> pubKey = txscript::PubKeyFromPrivKey(scalar.span());
  if (!pubKey) return Fail(pubKey.error());
  Result<address::PubKeyAddress> addr = address::AddressFromPubKey(params, *pubKey);
  if (!addr) return Fail(addr.error());
  // Addresses are stored unsealed, so this duplicate check works whatever passphrase was given.
  for (const Key& k : KeyList()) {
    if (k.Address == addr->Address) return Fail(fmt::format("address {} already exists in wallet", addr->Address));
  }

  Key key;
  key.Label = name;
  key.Address = addr->Address;
  key.PubKeyHex = HexEncode(*pubKey);
  key.CreatedAt = Timestamp::Now();
  if (IsEncrypted()) {
    // A new key joins the others only under the passphrase that opens
    // them; otherwise the wallet would hold keys under two passphrases and
    // the next passphrase change could never succeed.
    for (const Key& k : KeyList()) {
      // A record without sealed data cannot test the passphrase, so the first complete one decides
      // and the loop stops there. If there is none, as for the first key of a new wallet, no
      // passphrase is turned down here.
      if (k.EncryptedPrivKeyHex.empty() || k.NonceHex.empty()) continue;
      Result<SecretBytes> opened = opener.PrivateKeyBytes(k);
      if (!opened) return Fail(opened.error());
      break;
    }
    // The opener keeps the wallet key from the check above, so sealing costs no second derivation.
    if (Status st = encryptKey(key, scalar.span(), opener); !st) return st;
  } else {
    key.PrivKeyHex = HexEncode(scalar.span());
  }
  // The list is optional and may not exist before the first key, which is why the loops above go
  // through KeyList().
  if (!Keys) Keys.emplace();
  Keys->push_back(std::move(key));
  return Ok();
}

Result<SecretBytes> Wallet::PrivateKeyBytes(const Key& key, std::string_view passphrase) const {
  // Each call makes its own opener and so derives the wallet key afresh in an encrypted wallet;
  // code reading several keys should share one KeyOpener instead.
  KeyOpener opener(*this, passphrase);
  return opener.PrivateKeyBytes(key);
}

Result<std::string> Wallet::PrivateKeyHex(const Key& key, std::string_view passphrase) const {
  KeyOpener opener(*this, passphrase);
  return opener.PrivateKeyHex(key);
}

}  // namespace vlt::wallet
