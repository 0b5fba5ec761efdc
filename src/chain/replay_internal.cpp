/*
 * Rebuilds the wallet's coins and history by replaying transactions against a map of the scripts
 * its keys own. buildWatchedScripts comes first, then walkChain over the confirmed blocks, then
 * replayMempool; both pass their transactions through replayTx into applyTxWithRefs, which updates
 * the shared ReplayState. That order matters because an input finds only outputs applied before
 * it. The state has no lock, so one replay must not be applied from several threads at once.
 */
#include "chain/replay_internal.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "address/address.h"
#include "address/script.h"
#include "base/text.h"
#include "chain/node_client.h"

namespace vlt::chain {
namespace {

Status replayTx(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                std::uint32_t height, std::uint32_t tipHeight, bool pending, const rpcTx& tx) {
  if (state.beforeEachTx) {
    if (Status s = state.beforeEachTx(tx, height, pending); !s) return s;
  }
  return applyTxWithRefs(params, watched, state, height, tipHeight, pending, tx);
}

}  // namespace

// Matching is exact, so callers pass lower-case hex. The pointer refers into the map and is valid
// only while that entry exists; null means the script is not watched.
const std::string* WatchedScripts::Find(std::string_view scriptHex) const {
  auto it = byScript.find(scriptHex);
  return it == byScript.end() ? nullptr : &it->second;
}

Result<WatchedScripts> buildWatchedScripts(const chaincfg::Params& params, const wallet::Wallet& wallet) {
  WatchedScripts watched;
  for (const wallet::Key& key : wallet.KeyList()) {
    Result<std::vector<std::uint8_t>> pub = HexDecode(key.PubKeyHex);
    if (!pub) return Fail(Error::Wrap(fmt::format("wallet pubkey {}", Quote(key.Label)), pub.error()));
    Result<address::PubKeyAddress> derived = address::AddressFromPubKey(params, *pub);
    if (!derived) return Fail(derived.error());
    std::string script = HexEncode(derived->PkScript);
    // When two keys give the same script, the later key's address replaces the earlier one, while
    // the script keeps its first place in scriptsInOrder and is listed once.
    auto [it, inserted] = watched.byScript.insert_or_assign(script, key.Address);
    if (inserted) watched.scriptsInOrder.push_back(script);
  }
  return watched;
}

bool isMature(const chaincfg::Params& params, bool coinbase, bool pending, std::uint32_t height,
              std::uint32_t tipHeight) {
  if (pending) return false;
  if (!coinbase) return true;
  // Counts the block after the tip, the first that could hold the spend. With a maturity of 100, a
  // coinbase at height 50 is mature from tip 149, since 150 >= 150; at tip 148 it is not.
  return static_cast<std::uint32_t>(tipHeight + 1) >= static_cast<std::uint32_t>(height + params.CoinbaseMaturity);
}

Status applyTxWithRefs(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                       std::uint32_t height, std::uint32_t tipHeight, bool pending, const rpcTx& tx) {
  if (Status s = state.values.CheckOutputs(tx); !s) return s;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::set<std::string> touched;
  // One buffer for the outpoint keys of a transaction's inputs: a walk
  // looks up every input of every block.
  std::string key;
  for (const rpcIn& in : tx.Vin) {
    key.clear();
    fmt::format_to(std::back_inserter(key), "{}:{}", in.Hash, in.Index);
    auto it = state.utxos.find(key);
    if (it != state.utxos.end()) {
      if (Status s = AddToTotal(sent, it->second, "sent total"); !s) return s;
      touched.insert(it->second.Address);
      // Erased last, because the total and the address above are read through this iterator.
      state.utxos.erase(it);
    }
    // Records the outpoint of every input, whether or not the wallet owned the output.
    if (state.trackKnownAndSpent) state.spent.insert(key);
  }
  for (const rpcOut& out : tx.Vout) {
    // Nodes write scripts in lower case; lower only what is not.
    const bool lower = std::none_of(out.PkScript.begin(), out.PkScript.end(),
                                    [](char c) { return c >= 'A' && c <= 'Z'; });
    const std::string* owner = lower ? watched.Find(out.PkScript) : watched.Find(AsciiLower(out.PkScript));
    if (state.trackKnownAndSpent) {
      // A script that yields no address keeps these defaults: empty address, not wallet-owned.
      KnownOutput known{{}, out.Value, false};
      if (auto bytes = HexDecode(out.PkScript)) {
        if (auto addr = address::AddressFromPkScript(params, *bytes)) {
          known.Address = std::move(*addr);
          known.WalletOwned = owner != nullptr;
        }
      }
      state.known[OutpointKey(tx.Hash, out.N)] = std::move(known);
    }
    if (owner == nullptr) continue;
    const std::string key = OutpointKey(tx.Hash, out.N);
    if (Status s = AddToTotal(received, out.Value, "received total", key); !s) return s;
    touched.insert(*owner);
    state.utxos[key] =
        UTXO{*owner, tx.Hash, out.N, out.Value, height, tx.Coinbase,
             isMature(params, tx.Coinbase, pending, height, tipHeight), pending};
  }
  // Tests the amounts, not touched: an output of 0 to the wallet becomes a UTXO but alone gives no
  // history entry.
  if (received == 0 && sent == 0) return Ok();
  if (!state.history) state.history.emplace();
  // Spending a coin of 500 with 120 back as change gives received 120, sent 500 and net -380. The
  // set delivers the addresses sorted and without duplicates.
  state.history->push_back(HistoryEntry{tx.Hash, height, pending, tx.Coinbase, received, sent,
                                        received - sent, {touched.begin(), touched.end()}});
  return Ok();
}

Status walkChain(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                 const NodeClient& node, std::uint32_t tipHeight, const WalkOptions& options) {
  unsigned connections = options.Connections != 0 ? options.Connections : defaultWalkConnections();
  // Widened before adding, so a tip of 4294967295 gives a count of 4294967296 and not 0.
  std::uint64_t count = std::uint64_t{tipHeight} + 1;
  Status walked = node.BlocksInOrder(count, connections, [&](std::uint32_t h, const rpcBlock& block) -> Status {
    for (const rpcTx& tx : block.Tx) {
      if (Status s = replayTx(params, watched, state, block.Height, tipHeight, false, tx); !s) return s;
    }
    if (options.Progress) options.Progress(WalkProgress{h, tipHeight, false});
    return Ok();
  });
  // Reported after a failed walk too; only the returned status tells whether every block was
  // applied.
  if (options.Progress) options.Progress(WalkProgress{tipHeight, tipHeight, true});
  return walked;
}

Status replayMempool(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                     const NodeClient& node, std::uint32_t tipHeight) {
  Result<rpcMempool> mempool = node.Mempool();
  if (!mempool) return Fail(mempool.error());
  for (const rpcTx& tx : mempool->Tx) {
    // The pending flag makes isMature answer false, so these outputs are recorded as not yet
    // spendable.
    if (Status s = replayTx(params, watched, state, 0, tipHeight, true, tx); !s) return s;
  }
  return Ok();
}

}  // namespace vlt::chain
