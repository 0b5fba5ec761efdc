/*
 * Turns a node's JSON replies into a wallet's balance and history. ScanWallet reads the tip, maps
 * the wallet's output scripts to addresses, and tries scanAddressIndex. If that fails, walkChain
 * and then replayMempool push transactions through applyTxWithRefs, which builds up a single
 * ReplayState. Order matters on that route, because an input can only remove an output that an
 * earlier transaction has put into the state. Both routes end in BuildBalance, which sums and
 * sorts the outputs.
 */
#include "wallet/scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "address/address.h"
#include "address/script.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "wallet/hex.h"

namespace vlt::wallet {
namespace {

const NodeClient& ClientOf(const WalkOptions& options) {
  return options.Client != nullptr ? *options.Client : DefaultNodeClient();
}

// Puts each output into exactly one of the three parts, so they add up to Total. UTXOs is set even
// for an empty map, which gives an empty list rather than null.
Balance BuildBalance(const std::unordered_map<std::string, UTXO>& utxos, const chainTip& tip) {
  Balance b;
  b.BestHeight = tip.Height;
  b.BestHash = tip.Hash;
  std::vector<UTXO> list;
  list.reserve(utxos.size());
  for (const auto& [key, u] : utxos) {
    b.Total += u.Value;
    if (u.Pending) {
      b.Pending += u.Value;
    } else if (u.Mature) {
      b.Spendable += u.Value;
    } else {
      b.Immature += u.Value;
    }
    list.push_back(u);
  }
  // The map iterates in no fixed order. Hash and Vout break ties between equal heights, so the
  // same set of outputs gives the same list every time.
  std::sort(list.begin(), list.end(), [](const UTXO& a, const UTXO& c) {
    if (a.Height != c.Height) return a.Height < c.Height;
    if (int cmp = a.TxHash.compare(c.TxHash); cmp != 0) return cmp < 0;
    return a.Vout < c.Vout;
  });
  b.UTXOCount = static_cast<std::int64_t>(list.size());
  b.UTXOs = std::move(list);
  return b;
}

void replayTx(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
              std::uint32_t height, std::uint32_t tipHeight, bool pending, const rpcTx& tx) {
  // The hook runs before the state changes, so it still sees the outputs this transaction is about
  // to spend.
  if (state.beforeEachTx) state.beforeEachTx(tx, height, pending);
  applyTxWithRefs(params, watched, state, height, tipHeight, pending, tx);
}

// The fast path: one request per distinct wallet address.
Result<ScanResult> scanAddressIndex(const WatchedScripts& watched, std::string_view base,
                                    const chainTip& tip, const WalkOptions& options) {
  const NodeClient& client = ClientOf(options);
  std::unordered_map<std::string, UTXO> utxos;
  std::set<std::string> asked;
  for (const std::string& script : watched.scriptsInOrder) {
    const std::string& address = watched.byScript.at(script);
    // Keys that share a stored address cost one request, and an empty address gives nothing to ask
    // for.
    if (address.empty() || !asked.insert(address).second) continue;
    rpcAddressUTXOs reply;
    // One failed request drops everything gathered so far, so a partial balance is never returned
    // and ScanWallet can fall back to the full walk.
    if (Status s = client.getJSON(addressUTXOsURL(base, address), reply); !s) return Fail(s.error());
    for (UTXO& u : reply.UTXOs) {
      if (u.Address.empty()) u.Address = address;
      std::string key = OutpointKey(u.TxHash, u.Vout);
      // Keyed by outpoint, so an output reported under two addresses is counted once, with the
      // later reply kept.
      utxos[key] = std::move(u);
    }
  }
  ScanResult result;
  result.Balance = BuildBalance(utxos, tip);
  std::vector<HistoryEntry> history;
  for (const UTXO& u : *result.Balance.UTXOs) {
    // These outputs are all unspent, so Sent is 0 and Net equals Received. A transaction with
    // wallet outputs of 5 and 7 gives two entries, not one of 12.
    history.push_back(HistoryEntry{u.TxHash, u.Height, u.Pending, u.Coinbase, u.Value, 0, u.Value,
                                   {u.Address}});
  }
  // The sort must be stable: entries carry no Vout, so outputs of one transaction keep the order
  // BuildBalance gave them.
  std::stable_sort(history.begin(), history.end(), [](const HistoryEntry& a, const HistoryEntry& c) {
    if (a.Height != c.Height) return a.Height > c.Height;
    return a.TxHash.compare(c.TxHash) > 0;
  });
  result.History = std::move(history);
  return result;
}

}  // namespace

// Matches the text exactly, so callers pass lower-case hex. The pointer refers into byScript and
// is valid only while that entry exists.
const std::string* WatchedScripts::Find(std::string_view scriptHex) const {
  auto it = byScript.find(std::string(scriptHex));
  return it == byScript.end() ? nullptr : &it->second;
}

Result<WatchedScripts> buildWatchedScripts(const chaincfg::Params& params, const Wallet& wallet) {
  WatchedScripts watched;
  for (const Key& key : wallet.KeyList()) {
    Result<std::vector<std::uint8_t>> pub = DecodeHex(key.PubKeyHex);
    if (!pub) return Fail(Error::Wrap(fmt::format("wallet pubkey {}", Quote(key.Label)), pub.error()));
    Result<address::PubKeyAddress> derived = address::AddressFromPubKey(params, *pub);
    if (!derived) return Fail(derived.error());
    std::string script = HexEncode(derived->PkScript);
    // Two keys with the same public key derive the same script. The later key's address wins,
    // while the script keeps its first place in scriptsInOrder.
    auto [it, inserted] = watched.byScript.insert_or_assign(script, key.Address);
    if (inserted) watched.scriptsInOrder.push_back(script);
  }
  return watched;
}

bool isMature(const chaincfg::Params& params, bool coinbase, bool pending, std::uint32_t height,
              std::uint32_t tipHeight) {
  if (pending) return false;
  if (!coinbase) return true;
  // The test is whether the next block, tip + 1, may spend the output. If CoinbaseMaturity were
  // 100, a coinbase at height 50 would turn mature at tip 149, as 150 >= 150.
  return static_cast<std::uint32_t>(tipHeight + 1) >= static_cast<std::uint32_t>(height + params.CoinbaseMaturity);
}

// Nets a transaction into a single history entry: spending a wallet output of 10 and paying 7 back
// to the wallet gives Sent 10, Received 7 and Net -3. The set of touched addresses makes the
// entry's list sorted and free of duplicates.
void applyTxWithRefs(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                     std::uint32_t height, std::uint32_t tipHeight, bool pending, const rpcTx& tx) {
  std::set<std::string> touched;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  for (const rpcIn& in : tx.Vin) {
    std::string key = OutpointKey(in.Hash, in.Index);
    auto it = state.utxos.find(key);
    if (it != state.utxos.end()) {
      // Address and value are read before the erase, which invalidates the iterator.
      touched.insert(it->second.Address);
      sent += it->second.Value;
      state.utxos.erase(it);
    }
    // Every input's outpoint is recorded here, whether or not the wallet owned it.
    if (state.trackKnownAndSpent) state.spent.insert(std::move(key));
  }
  for (const rpcOut& out : tx.Vout) {
    // The watched scripts are lower-case hex, so the node's text is lowered before the lookup.
    std::string script = AsciiLower(out.PkScript);
    const std::string* owner = watched.Find(script);
    if (state.trackKnownAndSpent) {
      KnownOutput known{{}, out.Value, false};
      if (auto bytes = HexDecode(out.PkScript)) {
        if (auto addr = address::AddressFromPkScript(params, *bytes)) {
          known.Address = std::move(*addr);
          known.WalletOwned = owner != nullptr;
        }
      }
      // Recorded even when the script yields no address, so a later input can still find the
      // value.
      state.known[OutpointKey(tx.Hash, out.N)] = std::move(known);
    }
    if (owner == nullptr) continue;
    touched.insert(*owner);
    // Maturity is judged against the tip, not the block being replayed, so the stored flag already
    // holds for the end of the scan.
    state.utxos[OutpointKey(tx.Hash, out.N)] =
        UTXO{*owner, tx.Hash, out.N, out.Value, height, tx.Coinbase,
             isMature(params, tx.Coinbase, pending, height, tipHeight), pending};
    received += out.Value;
  }
  // Tests the two sums rather than their difference: a transaction that spends 5 and receives 5 is
  // still recorded, with Net 0.
  if (received == 0 && sent == 0) return;
  if (!state.history) state.history.emplace();
  state.history->push_back(HistoryEntry{tx.Hash, height, pending, tx.Coinbase, received, sent,
                                        received - sent, {touched.begin(), touched.end()}});
}

unsigned defaultWalkConnections() {
  // A static local is initialised once, so the environment is read on the first call and later
  // changes to it have no effect.
  static const unsigned connections = [] {
    // Enough to hide the round trip and spread decoding over the cores
    // without crowding a node that serves other clients too.
    unsigned n = 6;
    if (const std::string env = GetEnv("VLTWALLET_SCAN_CONNECTIONS"); !env.empty()) {
      char* end = nullptr;
      unsigned long v = std::strtoul(env.c_str(), &end, 10);
      // The end check refuses trailing text such as "8x". Like 0 or 65, it leaves the default of
      // 6.
      if (*end == '\0' && v >= 1 && v <= 64) n = static_cast<unsigned>(v);
    }
    return n;
  }();
  return connections;
}

Status walkChain(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                 std::string_view base, std::uint32_t tipHeight, const WalkOptions& options) {
  const NodeClient& client = ClientOf(options);
  unsigned connections = options.Connections != 0 ? options.Connections : defaultWalkConnections();
  // Widened first, because adding 1 to the largest 32-bit height would wrap to 0 and walk nothing.
  std::uint64_t count = std::uint64_t{tipHeight} + 1;
  auto apply = [&](std::uint64_t h, const rpcBlock& block) -> Status {
    for (const rpcTx& tx : block.Tx) replayTx(params, watched, state, block.Height, tipHeight, false, tx);
    if (options.Progress) options.Progress(WalkProgress{static_cast<std::uint32_t>(h), tipHeight, false});
    return Ok();
  };
  Status walked = Ok();
  if (connections <= 1) {
    for (std::uint64_t h = 0; h < count && walked; ++h) {
      rpcBlock block;
      walked = client.getJSON(blockURL(base, static_cast<std::uint32_t>(h)), block);
      if (walked) walked = apply(h, block);
    }
  } else {
    // ReplayState has no lock, so this relies on apply being called for one block at a time, in
    // height order.
    walked = client.getJSONInOrder<rpcBlock>(
        count, connections, [&](std::uint64_t h) { return blockURL(base, static_cast<std::uint32_t>(h)); },
        apply);
  }
  // Sent after a failure too, with the tip as Height, so only the returned status tells whether
  // the walk was complete.
  if (options.Progress) options.Progress(WalkProgress{tipHeight, tipHeight, true});
  return walked;
}

Status replayMempool(const chaincfg::Params& params, const WatchedScripts& watched, ReplayState& state,
                     std::string_view base, std::uint32_t tipHeight, const WalkOptions& options) {
  rpcMempool mempool;
  if (Status s = ClientOf(options).getJSON(mempoolURL(base), mempool); !s) return s;
  // Must follow walkChain on the same state, so that mempool inputs find the confirmed outputs
  // they spend and remove them from the balance.
  for (const rpcTx& tx : mempool.Tx) replayTx(params, watched, state, 0, tipHeight, true, tx);
  return Ok();
}

Result<ScanResult> ScanWallet(const chaincfg::Params& params, const Wallet& wallet, std::string_view rpcURL,
                              const WalkOptions& options) {
  std::string base = TrimBaseURL(rpcURL);
  chainTip tip;
  // The tip is read once and serves as the walk's end, the maturity reference and the reported
  // best block, so these agree even if the chain grows meanwhile.
  if (Status s = ClientOf(options).getJSON(bestBlockURL(base), tip); !s) return Fail(s.error());
  Result<WatchedScripts> watched = buildWatchedScripts(params, wallet);
  if (!watched) return Fail(watched.error());

  // A node without the index answers 404 here; whatever the reason, the
  // full walk gives the same outputs, so its error is not shown.
  if (Result<ScanResult> fast = scanAddressIndex(*watched, base, tip, options)) return fast;

  ReplayState state;
  if (Status s = walkChain(params, *watched, state, base, tip.Height, options); !s) return Fail(s.error());
  if (Status s = replayMempool(params, *watched, state, base, tip.Height, options); !s) {
    return Fail(s.error());
  }
  ScanResult result;
  result.Balance = BuildBalance(state.utxos, tip);
  result.History = std::move(state.history);
  return result;
}

Json ToJson(const Balance& balance) {
  Json out = Json::object();
  out["total"] = balance.Total;
  out["spendable"] = balance.Spendable;
  out["immature"] = balance.Immature;
  out["pending"] = balance.Pending;
  out["utxo_count"] = balance.UTXOCount;
  out["best_height"] = balance.BestHeight;
  out["best_hash"] = balance.BestHash;
  // ToJson is overloaded, so its bare name could not be passed here; the lambda selects the UTXO
  // form.
  out["utxos"] = ListOrNull(balance.UTXOs, [](const UTXO& u) { return ToJson(u); });
  return out;
}

Json ToJson(const HistoryEntry& entry) {
  Json out = Json::object();
  out["tx_hash"] = entry.TxHash;
  out["height"] = entry.Height;
  out["pending"] = entry.Pending;
  out["coinbase"] = entry.Coinbase;
  out["received"] = entry.Received;
  out["sent"] = entry.Sent;
  out["net"] = entry.Net;
  out["addresses"] = entry.Addresses;
  return out;
}

}  // namespace vlt::wallet
