// Internal to the chain module (and its tests): the replay of chain
// transactions that the scan's full walk and the transaction lookup share,
// and the scan's fast path through the address index. Other modules use
// scan.h and lookup.h.
//
// The replay walks blocks 0..tip and then the mempool, and applies each
// transaction to a ReplayState: outputs that pay the wallet's watched
// scripts become UTXOs, inputs that name them spend them, and every
// transaction that received or sent anything gets a history entry.
//
// Functions are thread-safe; a ReplayState belongs to one replay.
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
#include "chain/node_values.h"
#include "chain/records.h"
#include "chain/replies.h"
#include "chain/scan.h"
#include "chaincfg/params.h"
#include "wallet/wallet_file.h"

namespace vlt::chain {

// Lower-case hex of a pay-to-pubkey-hash output script -> the wallet
// address that owns it, rebuilt from the wallet file for every scan.
struct WatchedScripts {
  // Looked up by string_view too, without making a string per output.
  struct ScriptHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, ScriptHash, std::equal_to<>> byScript;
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
                                                         const wallet::Wallet& wallet);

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
  explicit ReplayState(NodeValues values) : values(values) {}

  NodeValues values;  // the range every replayed output value must be in
  std::unordered_map<std::string, UTXO> utxos;  // by outpoint key
  std::unordered_map<std::string, KnownOutput> known;
  std::unordered_set<std::string> spent;
  bool trackKnownAndSpent = false;
  std::optional<std::vector<HistoryEntry>> history;
  // Called by walkChain and replayMempool just before each transaction is
  // applied, with the height and pending flag it is applied with; its
  // output values are not checked yet. A failure ends the replay.
  std::function<Status(const rpcTx& tx, std::uint32_t height, bool pending)> beforeEachTx;
};

// The transaction step: checks every output value (NodeValues), spends
// wallet UTXOs named by the inputs, adds the outputs that pay watched
// scripts, records known outputs and spent outpoints when tracked, and
// appends a history entry when the transaction received or sent anything.
// Hash texts are compared exactly as written. Fails with the value check's
// error (before changing the state) or with "sent total overflows at output
// %s" or "received total ..." (AddToTotal), after which the state is only
// fit to be dropped, as every caller of a failed replay does.
[[nodiscard]] Status applyTxWithRefs(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                     std::uint32_t height, std::uint32_t tipHeight, bool pending, const rpcTx& tx);

// The maturity rule: never for a pending output; always for a confirmed
// regular one; a coinbase output at height h when
// tip + 1 >= h + CoinbaseMaturity (both sides as unsigned 32-bit numbers).
bool isMature(const chaincfg::Params& params, bool coinbase, bool pending, std::uint32_t height,
              std::uint32_t tipHeight);

// Fetches blocks 0..tip, several at a time when allowed, and replays every
// transaction in height order and block order, with the block's own
// height, exactly as a loop of one request at a time would. The first
// failed block request (in height order) ends the walk with its error.
[[nodiscard]] Status walkChain(const chaincfg::Params& params, const WatchedScripts& watched,
                               ReplayState& state, const NodeClient& node, std::uint32_t tipHeight,
                               const WalkOptions& options);

// The scan through the node's address index, in two halves. First the
// replies: one request per distinct wallet address (in key order), up to
// `connections` in flight, handed over in key order and each value
// checked, so the outcome is that of asking one address after the other:
// the first failure in key order decides. A failed request there gives
// nothing (nullopt: no index, and its error is not shown); a reply with
// impossible values fails with the value check's error. Then the view the
// replies give at `tip`.
[[nodiscard]] Result<std::optional<std::vector<rpcAddressUTXOs>>> fetchAddressIndex(const WatchedScripts& watched,
                                                                                    const NodeValues& values,
                                                                                    const NodeClient& node,
                                                                                    unsigned connections);
[[nodiscard]] Result<ScanResult> addressIndexView(std::vector<rpcAddressUTXOs> replies, const chainTip& tip);

// Fetches the mempool and replays its transactions in the node's order
// with height 0 and pending set.
[[nodiscard]] Status replayMempool(const chaincfg::Params& params, const WatchedScripts& watched,
                                   ReplayState& state, const NodeClient& node, std::uint32_t tipHeight);

}  // namespace vlt::chain
