#include "chain/scan.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "base/files.h"
#include "chain/node_client.h"
#include "chain/node_values.h"
#include "chain/replay_internal.h"

namespace vlt::chain {
namespace {

// The balance of a UTXO set whose values were checked on arrival; the sums
// are checked too, since many values within the supply can still overflow.
Result<Balance> BuildBalance(const std::unordered_map<std::string, UTXO>& utxos, const chainTip& tip) {
  Balance b;
  b.BestHeight = tip.Height;
  b.BestHash = tip.Hash;
  std::vector<UTXO> list;
  list.reserve(utxos.size());
  for (const auto& [key, u] : utxos) {
    if (Status s = AddToTotal(b.Total, u, "balance total"); !s) return Fail(s.error());
    Status part = u.Pending  ? AddToTotal(b.Pending, u, "pending balance")
                  : u.Mature ? AddToTotal(b.Spendable, u, "spendable balance")
                             : AddToTotal(b.Immature, u, "immature balance");
    if (!part) return Fail(part.error());
    list.push_back(u);
  }
  std::sort(list.begin(), list.end(), [](const UTXO& a, const UTXO& c) {
    if (a.Height != c.Height) return a.Height < c.Height;
    if (int cmp = a.TxHash.compare(c.TxHash); cmp != 0) return cmp < 0;
    return a.Vout < c.Vout;
  });
  b.UTXOCount = static_cast<std::int64_t>(list.size());
  b.UTXOs = std::move(list);
  return b;
}

// The fast path: one request per distinct wallet address. Nothing (nullopt)
// when a request fails: a node without the index answers 404 here, and
// whatever the reason, the full walk gives the same outputs, so that error
// is not shown. A reply with impossible values is a node to refuse, not a
// missing index, so its error ends the scan.
Result<std::optional<ScanResult>> scanAddressIndex(const WatchedScripts& watched, const NodeValues& values,
                                                   const NodeClient& node, const chainTip& tip) {
  std::unordered_map<std::string, UTXO> utxos;
  std::set<std::string> asked;
  for (const std::string& script : watched.scriptsInOrder) {
    const std::string& address = watched.byScript.at(script);
    if (address.empty() || !asked.insert(address).second) continue;
    Result<rpcAddressUTXOs> reply = node.AddressUTXOs(address);
    if (!reply) return std::nullopt;
    for (UTXO& u : reply->UTXOs) {
      if (u.Address.empty()) u.Address = address;
      if (Status s = values.Check(u); !s) return Fail(s.error());
      std::string key = OutpointKey(u.TxHash, u.Vout);
      utxos[key] = std::move(u);
    }
  }
  Result<Balance> balance = BuildBalance(utxos, tip);
  if (!balance) return Fail(balance.error());
  ScanResult result;
  result.Balance = std::move(*balance);
  std::vector<HistoryEntry> history;
  for (const UTXO& u : *result.Balance.UTXOs) {
    history.push_back(HistoryEntry{u.TxHash, u.Height, u.Pending, u.Coinbase, u.Value, 0, u.Value,
                                   {u.Address}});
  }
  std::stable_sort(history.begin(), history.end(), [](const HistoryEntry& a, const HistoryEntry& c) {
    if (a.Height != c.Height) return a.Height > c.Height;
    return a.TxHash.compare(c.TxHash) > 0;
  });
  result.History = std::move(history);
  return std::optional<ScanResult>(std::move(result));
}

}  // namespace

unsigned defaultWalkConnections() {
  static const unsigned connections = [] {
    // Enough to hide the round trip and spread decoding over the cores
    // without crowding a node that serves other clients too.
    unsigned n = 6;
    if (const std::string env = GetEnv("VLTWALLET_SCAN_CONNECTIONS"); !env.empty()) {
      char* end = nullptr;
      unsigned long v = std::strtoul(env.c_str(), &end, 10);
      if (*end == '\0' && v >= 1 && v <= 64) n = static_cast<unsigned>(v);
    }
    return n;
  }();
  return connections;
}

Result<ScanResult> ScanWallet(const chaincfg::Params& params, const wallet::Wallet& wallet, const NodeClient& node,
                              const WalkOptions& options) {
  Result<chainTip> tip = node.BestBlock();
  if (!tip) return Fail(tip.error());
  Result<WatchedScripts> watched = buildWatchedScripts(params, wallet);
  if (!watched) return Fail(watched.error());

  NodeValues values(params);
  Result<std::optional<ScanResult>> fast = scanAddressIndex(*watched, values, node, *tip);
  if (!fast) return Fail(fast.error());
  if (*fast) return std::move(**fast);

  ReplayState state(values);
  if (Status s = walkChain(params, *watched, state, node, tip->Height, options); !s) return Fail(s.error());
  if (Status s = replayMempool(params, *watched, state, node, tip->Height); !s) return Fail(s.error());
  Result<Balance> balance = BuildBalance(state.utxos, *tip);
  if (!balance) return Fail(balance.error());
  ScanResult result;
  result.Balance = std::move(*balance);
  result.History = std::move(state.history);
  return result;
}

}  // namespace vlt::chain
