// Payments: parse the amounts, load the wallet under the lock, then make
// the payment (chain/payment.h: scan, build, sign, submit) without it.
// Nothing reserves coins: two payments at once may pick the same outputs,
// and the node refuses the second.

#include <fmt/format.h>

#include "base/text.h"
#include "chain/node_client.h"
#include "chain/payment.h"
#include "service/service.h"
#include "wallet/amount.h"

namespace vlt::service {

namespace {

// Used when the fee is left empty.
constexpr std::string_view kDefaultFee = "0.0001";

// An empty or all-space fee becomes the default, while "0" is parsed as written. The "fee" prefix
// on errors tells them apart from amount errors.
Result<std::int64_t> parseFee(std::string_view fee) {
  std::string_view text = TrimSpace(fee);
  if (text.empty()) text = kDefaultFee;
  Result<std::int64_t> atoms = wallet::ParseVLTAmount(text);
  if (!atoms) return Fail(Error::Wrap("fee", atoms.error()));
  return atoms;
}

}  // namespace

// The shared last step of Send and SendMany, which parse all amounts into atoms first. A
// destination given here replaces the draft's own in the response; nullopt keeps the draft's.
Result<SendResponse> Service::pay(const std::vector<chain::PaymentOutput>& outputs, std::int64_t fee,
                                  std::string_view change, std::string_view passphrase,
                                  std::optional<std::string> destination) {
  Result<LoadedForNode> loaded = loadForNode();
  if (!loaded) return Fail(loaded.error());
  // Works on the wallet and node URL that loadForNode returned, so both come from the same load.
  Result<chain::Payment> paid =
      chain::Pay(params_, loaded->Wallet, *node_->Connect(loaded->RPCURL), outputs, fee, change, passphrase);
  if (!paid) return Fail(paid.error());

  // The totals, fee and change in the response come from the draft that was built, not from the
  // arguments.
  const chain::DraftTx& draft = paid->Draft;
  const chain::SubmitResult& submitted = paid->Submitted;
  return SendResponse{
      .Accepted = submitted.Accepted,
      .TxID = submitted.TxID,
      .MempoolSize = submitted.MempoolSize,
      .InputTotal = draft.InputTotal,
      .OutputTotal = draft.OutputTotal,
      .Fee = draft.Fee,
      .Change = draft.Change,
      .ChangeAddr = draft.ChangeAddr,
      .Destination = destination.value_or(draft.Destination),
  };
}

Result<SendResponse> Service::Send(std::string_view to, std::string_view amount, std::string_view fee,
                                   std::string_view change, std::string_view passphrase) {
  // Amount and fee are both parsed before pay loads the wallet, so bad input fails without
  // reaching the node. When both are bad, the amount is the one reported.
  Result<std::int64_t> atoms = wallet::ParseVLTAmount(amount);
  if (!atoms) return Fail(Error::Wrap("amount", atoms.error()));
  Result<std::int64_t> feeAtoms = parseFee(fee);
  if (!feeAtoms) return Fail(feeAtoms.error());
  // The recipient is used exactly as received.
  return pay({chain::PaymentOutput{std::string(to), *atoms}}, *feeAtoms, change, passphrase, std::nullopt);
}

// Makes one payment with an output per request, in the order given. All requests are checked
// before pay is called, so one bad entry stops the whole batch and nothing is sent.
Result<SendResponse> Service::SendMany(const std::vector<PaymentRequest>& payments, std::string_view fee,
                                       std::string_view change, std::string_view passphrase) {
  if (payments.empty()) return Fail("at least one payment is required");
  std::vector<chain::PaymentOutput> outputs;
  std::int64_t total = 0;
  for (const PaymentRequest& payment : payments) {
    // Trimmed here, unlike the recipient in Send, so an address of spaces alone counts as empty.
    const std::string_view address = TrimSpace(payment.To);
    Result<std::int64_t> atoms = wallet::ParseVLTAmount(payment.Amount);
    if (!atoms) return Fail(Error::Wrap(fmt::format("amount for {}", address), atoms.error()));
    if (address.empty()) return Fail("payment address is required");
    // The builtin returns true when the sum does not fit in 64 bits: 9223372036854775807 plus 1 is
    // refused. The total serves only this check and leaves out the fee; pay receives the separate
    // outputs.
    if (__builtin_add_overflow(total, *atoms, &total)) return Fail("amount overflow");
    outputs.push_back(chain::PaymentOutput{std::string(address), *atoms});
  }
  Result<std::int64_t> feeAtoms = parseFee(fee);
  if (!feeAtoms) return Fail(feeAtoms.error());
  // Three requests give the destination "3 payments", as no single address describes the batch.
  return pay(outputs, *feeAtoms, change, passphrase, fmt::format("{} payments", payments.size()));
}

}  // namespace vlt::service
