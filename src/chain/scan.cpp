#include "chain/scan.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/files.h"
#include "chain/index_order_tasks.h"
#include "chain/node_client.h"
#include "chain/replay_internal.h"

namespace vlt::chain {
namespace {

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
  std::sort(list.begin(), list.end(), [](const UTXO& a, const UTXO& c) {
    if (a.Height != c.Height) return a.Height < c.Height;
    if (int cmp = a.TxHash.compare(c.TxHash); cmp != 0) return cmp < 0;
    return a.Vout < c.Vout;
  });
  b.UTXOCount = static_cast<std::int64_t>(list.size());
  b.UTXOs = std::move(list);
  return b;
}

// VLTWALLET_SCAN_CONNECTIONS when it holds a number from 1 to 64, else 0.
unsigned connectionsFromEnvironment() {
  static const unsigned connections = [] {
    unsigned n = 0;
    if (const std::string env = GetEnv("VLTWALLET_SCAN_CONNECTIONS"); !env.empty()) {
      char* end = nullptr;
      unsigned long v = std::strtoul(env.c_str(), &end, 10);
      if (*end == '\0' && v >= 1 && v <= 64) n = static_cast<unsigned>(v);
    }
    return n;
  }();
  return connections;
}

unsigned capByEnvironment(unsigned limit) {
  const unsigned env = connectionsFromEnvironment();
  return env != 0 ? std::min(env, limit) : limit;
}

}  // namespace

Result<ScanResult> scanAddressIndex(const WatchedScripts& watched, const NodeClient& node, const chainTip& tip,
                                    unsigned connections) {
  std::vector<std::string> addresses;
  std::set<std::string> asked;
  for (const std::string& script : watched.scriptsInOrder) {
    const std::string& address = watched.byScript.at(script);
    if (address.empty() || !asked.insert(address).second) continue;
    addresses.push_back(address);
  }
  std::vector<rpcAddressUTXOs> replies(addresses.size());
  Status fetched = RunInIndexOrder(addresses.size(), connections, [&](std::size_t i) -> Status {
    Result<rpcAddressUTXOs> reply = node.AddressUTXOs(addresses[i]);
    if (!reply) return Fail(reply.error());
    replies[i] = std::move(*reply);
    return Ok();
  });
  if (!fetched) return Fail(fetched.error());

  std::unordered_map<std::string, UTXO> utxos;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    for (UTXO& u : replies[i].UTXOs) {
      if (u.Address.empty()) u.Address = addresses[i];
      std::string key = OutpointKey(u.TxHash, u.Vout);
      utxos[key] = std::move(u);
    }
  }
  ScanResult result;
  result.Balance = BuildBalance(utxos, tip);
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
  return result;
}

unsigned defaultWalkConnections() { return capByEnvironment(kMaxWalkConnections); }
unsigned defaultIndexConnections() { return capByEnvironment(kMaxIndexConnections); }

Result<ScanResult> ScanWallet(const chaincfg::Params& params, const wallet::Wallet& wallet, const NodeClient& node,
                              const WalkOptions& options) {
  Result<chainTip> tip = node.BestBlock();
  if (!tip) return Fail(tip.error());
  Result<WatchedScripts> watched = buildWatchedScripts(params, wallet);
  if (!watched) return Fail(watched.error());

  // A node without the index answers 404 here; whatever the reason, the
  // full walk gives the same outputs, so its error is not shown.
  const unsigned indexConnections =
      options.IndexConnections != 0 ? options.IndexConnections : defaultIndexConnections();
  if (Result<ScanResult> fast = scanAddressIndex(*watched, node, *tip, indexConnections)) return fast;

  ReplayState state;
  if (Status s = walkChain(params, *watched, state, node, tip->Height, options); !s) return Fail(s.error());
  if (Status s = replayMempool(params, *watched, state, node, tip->Height); !s) return Fail(s.error());
  ScanResult result;
  result.Balance = BuildBalance(state.utxos, *tip);
  result.History = std::move(state.history);
  return result;
}

}  // namespace vlt::chain
