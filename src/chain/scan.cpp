#include "chain/scan.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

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

Result<std::optional<std::vector<rpcAddressUTXOs>>> fetchAddressIndex(const WatchedScripts& watched,
                                                                      const NodeValues& values,
                                                                      const NodeClient& node, unsigned connections) {
  std::vector<std::string> addresses;
  std::set<std::string> asked;
  for (const std::string& script : watched.scriptsInOrder) {
    const std::string& address = watched.byScript.at(script);
    if (address.empty() || !asked.insert(address).second) continue;
    addresses.push_back(address);
  }
  // Replies come in key order whatever order they arrive in, so the first
  // failure in key order decides, as it would asking one address after
  // the other. A failed request means no index (its error is not shown);
  // impossible values are a node to refuse.
  std::vector<rpcAddressUTXOs> replies(addresses.size());
  bool requestFailed = false;
  Status fetched = node.AddressUTXOsInOrder(
      addresses, connections, [&](std::size_t i, Result<rpcAddressUTXOs> reply) -> Status {
        if (!reply) {
          requestFailed = true;
          return Fail(reply.error());
        }
        for (UTXO& u : reply->UTXOs) {
          if (u.Address.empty()) u.Address = addresses[i];
          if (Status s = values.Check(u); !s) return s;
        }
        replies[i] = std::move(*reply);
        return Ok();
      });
  if (!fetched) {
    if (requestFailed) return std::nullopt;
    return Fail(fetched.error());
  }
  return std::optional<std::vector<rpcAddressUTXOs>>(std::move(replies));
}

Result<ScanResult> addressIndexView(std::vector<rpcAddressUTXOs> replies, const chainTip& tip) {
  std::unordered_map<std::string, UTXO> utxos;
  for (rpcAddressUTXOs& reply : replies) {
    for (UTXO& u : reply.UTXOs) {
      std::string key = OutpointKey(u.TxHash, u.Vout);
      utxos[key] = std::move(u);
    }
  }
  Result<Balance> balance = BuildBalance(utxos, tip);
  if (!balance) return Fail(balance.error());
  std::vector<HistoryEntry> history;
  if (balance->UTXOs) {
    history.reserve(balance->UTXOs->size());
    for (const UTXO& u : *balance->UTXOs) {
      history.push_back(HistoryEntry{u.TxHash, u.Height, u.Pending, u.Coinbase, u.Value, 0, u.Value,
                                     {u.Address}});
    }
  }
  ScanResult result;
  result.Balance = std::move(*balance);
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
  const unsigned indexConnections =
      options.IndexConnections != 0 ? options.IndexConnections : defaultIndexConnections();
  // With more than one request allowed in flight, the tip is asked for
  // beside the address lookups rather than before them: the view needs it
  // only once the replies are in, and a distant node then answers both in
  // one round trip. Its failure still decides over everything after it,
  // whatever the lookups gave.
  Result<chainTip> tip = Fail("the tip was not asked for");
  std::optional<std::jthread> asking;
  if (indexConnections > 1) {
    try {
      asking.emplace([&] { tip = node.BestBlock(); });
    } catch (const std::system_error&) {
      // No thread to spare: one request after the other.
    }
  }
  if (!asking) {
    tip = node.BestBlock();
    if (!tip) return Fail(tip.error());
  }
  auto waitForTip = [&]() -> const Result<chainTip>& {
    if (asking) {
      asking->join();
      asking.reset();
    }
    return tip;
  };

  Result<WatchedScripts> watched = buildWatchedScripts(params, wallet);
  if (!watched) {
    if (!waitForTip()) return Fail(tip.error());
    return Fail(watched.error());
  }
  NodeValues values(params);
  Result<std::optional<std::vector<rpcAddressUTXOs>>> indexed =
      fetchAddressIndex(*watched, values, node, indexConnections);
  if (!waitForTip()) return Fail(tip.error());
  if (!indexed) return Fail(indexed.error());
  if (*indexed) return addressIndexView(std::move(**indexed), *tip);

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
