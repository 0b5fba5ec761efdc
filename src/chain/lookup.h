// Transaction lookup: one transaction found by its hash and explained from
// the wallet's point of view (what each input spent and whether it was the
// wallet's, which outputs pay the wallet and which have since been spent,
// how many confirmations it has). The record, `TransactionDetail`, is in
// records.h.
//
// The node has no lookup by hash, so FindTransaction replays the whole
// chain and then the mempool with the scan's transaction step, keeping
// every output it has seen so that inputs resolve to what they spend.
// Nothing is cached between lookups. Thread-safe.
#pragma once

#include <string_view>

#include "base/error.h"
#include "chain/records.h"
#include "chain/scan.h"
#include "chaincfg/params.h"
#include "wallet/wallet_file.h"

namespace vlt::chain {

class NodeClient;

// Finds the transaction whose hash equals `txHash` (lower-cased and trimmed
// first; compared without regard to letter case) in the chain or the
// mempool. The replay runs to the end, so later spends are seen; the last
// match wins. Fails with "transaction hash is required", "transaction %s
// not found" (the normalised hash), or the node's and watched-script
// errors unchanged.
[[nodiscard]] Result<TransactionDetail> FindTransaction(const chaincfg::Params& params,
                                                        const wallet::Wallet& wallet, const NodeClient& node,
                                                        std::string_view txHash,
                                                        const WalkOptions& options = {});

}  // namespace vlt::chain
