/*
 * Reads and writes the wallet file as JSON and guards changes to it with a lock. Load passes the
 * file's text to DecodeWallet, and Save writes what EncodeWallet produces, so a key renamed on one
 * side must be renamed on the other. Update ties these together: it locks, loads, lets the caller
 * change the wallet in memory, and saves. Load and Save take no lock themselves.
 */
#include "wallet/wallet_file.h"

#include <fmt/format.h>

#include "base/files.h"
#include "base/json.h"

namespace vlt::wallet {
namespace {

// The file layout, member by member in the order written:
//
//   { "version", "network", "created_at",
//     "encryption": { "kdf", "cipher", "salt_hex", "time", "memory_kib",
//                     "threads", "key_len" }      (left out when absent),
//     "keys": [ { "label", "address", "pubkey_hex",
//                 "privkey_hex", "encrypted_privkey_hex", "nonce_hex"
//                                                  (each left out when empty),
//                 "created_at" }, ... ]            (null when never filled) }
//
// Times are RFC 3339 in UTC with as many fraction digits as needed.

Json EncodeEncryption(const Encryption& e) {
  Json out = Json::object();
  out["kdf"] = e.KDF;
  out["cipher"] = e.Cipher;
  out["salt_hex"] = e.SaltHex;
  out["time"] = e.Time;
  out["memory_kib"] = e.MemoryKiB;
  out["threads"] = e.Threads;
  out["key_len"] = e.KeyLen;
  return out;
}

Json EncodeKey(const Key& k) {
  Json out = Json::object();
  out["label"] = k.Label;
  out["address"] = k.Address;
  out["pubkey_hex"] = k.PubKeyHex;
  if (!k.PrivKeyHex.empty()) out["privkey_hex"] = k.PrivKeyHex;
  if (!k.EncryptedPrivKeyHex.empty()) out["encrypted_privkey_hex"] = k.EncryptedPrivKeyHex;
  if (!k.NonceHex.empty()) out["nonce_hex"] = k.NonceHex;
  out["created_at"] = FormatRFC3339Nano(k.CreatedAt);
  return out;
}

// A missing or null member counts as success and leaves `out` as it was. A value that is not a
// string gives a type error, and text that does not parse gives the parser's error wrapped with
// the field name.
Status ReadTime(const ObjectReader& r, std::string_view key, Timestamp& out) {
  const Json* v = r.Find(key);
  if (v == nullptr || v->is_null()) return Ok();
  if (!v->is_string()) return Fail(r.TypeError(key, *v, "time"));
  Result<Timestamp> t = ParseRFC3339(v->get_ref<const std::string&>());
  if (!t) return Fail(Error::Wrap(r.FieldName(key), t.error()));
  out = *t;
  return Ok();
}

// Reads through a 32-bit value so that a number too large for a byte is reported instead of cut
// short: 256 would otherwise become 0.
Status ReadUint8(const ObjectReader& r, std::string_view key, std::uint8_t& out) {
  std::uint32_t wide = out;
  if (auto st = r.Read(key, wide); !st) return st;
  // The Find result can be dereferenced here: `wide` starts at 255 or less, so a larger value must
  // have come from a member that is present.
  if (wide > 0xFF) return Fail(r.TypeError(key, *r.Find(key), "uint8"));
  out = static_cast<std::uint8_t>(wide);
  return Ok();
}

Result<Encryption> DecodeEncryption(const Json& value, std::string_view field) {
  Result<ObjectReader> r = ObjectReader::Open(value, field);
  if (!r) return Fail(r.error());
  Encryption e;
  // All members are read before FirstError is called, so a failed read does not stop the later
  // ones. The half-filled record is dropped on failure.
  Status st = FirstError({r->Read("kdf", e.KDF), r->Read("cipher", e.Cipher), r->Read("salt_hex", e.SaltHex),
                          r->Read("time", e.Time), r->Read("memory_kib", e.MemoryKiB),
                          ReadUint8(*r, "threads", e.Threads), r->Read("key_len", e.KeyLen)});
  if (!st) return Fail(st.error());
  return e;
}

Result<Key> DecodeKey(const Json& value, std::string_view field) {
  Result<ObjectReader> r = ObjectReader::Open(value, field);
  if (!r) return Fail(r.error());
  Key k;
  Status st = FirstError({r->Read("label", k.Label), r->Read("address", k.Address),
                          r->Read("pubkey_hex", k.PubKeyHex), r->Read("privkey_hex", k.PrivKeyHex),
                          r->Read("encrypted_privkey_hex", k.EncryptedPrivKeyHex),
                          r->Read("nonce_hex", k.NonceHex), ReadTime(*r, "created_at", k.CreatedAt)});
  if (!st) return Fail(st.error());
  return k;
}

// The optional "encryption" member: left absent when missing or null.
Status ReadEncryption(const ObjectReader& r, std::optional<Encryption>& out) {
  const Json* e = r.Find("encryption");
  if (e == nullptr || e->is_null()) return Ok();
  Result<Encryption> decoded = DecodeEncryption(*e, r.FieldName("encryption"));
  if (!decoded) return Fail(decoded.error());
  // Assigned only after a full decode, so a bad member never leaves partial settings in `out`.
  out = std::move(*decoded);
  return Ok();
}

}  // namespace

std::string DefaultDir() {
  if (std::optional<std::string> home = HomeDir()) return JoinPath({*home, ".vltwallet"});
  // With no home directory known, the folder is relative to the current working directory.
  return ".vltwallet";
}

std::string EncodeWallet(const Wallet& wallet) {
  Json out = Json::object();
  out["version"] = wallet.Version;
  out["network"] = wallet.Network;
  out["created_at"] = FormatRFC3339Nano(wallet.CreatedAt);
  // Leaving the member out, rather than writing null, is what marks a wallet without encryption
  // settings; ReadEncryption accepts both forms.
  if (wallet.Encryption) out["encryption"] = EncodeEncryption(*wallet.Encryption);
  out["keys"] = ListOrNull(wallet.Keys, EncodeKey);
  return EncodeJsonIndented(out);
}

Result<Wallet> DecodeWallet(std::string_view text) {
  Result<Json> json = ParseJson(text);
  if (!json) return Fail(json.error());
  Result<ObjectReader> r = ObjectReader::Open(*json, "Wallet");
  if (!r) return Fail(r.error());
  Wallet w;
  Status st = FirstError({r->Read("version", w.Version), r->Read("network", w.Network),
                          ReadTime(*r, "created_at", w.CreatedAt), ReadEncryption(*r, w.Encryption),
                          r->ReadList("keys", w.Keys, DecodeKey)});
  if (!st) return Fail(st.error());
  return w;
}

Result<Wallet> Load(const std::string& path) {
  Result<std::string> text = ReadFile(path);
  if (!text) return Fail(text.error());
  return DecodeWallet(*text);
}

Status Save(const std::string& path, const Wallet& wallet) {
  // Mode 0600 limits reading and writing to the file's owner, since the text can include private
  // keys in hex.
  return WriteFileAtomic(path, EncodeWallet(wallet), 0600);
}

Result<FileLock> LockWallet(const std::string& path, std::chrono::milliseconds wait) {
  return LockForRewrite(path, "the wallet", wait);
}

Result<Wallet> Update(const std::string& path, const std::function<Status(Wallet&)>& change,
                      std::chrono::milliseconds wait) {
  // Without its folder there is no wallet; say so as Load does rather than
  // fail on the lock file.
  if (!PathExists(DirName(path))) return Load(path);
  // The lock is held until the function returns, and the load must come after it. If two updates
  // each added a key and both loaded before locking, the second save would discard the first one's
  // key.
  Result<FileLock> lock = LockWallet(path, wait);
  if (!lock) return Fail(lock.error());
  Result<Wallet> w = Load(path);
  if (!w) return Fail(w.error());
  // `change` works on the copy in memory, so when it fails the function returns before Save and
  // the file stays as it was.
  if (Status st = change(*w); !st) return Fail(st.error());
  if (Status st = Save(path, *w); !st) return Fail(st.error());
  return w;
}

}  // namespace vlt::wallet
