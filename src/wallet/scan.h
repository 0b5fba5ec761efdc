// The wallet scan: what the wallet owns right now, asked of the node.
//
// ScanWallet returns the wallet's unspent outputs, the balance split into
// spendable, immature and pending parts, and a history of the transactions
// that touched the wallet. It tries the node's per-address UTXO index first
// (one request per wallet address) and otherwise walks every block from 0
// to the tip and then the mempool, replaying each transaction with
// applyTxWithRefs. Only pay-to-pubkey-hash outputs to the wallet's own keys
// count as the wallet's.
//
// The transaction step, the watched-script map and the block walk are
// shared with the transaction lookup (wallet/txdetail.h).
//
// Nothing is cached between scans. The functions are thread-safe; the
// records are plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/json_fwd.h"
#include "chaincfg/params.h"
#include "wallet/rpc_client.h"
#include "wallet/utxo.h"
#include "wallet/wallet_file.h"

namespace vlt::wallet {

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
  wallet::Balance Balance;
  // Address-index view: one entry per UTXO, newest first. Full walk: one
  // entry per transaction in the order met (oldest block first, then the
  // mempool), and nullopt (null) when nothing touched the wallet.
  std::optional<std::vector<HistoryEntry>> History;
};

// Lower-case hex of a pay-to-pubkey-hash output script -> the wallet
// address that owns it, rebuilt from the wallet file for every scan.
struct WatchedScripts {
  std::unordered_map<std::string, std::string> byScript;
  // The scripts in wallet key order (first occurrence), so that the
  // address-index scan asks in a stable order.
  std::vector<std::string> scriptsInOrder;

  const std::string* Find(std::string_view scriptHex) const;
};

// For each key in file order: decode PubKeyHex ("wallet pubkey %q: %w" with
// the label), derive its pay-to-pubkey-hash script (the address
// derivation's error unchanged), map the script to the key's stored
// Address.
[[nodiscard]] Result<WatchedScripts> buildWatchedScripts(const chaincfg::Params& params,
                                                         const Wallet& wallet);

// What the transaction step knows about any output it has replayed.
struct KnownOutput {
  std::string Address;  // empty when the script is not an address script
  std::int64_t Value = 0;
  bool WalletOwned = false;
};

// The state one replay of the chain builds up. `known` and `spent` are
// filled only when the caller reads them (the lookup does, the scan does
// not: the scan keeps the wallet's outputs only, never the chain's).
struct ReplayState {
  std::unordered_map<std::string, UTXO> utxos;  // by outpoint key
  std::unordered_map<std::string, KnownOutput> known;
  std::unordered_set<std::string> spent;
  bool trackKnownAndSpent = false;
  std::optional<std::vector<HistoryEntry>> history;
  // Called by walkChain and replayMempool just before each transaction is
  // applied, with the height and pending flag it is applied with.
  std::function<void(const rpcTx& tx, std::uint32_t height, bool pending)> beforeEachTx;
};

// The transaction step: spends wallet UTXOs named by the inputs, adds the
// outputs that pay watched scripts, records known outputs and spent
// outpoints when tracked, and appends a history entry when the transaction
// received or sent anything. Hash texts are compared exactly as written.
void applyTxWithRefs(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                     std::uint32_t height, std::uint32_t tipHeight, bool pending, const rpcTx& tx);

// The maturity rule: never for a pending output; always for a confirmed
// regular one; a coinbase output at height h when
// tip + 1 >= h + CoinbaseMaturity (both sides as unsigned 32-bit numbers).
bool isMature(const chaincfg::Params& params, bool coinbase, bool pending, std::uint32_t height,
              std::uint32_t tipHeight);

// Progress of a block walk, reported on the calling thread after each
// block and once more with Done set when the walk ends either way.
struct WalkProgress {
  std::uint32_t Height = 0;  // the block just applied
  std::uint32_t Tip = 0;
  bool Done = false;
};

// How many requests the chain walk keeps in flight by default. The
// environment variable VLTWALLET_SCAN_CONNECTIONS (a number from 1 to 64,
// where 1 means one request at a time) overrides it; it exists to measure
// the walk, not for users.
unsigned defaultWalkConnections();

struct WalkOptions {
  // The client for every request; the process-wide default when null.
  const NodeClient* Client = nullptr;
  // Requests in flight during the block walk; 0 takes
  // defaultWalkConnections(). 1 walks one request at a time.
  unsigned Connections = 0;
  std::function<void(const WalkProgress&)> Progress;
};

// Fetches blocks 0..tip, several at a time when allowed, and replays every
// transaction in height order and block order, with the block's own
// height, exactly as a loop of one request at a time would. The first
// failed block request (in height order) ends the walk with its error.
[[nodiscard]] Status walkChain(const chaincfg::Params& params, const WatchedScripts& watched,
                               ReplayState& state, std::string_view base, std::uint32_t tipHeight,
                               const WalkOptions& options);

// Fetches the mempool and replays its transactions in the node's order
// with height 0 and pending set.
[[nodiscard]] Status replayMempool(const chaincfg::Params& params, const WatchedScripts& watched,
                                   ReplayState& state, std::string_view base, std::uint32_t tipHeight,
                                   const WalkOptions& options);

// The scan itself. Node errors and watched-script errors are returned
// unchanged; the address-index scan's failure is never reported (the full
// walk replaces it), the full walk's is.
[[nodiscard]] Result<ScanResult> ScanWallet(const chaincfg::Params& params, const Wallet& wallet,
                                            std::string_view rpcURL, const WalkOptions& options = {});

// JSON forms with the keys of the records above, in declaration order
// ("total", "spendable", ..., "utxos" null when never filled; "tx_hash",
// "height", ..., "addresses").
Json ToJson(const Balance& balance);
Json ToJson(const HistoryEntry& entry);

}  // namespace vlt::wallet
