// Records the wallet service returns and the JSON API writes: what it tells
// about the wallet file, its keys and backups, a submitted payment and a
// multisig preview. The node-facing records are in upstream.h, the overview
// in overview.h, and the balance, history and transaction detail in
// chain/records.h.
//
// Plain values; `ToJson` gives an ordered object whose keys follow the
// declaration order, for the web layer to encode. Times are written as RFC
// 3339 text with the fraction's trailing zeros dropped; the zero time is
// written as the year-1 instant, never left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "base/timeutil.h"

namespace vlt::service {

// A wallet key without its secret parts.
struct KeySummary {
  std::string Label;
  std::string Address;
  std::string PubKeyHex;
  Timestamp CreatedAt;

  Json ToJson() const;
};

// One file in the backup directory.
struct BackupInfo {
  std::string Name;
  std::string Path;
  std::int64_t SizeBytes = 0;
  Timestamp CreatedAt;  // the file's modification time

  Json ToJson() const;
};

// What the service tells about the wallet file.
struct WalletSummary {
  bool Exists = false;
  std::string Path;
  std::string BackupDir;
  std::string Network;
  bool Encrypted = false;
  Timestamp CreatedAt;
  std::int64_t KeyCount = 0;
  // By CreatedAt, then Address; null for a missing wallet.
  std::optional<std::vector<KeySummary>> Keys;
  std::string AddressHint;  // the network's address prefix and "..."
  // Newest first, then by Name descending; null when the backup directory
  // cannot be read.
  std::optional<std::vector<BackupInfo>> Backups;

  Json ToJson() const;
};

// The outcome of a submitted payment.
struct SendResponse {
  bool Accepted = false;
  std::string TxID;
  std::int64_t MempoolSize = 0;
  std::int64_t InputTotal = 0;
  std::int64_t OutputTotal = 0;
  std::int64_t Fee = 0;
  std::int64_t Change = 0;
  std::string ChangeAddr;
  std::string Destination;  // the recipient, or "%d payments"

  Json ToJson() const;
};

// An m-of-n pay-to-script-hash address and its scripts, all hex in lower
// case.
struct MultiSigPreviewResult {
  std::int64_t Required = 0;
  std::int64_t Participants = 0;
  std::vector<std::string> PubKeys;
  std::string Address;
  std::string ScriptHash;
  std::string RedeemScript;
  std::string P2SHScript;

  Json ToJson() const;
};

}  // namespace vlt::service
