// The overview and the transaction lookup: read the wallet under the lock,
// then ask the node without it.

#include "service/overview.h"

#include "base/json.h"
#include "chain/lookup.h"
#include "chain/node_client.h"
#include "chain/scan.h"
#include "service/service.h"

namespace vlt::service {

Json Overview::ToJson() const {
  Json out = Json::object();
  out["wallet"] = Wallet.ToJson();
  out["balance"] = chain::ToJson(Balance);
  out["history"] = ListOrNull(History, [](const chain::HistoryEntry& h) { return chain::ToJson(h); });
  out["rpc_url"] = RPCURL;
  out["upstream"] = Upstream.ToJson();
  out["node"] = Node.ToJson();
  return out;
}

Result<struct Overview> Service::Overview() {
  Result<std::pair<wallet::Wallet, WalletSummary>> loaded = Fail("not loaded");
  struct Overview overview;
  {
    std::lock_guard lock(mu_);
    loaded = loadWalletSummaryLocked();
    overview.RPCURL = rpcURL_;
    overview.Upstream = upstreamSettingsLocked();
  }
  const bool missing = !loaded && loaded.error().Is(ErrWalletNotFound);
  if (!loaded && !missing) return Fail(loaded.error());

  NodeStatus status = probeNode(overview.RPCURL);
  if (missing) {
    overview.Wallet.Path = walletPath_;
    overview.Wallet.BackupDir = backupDir_;
    overview.Wallet.Network = params_.Name;
    overview.Wallet.AddressHint = params_.AddressPrefix + "...";
    overview.Node = std::move(status);
    return overview;
  }

  overview.Wallet = std::move(loaded->second);
  Result<chain::ScanResult> scan = chain::ScanWallet(params_, loaded->first, *node_->Connect(overview.RPCURL));
  if (!scan) {
    // A node failure is shown, not returned: the page still renders.
    status.Error = scan.error().message();
    overview.Node = std::move(status);
    return overview;
  }
  // A node that answered the scan but not the probe is online after all.
  if (status.BestHeight == 0 && scan->Balance.BestHeight > 0) {
    status.Online = true;
    status.Endpoint = overview.RPCURL;
    status.Network = params_.Name;
    status.BestHeight = scan->Balance.BestHeight;
    status.BestHash = scan->Balance.BestHash;
    status.ScannedAt = Timestamp::Now();
  }
  overview.Balance = std::move(scan->Balance);
  overview.History = std::move(scan->History);
  overview.Node = std::move(status);
  return overview;
}

Result<chain::TransactionDetail> Service::TransactionDetail(std::string_view txHash) {
  Result<LoadedForNode> loaded = loadForNode();
  if (!loaded) return Fail(loaded.error());
  return chain::FindTransaction(params_, loaded->Wallet, *node_->Connect(loaded->RPCURL), txHash);
}

}  // namespace vlt::service
