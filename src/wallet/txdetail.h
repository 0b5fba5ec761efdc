// Transaction lookup: one transaction found by its hash and explained from
// the wallet's point of view (what each input spent and whether it was the
// wallet's, which outputs pay the wallet and which have since been spent,
// how many confirmations it has).
//
// The node has no lookup by hash, so FindTransaction replays the whole
// chain and then the mempool with the scan's transaction step, keeping
// every output it has seen so that inputs resolve to what they spend.
// Nothing is cached between lookups. Thread-safe; records are plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_fwd.h"
#include "chaincfg/params.h"
#include "wallet/scan.h"
#include "wallet/wallet_file.h"

namespace vlt::wallet {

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

// The detail of one transaction against the known outputs as they stand
// before it (Spent left false).
TransactionDetail buildTransactionDetail(const chaincfg::Params& params, const WatchedScripts& watched,
                                         const std::unordered_map<std::string, KnownOutput>& known,
                                         const rpcTx& tx, std::uint32_t height, std::uint32_t tipHeight,
                                         bool pending);

// Finds the transaction whose hash equals `txHash` (lower-cased and trimmed
// first; compared without regard to letter case) in the chain or the
// mempool. The replay runs to the end, so later spends are seen; the last
// match wins. Fails with "transaction hash is required", "transaction %s
// not found" (the normalised hash), or the node's and watched-script
// errors unchanged.
[[nodiscard]] Result<TransactionDetail> FindTransaction(const chaincfg::Params& params, const Wallet& wallet,
                                                        std::string_view rpcURL, std::string_view txHash,
                                                        const WalkOptions& options = {});

// JSON forms with the keys "tx_hash", "height", "pending", "coinbase",
// "received", "sent", "net", "confirmations", "best_height", "addresses",
// "inputs" ("prev_tx_hash", "prev_vout", "address", "value",
// "wallet_owned") and "outputs" ("index", "address", "value",
// "wallet_owned", "spent").
Json ToJson(const TransactionDetail& detail);

}  // namespace vlt::wallet
