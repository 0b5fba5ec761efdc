/*
 * Finds one transaction by replaying the chain and then the mempool, with a hook that looks at
 * each transaction before it is applied. On a match the hook builds the detail from the outputs
 * known at that moment. What depends on later transactions, namely which outputs have been spent,
 * is filled in once both replays are done.
 */
#include "chain/lookup.h"

#include <fmt/format.h>

#include <optional>
#include <set>

#include "address/script.h"
#include "base/text.h"
#include "chain/node_client.h"
#include "chain/node_values.h"
#include "chain/replay_internal.h"

namespace vlt::chain {
namespace {

// The detail of one transaction against the known outputs as they stand
// before it (Spent left false). The values of the known outputs were
// checked when they were replayed; those of `tx` are checked right after,
// when it is applied, so only the sums are checked here.
Result<TransactionDetail> buildTransactionDetail(const chaincfg::Params& params, const WatchedScripts& watched,
                                         const std::unordered_map<std::string, KnownOutput>& known,
                                         const rpcTx& tx, std::uint32_t height, std::uint32_t tipHeight,
                                         bool pending) {
  TransactionDetail d;
  d.TxHash = tx.Hash;
  d.Height = height;
  d.Pending = pending;
  d.Coinbase = tx.Coinbase;
  std::set<std::string> addresses;
  for (const rpcIn& in : tx.Vin) {
    TxInputDetail input{in.Hash, in.Index, {}, 0, false};
    // An input whose output isn't among the known ones stays in the list with an empty address and
    // value 0, and adds nothing to the sent total.
    if (auto it = known.find(OutpointKey(in.Hash, in.Index)); it != known.end()) {
      input.Address = it->second.Address;
      input.Value = it->second.Value;
      input.WalletOwned = it->second.WalletOwned;
    }
    if (input.WalletOwned) {
      const std::string spent = OutpointKey(in.Hash, in.Index);
      if (Status s = AddToTotal(d.Sent, input.Value, "sent total", spent); !s) return Fail(s.error());
      if (!input.Address.empty()) addresses.insert(input.Address);
    }
    d.Inputs.push_back(std::move(input));
  }
  for (const rpcOut& out : tx.Vout) {
    TxOutputDetail output{out.N, {}, out.Value, false, false};
    // A script that isn't valid hex or yields no address leaves the address empty; the output is
    // still listed.
    if (auto bytes = HexDecode(out.PkScript)) {
      if (auto addr = address::AddressFromPkScript(params, *bytes)) output.Address = std::move(*addr);
    }
    // Lower-casing makes the match independent of the letter case the node uses. A watched
    // script's own address replaces the one derived above.
    if (const std::string* owner = watched.Find(AsciiLower(out.PkScript))) {
      output.Address = *owner;
      output.WalletOwned = true;
      const std::string paid = OutpointKey(tx.Hash, out.N);
      if (Status s = AddToTotal(d.Received, out.Value, "received total", paid); !s) return Fail(s.error());
      addresses.insert(*owner);
    }
    d.Outputs.push_back(std::move(output));
  }
  // The set leaves the addresses sorted and without duplicates, even when one is both spent from
  // and paid.
  d.Addresses.assign(addresses.begin(), addresses.end());
  // Change paid back to the wallet counts in both totals and cancels out: 40 sent and 100 received
  // give 60.
  d.Net = d.Received - d.Sent;
  // The block itself counts as one: height 118 under tip 120 gives 3. The guard keeps the unsigned
  // subtraction from wrapping.
  if (!pending && tipHeight >= height) d.Confirmations = tipHeight - height + 1;
  return d;
}

}  // namespace

Result<TransactionDetail> FindTransaction(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                          const NodeClient& node, std::string_view txHash,
                                          const WalkOptions& options) {
  std::string wanted(TrimSpace(AsciiLower(txHash)));
  if (wanted.empty()) return Fail("transaction hash is required");
  // Read once and used for both replays and the confirmation counts, so they agree even if the
  // node gains a block meanwhile.
  Result<chainTip> tip = node.BestBlock();
  if (!tip) return Fail(tip.error());
  Result<WatchedScripts> watched = buildWatchedScripts(params, wallet);
  if (!watched) return Fail(watched.error());

  ReplayState state{NodeValues(params)};
  // Must be set before the walk: the hook reads state.known, and the last loop reads state.spent.
  state.trackKnownAndSpent = true;
  std::optional<TransactionDetail> found;
  state.beforeEachTx = [&](const rpcTx& tx, std::uint32_t height, bool pending) -> Status {
    if (!EqualFold(tx.Hash, wanted)) return Ok();
    Result<TransactionDetail> detail =
        buildTransactionDetail(params, *watched, state.known, tx, height, tip->Height, pending);
    if (!detail) return Fail(detail.error());
    found = std::move(*detail);
    return Ok();
  };
  // The chain goes first, so that a mempool transaction can resolve inputs that spend confirmed
  // outputs.
  if (Status s = walkChain(params, *watched, state, node, tip->Height, options); !s) return Fail(s.error());
  if (Status s = replayMempool(params, *watched, state, node, tip->Height); !s) return Fail(s.error());
  if (!found) return Fail(fmt::format("transaction {} not found", wanted));

  TransactionDetail& d = *found;
  d.BestHeight = tip->Height;
  if (!d.Pending && d.Height > 0 && d.Height <= tip->Height) d.Confirmations = tip->Height - d.Height + 1;
  // Spends come after the transaction that made the outputs, so this has to wait for both replays;
  // a spend still in the mempool counts too.
  for (TxOutputDetail& out : d.Outputs) out.Spent = state.spent.contains(OutpointKey(d.TxHash, out.Index));
  return std::move(*found);
}

}  // namespace vlt::chain
