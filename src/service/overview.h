// The overview: everything one page view or desktop refresh shows, in one
// record (the wallet summary, the balance and history from a scan, the
// upstream profiles and the node's status). Built by Service::Overview.
//
// A plain value; `ToJson` writes the keys in declaration order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "chain/records.h"
#include "service/records.h"
#include "service/upstream.h"

namespace vlt::service {

struct Overview {
  WalletSummary Wallet;
  // From the scan; zero (with null "utxos") when there is no wallet or the
  // scan failed.
  chain::Balance Balance;
  // In the scan's order; null when there is no wallet or the scan failed.
  std::optional<std::vector<chain::HistoryEntry>> History;
  std::string RPCURL;
  UpstreamSettings Upstream;
  NodeStatus Node;

  Json ToJson() const;
};

}  // namespace vlt::service
