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

namespace {

// What a scan's result depends on: the node and the wallet's keys.
std::string scanKey(const std::string& rpcURL, const wallet::Wallet& wallet) {
  // Labels are left out, so wallets that differ only in labels give the same key. Addresses and
  // public keys follow KeyList order, so the same keys in another order give a different one.
  std::string key = rpcURL;
  key += '\n';
  key += wallet.Network;
  for (const wallet::Key& k : wallet.KeyList()) {
    key += '\n';
    key += k.Address;
    key += ' ';
    key += k.PubKeyHex;
  }
  return key;
}

}  // namespace

// Copies the wallet and settings under the lock, then combines a shared scan with a node probe. A
// missing wallet and a failed scan still give an overview; other load errors, a failed Join and an
// abandoned scan are returned as errors.
Result<struct Overview> Service::Overview(std::stop_token cancel) {
  // A placeholder, so that the result can be assigned inside the locked block and used after it.
  Result<std::pair<wallet::Wallet, WalletSummary>> loaded = Fail("not loaded");
  struct Overview overview;
  {
    // The wallet, node URL and upstream settings are read under one lock, so they belong to the
    // same moment; the slow node calls below run after its release.
    std::lock_guard lock(mu_);
    loaded = loadWalletSummaryLocked();
    overview.RPCURL = rpcURL_;
    overview.Upstream = upstreamSettingsLocked();
  }
  const bool missing = !loaded && loaded.error().Is(ErrWalletNotFound);
  if (!loaded && !missing) return Fail(loaded.error());

  if (missing) {
    NodeStatus status = probeNode(overview.RPCURL, cancel);
    // probeNode returns a status, not an error, so a stop during the probe has to be checked for
    // here.
    if (cancel.stop_requested()) return Fail(ErrScanAbandoned());
    overview.Wallet.Path = walletPath_;
    overview.Wallet.BackupDir = backupDir_;
    overview.Wallet.Network = params_.Name;
    overview.Wallet.AddressHint = params_.AddressPrefix + "...";
    overview.Node = std::move(status);
    return overview;
  }

  overview.Wallet = std::move(loaded->second);
  // Must be built before the capture below moves the wallet out of loaded.
  const std::string key = scanKey(overview.RPCURL, loaded->first);
  // The scan runs under the stop token it is handed, not under cancel; this caller's own token
  // only goes to the probe and to Wait.
  Result<SharedScans::Ticket> ticket =
      scans_.Join(key, [this, wallet = std::move(loaded->first), url = overview.RPCURL](std::stop_token stop) {
        return chain::ScanWallet(params_, wallet, *node_->Connect(url, std::move(stop)));
      });
  if (!ticket) return Fail(ticket.error());
  NodeStatus status = probeNode(overview.RPCURL, cancel);
  Result<chain::ScanResult> scan = ticket->Wait(cancel);
  // Tested before the general failure below, which would otherwise show an abandoned wait as a
  // node error.
  if (!scan && scan.error().Is(ErrScanAbandoned)) return Fail(scan.error());
  if (!scan) {
    // A node failure is shown, not returned: the page still renders.
    status.Error = scan.error().message();
    overview.Node = std::move(status);
    return overview;
  }
  // A node that answered the scan but not the probe is online after all.
  if (status.BestHeight == 0 && scan->Balance.BestHeight > 0) {
    // With a probe height of 0 and a scan height of 120, the status is filled in from the scan and
    // reports height 120.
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
  // A failed lookup is returned to the caller, unlike a failed scan in Overview, which becomes
  // part of the result.
  return chain::FindTransaction(params_, loaded->Wallet, *node_->Connect(loaded->RPCURL), txHash);
}

}  // namespace vlt::service
