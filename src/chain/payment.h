// A payment as one sequence: scan the wallet through the node, build the
// draft from the scan's UTXOs, sign it with the wallet's keys and submit
// it. The console commands (drafttx, send) and the service's payments both
// go through here, so the steps and their errors are the same everywhere.
//
// Thread-safe; the wallet record is only read. Nothing reserves coins: two
// payments at once may pick the same outputs, and the node refuses the
// second.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "chain/replies.h"
#include "chain/scan.h"
#include "chain/txbuilder.h"
#include "chaincfg/params.h"
#include "wallet/wallet_file.h"

namespace vlt::chain {

class NodeClient;

// Scans the wallet and builds the unsigned draft paying `outputs` with
// `fee` (atoms), change to `changeAddress` or the first key. The scan's and
// BuildDraftTxMany's errors are returned unchanged.
[[nodiscard]] Result<DraftTx> Draft(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                    const NodeClient& node, std::span<const PaymentOutput> outputs,
                                    std::int64_t fee, std::string_view changeAddress,
                                    const WalkOptions& options = {});

struct Payment {
  DraftTx Draft;          // signed
  SubmitResult Submitted;  // as the node answered, "accepted" false included
};

// Draft, SignDraftTxWithPassphrase, then SubmitRawTransaction. The first
// failing step's error is returned unchanged.
[[nodiscard]] Result<Payment> Pay(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                  const NodeClient& node, std::span<const PaymentOutput> outputs,
                                  std::int64_t fee, std::string_view changeAddress,
                                  std::string_view passphrase, const WalkOptions& options = {});

}  // namespace vlt::chain
