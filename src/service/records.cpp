/*
 * Turns the wallet-side records into ordered JSON objects, one assignment per key. WalletSummary
 * is the one that nests: it converts its keys and backups through the ToJson of KeySummary and
 * BackupInfo, so a change to either shows up inside the summary too. The conversions read only
 * their own record and take no lock.
 */
#include "service/records.h"

#include "base/json.h"

namespace vlt::service {

Json KeySummary::ToJson() const {
  Json out = Json::object();
  out["label"] = Label;
  out["address"] = Address;
  out["pubkey_hex"] = PubKeyHex;
  out["created_at"] = FormatRFC3339Nano(CreatedAt);
  return out;
}

Json BackupInfo::ToJson() const {
  Json out = Json::object();
  out["name"] = Name;
  out["path"] = Path;
  out["size_bytes"] = SizeBytes;
  out["created_at"] = FormatRFC3339Nano(CreatedAt);
  return out;
}

Json WalletSummary::ToJson() const {
  Json out = Json::object();
  out["exists"] = Exists;
  out["path"] = Path;
  out["backup_dir"] = BackupDir;
  out["network"] = Network;
  out["encrypted"] = Encrypted;
  out["created_at"] = FormatRFC3339Nano(CreatedAt);
  out["key_count"] = KeyCount;
  // A missing list and an empty one stay distinct: no value is written as null, a wallet with zero
  // keys as an empty array.
  out["keys"] = ListOrNull(Keys, [](const KeySummary& k) { return k.ToJson(); });
  out["address_hint"] = AddressHint;
  // Null here means the backup directory could not be read, not that it holds no backups.
  out["backups"] = ListOrNull(Backups, [](const BackupInfo& b) { return b.ToJson(); });
  return out;
}

Json SendResponse::ToJson() const {
  Json out = Json::object();
  out["accepted"] = Accepted;
  out["txid"] = TxID;
  out["mempool_size"] = MempoolSize;
  out["input_total"] = InputTotal;
  out["output_total"] = OutputTotal;
  out["fee"] = Fee;
  out["change"] = Change;
  out["change_address"] = ChangeAddr;
  out["destination"] = Destination;
  return out;
}

Json MultiSigPreviewResult::ToJson() const {
  Json out = Json::object();
  out["required"] = Required;
  out["participants"] = Participants;
  out["pubkeys"] = PubKeys;
  out["address"] = Address;
  out["script_hash"] = ScriptHash;
  out["redeem_script"] = RedeemScript;
  out["p2sh_script"] = P2SHScript;
  return out;
}

}  // namespace vlt::service
