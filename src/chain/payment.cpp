/*
 * Chains the payment steps so that each starts only when the one before succeeded: the scanned
 * balance feeds the draft, the draft is signed in place, and its transaction is then submitted.
 */
#include "chain/payment.h"

#include "chain/node_client.h"

namespace vlt::chain {

Result<DraftTx> Draft(const chaincfg::Params& params, const wallet::Wallet& wallet, const NodeClient& node,
                      std::span<const PaymentOutput> outputs, std::int64_t fee, std::string_view changeAddress,
                      const WalkOptions& options) {
  // Each call scans afresh; only the balance is used and the history is dropped.
  Result<ScanResult> scan = ScanWallet(params, wallet, node, options);
  if (!scan) return Fail(scan.error());
  return BuildDraftTxMany(params, wallet, outputs, fee, changeAddress, scan->Balance);
}

Result<Payment> Pay(const chaincfg::Params& params, const wallet::Wallet& wallet, const NodeClient& node,
                    std::span<const PaymentOutput> outputs, std::int64_t fee, std::string_view changeAddress,
                    std::string_view passphrase, const WalkOptions& options) {
  Result<DraftTx> draft = Draft(params, wallet, node, outputs, fee, changeAddress, options);
  if (!draft) return Fail(draft.error());
  if (Status s = SignDraftTxWithPassphrase(params, wallet, passphrase, *draft); !s) return Fail(s.error());
  Result<SubmitResult> submitted = node.SubmitRawTransaction(draft->Tx);
  // Getting past this line means only that the node answered; callers must read Submitted to learn
  // whether it accepted the transaction.
  if (!submitted) return Fail(submitted.error());
  return Payment{std::move(*draft), std::move(*submitted)};
}

}  // namespace vlt::chain
