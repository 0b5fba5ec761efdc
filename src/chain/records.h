// What the wallet learns about its coins from the node, as plain records:
// unspent outputs (`UTXO`), the balance and history a scan returns, and
// the detail of one transaction from the lookup. The scan, the lookup, the
// payment builder, the service and the pages all pass these around; this
// header includes no network code, so reading or showing a balance does not
// pull in the node client.
//
// Outpoints are keyed everywhere by "<tx hash>:<index>", with the hash text
// exactly as the node wrote it. Amounts are atoms.
//
// Plain values; the functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_fwd.h"

namespace vlt::chain {

struct UTXO {
  std::string Address;  // the wallet address that owns the output
  std::string TxHash;   // as the node writes it
  std::uint32_t Vout = 0;
  std::int64_t Value = 0;      // atoms
  std::uint32_t Height = 0;    // 0 for a mempool transaction
  bool Coinbase = false;
  bool Mature = false;   // may be spent now
  bool Pending = false;  // its transaction is still in the mempool

  bool operator==(const UTXO&) const = default;
};

struct Balance {
  std::int64_t Total = 0;      // Spendable + Immature + Pending
  std::int64_t Spendable = 0;  // not pending and mature
  std::int64_t Immature = 0;   // neither pending nor mature
  std::int64_t Pending = 0;
  std::int64_t UTXOCount = 0;
  std::uint32_t BestHeight = 0;
  std::string BestHash;
  // Height ascending, then TxHash (byte order), then Vout. Null (nullopt)
  // only in a balance no scan filled.
  std::optional<std::vector<UTXO>> UTXOs;

  bool operator==(const Balance&) const = default;
};

struct HistoryEntry {
  std::string TxHash;
  std::uint32_t Height = 0;  // 0 when pending
  bool Pending = false;
  bool Coinbase = false;
  std::int64_t Received = 0;  // paid to wallet addresses
  std::int64_t Sent = 0;      // wallet outputs spent
  std::int64_t Net = 0;       // Received - Sent
  std::vector<std::string> Addresses;  // sorted, no duplicates

  bool operator==(const HistoryEntry&) const = default;
};

struct ScanResult {
  chain::Balance Balance;
  // Address-index view: one entry per UTXO, newest first. Full walk: one
  // entry per transaction in the order met (oldest block first, then the
  // mempool), and nullopt (null) when nothing touched the wallet.
  std::optional<std::vector<HistoryEntry>> History;
};

struct TxInputDetail {
  std::string PrevTxHash;  // as the node writes it
  std::uint32_t PrevVout = 0;
  std::string Address;     // of the spent output; empty when unknown
  std::int64_t Value = 0;  // of the spent output; 0 when unknown
  bool WalletOwned = false;

  bool operator==(const TxInputDetail&) const = default;
};

struct TxOutputDetail {
  std::uint32_t Index = 0;
  // The wallet's address for wallet outputs, else the address the script
  // encodes, or empty.
  std::string Address;
  std::int64_t Value = 0;
  bool WalletOwned = false;
  bool Spent = false;  // some replayed transaction spends it

  bool operator==(const TxOutputDetail&) const = default;
};

struct TransactionDetail {
  std::string TxHash;  // as the node writes it
  std::uint32_t Height = 0;  // 0 when pending
  bool Pending = false;
  bool Coinbase = false;
  std::int64_t Received = 0;
  std::int64_t Sent = 0;
  std::int64_t Net = 0;
  std::uint32_t Confirmations = 0;  // tip - Height + 1; 0 when pending
  std::uint32_t BestHeight = 0;
  std::vector<std::string> Addresses;  // sorted, no duplicates
  std::vector<TxInputDetail> Inputs;
  std::vector<TxOutputDetail> Outputs;

  bool operator==(const TransactionDetail&) const = default;
};

// "%s:%d" of a transaction hash text and an output index.
std::string OutpointKey(std::string_view txHash, std::uint32_t index);

// JSON keys "address", "tx_hash", "vout", "value", "height", "coinbase",
// "mature", "pending", in that order.
Json ToJson(const UTXO& utxo);
// Reads the keys above without regard to letter case; `record` names the
// value in decode errors.
[[nodiscard]] Result<UTXO> UTXOFromJson(const Json& value, std::string_view record);

// JSON forms with the keys of the records above, in declaration order
// ("total", "spendable", ..., "utxos" null when never filled; "tx_hash",
// "height", ..., "addresses").
Json ToJson(const Balance& balance);
Json ToJson(const HistoryEntry& entry);

// The keys "tx_hash", "height", "pending", "coinbase", "received", "sent",
// "net", "confirmations", "best_height", "addresses", "inputs"
// ("prev_tx_hash", "prev_vout", "address", "value", "wallet_owned") and
// "outputs" ("index", "address", "value", "wallet_owned", "spent").
Json ToJson(const TransactionDetail& detail);

}  // namespace vlt::chain
