// The commands that need a node: balance and history report what the
// wallet owns and what happened to it; drafttx builds (and may sign) a
// payment without sending it; send builds, signs and submits one. None of
// them writes the wallet file. Each writes its output only after the last
// step that can fail, so a failure prints nothing on standard output.

#include <fmt/format.h>

#include <string>

#include "base/text.h"
#include "cli/commands.h"
#include "cli/scan_progress.h"
#include "wallet/amount.h"
#include "wallet/rpc_client.h"
#include "wallet/scan.h"
#include "wallet/txbuilder.h"
#include "wallet/wallet_file.h"

namespace vlt::cli {
namespace {

std::string VLT(std::int64_t atoms) { return wallet::FormatVLT(atoms) + " VLT"; }

struct ScannedWallet {
  const chaincfg::Params* params;
  wallet::Wallet wallet;
  wallet::ScanResult scan;
};

// Select the network, load the wallet and scan it through the node.
Result<ScannedWallet> loadAndScan(const WalletFlags& wf, const std::string& rpcURL) {
  Result<WalletTarget> target = walletPathFromFlags(wf.network, wf.walletDir);
  if (!target) return Fail(target.error());
  Result<wallet::Wallet> w = wallet::Load(target->path);
  if (!w) return Fail(w.error());
  Result<wallet::ScanResult> scan = wallet::ScanWallet(*target->params, *w, rpcURL, terminalWalkOptions());
  if (!scan) return Fail(scan.error());
  return ScannedWallet{target->params, std::move(*w), std::move(*scan)};
}

// The options drafttx and send share.
struct PaymentFlags {
  WalletFlags wallet;
  std::string& rpc;
  std::string& to;
  std::string& amount;
  std::string& fee;
  std::string& change;
};

PaymentFlags addPaymentFlags(FlagSet& flags) {
  WalletFlags wf = addWalletFlags(flags);
  std::string& rpc = addRPCFlag(flags);
  std::string& to = flags.String("to", "", "destination address");
  std::string& amount = flags.String("amount", "", "amount in VLT");
  std::string& fee = flags.String("fee", "0.0001", "fee in VLT");
  std::string& change = flags.String("change", "", "change address; defaults to first wallet address");
  return PaymentFlags{wf, rpc, to, amount, fee, change};
}

struct BuiltPayment {
  ScannedWallet scanned;
  wallet::DraftTx draft;
};

// Steps shared by drafttx and send: check the destination, read the
// amounts (before the network or the wallet file are looked at), load,
// scan and build the unsigned draft.
Result<BuiltPayment> buildPayment(const PaymentFlags& pf) {
  if (pf.to.empty()) return Fail("destination address is required");
  Result<std::int64_t> amount = wallet::ParseVLTAmount(pf.amount);
  if (!amount) return Fail(Error::Wrap("amount", amount.error()));
  Result<std::int64_t> fee = wallet::ParseVLTAmount(pf.fee);
  if (!fee) return Fail(Error::Wrap("fee", fee.error()));
  Result<ScannedWallet> scanned = loadAndScan(pf.wallet, pf.rpc);
  if (!scanned) return Fail(scanned.error());
  Result<wallet::DraftTx> draft = wallet::BuildDraftTx(*scanned->params, scanned->wallet, pf.to, *amount, *fee,
                                                       pf.change, scanned->scan.Balance);
  if (!draft) return Fail(draft.error());
  return BuiltPayment{std::move(*scanned), std::move(*draft)};
}

Status signPayment(BuiltPayment& payment, std::string_view passphraseFlag) {
  std::string passphrase = resolvePassphrase(passphraseFlag, kPassphraseEnv);
  Status signedTx = wallet::SignDraftTxWithPassphrase(*payment.scanned.params, payment.scanned.wallet,
                                                      passphrase, payment.draft);
  SecureWipe(passphrase);
  return signedTx;
}

std::string statusOf(const wallet::UTXO& u) {
  if (u.Pending) return "pending";
  return u.Mature ? "spendable" : "immature";
}

}  // namespace

Status balance(Args args) {
  FlagSet flags = newFlagSet("balance");
  WalletFlags wf = addWalletFlags(flags);
  std::string& rpc = addRPCFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;
  Result<ScannedWallet> scanned = loadAndScan(wf, rpc);
  if (!scanned) return Fail(scanned.error());

  const wallet::Balance& b = scanned->scan.Balance;
  std::string out = fmt::format(
      "best_height: {}\nbest_hash: {}\ntotal: {}\nspendable: {}\nimmature: {}\npending: {}\nutxos: {}\n",
      b.BestHeight, b.BestHash, VLT(b.Total), VLT(b.Spendable), VLT(b.Immature), VLT(b.Pending), b.UTXOCount);
  if (b.UTXOs) {
    for (const wallet::UTXO& u : *b.UTXOs) {
      out += fmt::format("{}:{} {} {} height={} status={}\n", u.TxHash, u.Vout, VLT(u.Value), u.Address, u.Height,
                         statusOf(u));
    }
  }
  fmt::print("{}", out);
  return Ok();
}

Status history(Args args) {
  FlagSet flags = newFlagSet("history");
  WalletFlags wf = addWalletFlags(flags);
  std::string& rpc = addRPCFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;
  Result<ScannedWallet> scanned = loadAndScan(wf, rpc);
  if (!scanned) return Fail(scanned.error());

  std::string out;
  if (scanned->scan.History) {
    for (const wallet::HistoryEntry& e : *scanned->scan.History) {
      std::string addresses = e.Addresses.empty() ? "-" : fmt::format("{}", fmt::join(e.Addresses, ","));
      out += fmt::format("{} height={} status={} type={} received={} sent={} net={} addresses={}\n", e.TxHash,
                         e.Height, e.Pending ? "pending" : "confirmed", e.Coinbase ? "coinbase" : "regular",
                         VLT(e.Received), VLT(e.Sent), VLT(e.Net), addresses);
    }
  }
  fmt::print("{}", out);
  return Ok();
}

Status draftTx(Args args) {
  FlagSet flags = newFlagSet("drafttx");
  PaymentFlags pf = addPaymentFlags(flags);
  bool& sign = flags.Bool("sign", false, "sign p2pkh inputs controlled by this wallet");
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<BuiltPayment> payment = buildPayment(pf);
  if (!payment) return Fail(payment.error());
  if (sign) {
    if (Status st = signPayment(*payment, passphraseFlag); !st) return st;
  }
  const wallet::DraftTx& d = payment->draft;
  Result<std::vector<std::uint8_t>> raw = d.Tx.Serialize();
  if (!raw) return Fail(raw.error());

  std::string out = fmt::format(
      "inputs: {}\noutputs: {}\ninput_total: {}\noutput_total: {}\nfee: {}\nchange: {}\nchange_address: {}\n"
      "destination: {}\n{}: {}\n",
      d.Tx.TxIn.size(), d.Tx.TxOut.size(), VLT(d.InputTotal), VLT(d.OutputTotal), VLT(d.Fee), VLT(d.Change),
      d.ChangeAddr, d.Destination, sign ? "signed_tx_hex" : "unsigned_tx_hex", HexEncode(*raw));
  for (const wallet::UTXO& u : d.Selected) out += fmt::format("selected: {}:{} {}\n", u.TxHash, u.Vout, VLT(u.Value));
  fmt::print("{}", out);
  return Ok();
}

Status send(Args args) {
  FlagSet flags = newFlagSet("send");
  PaymentFlags pf = addPaymentFlags(flags);
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<BuiltPayment> payment = buildPayment(pf);
  if (!payment) return Fail(payment.error());
  if (Status st = signPayment(*payment, passphraseFlag); !st) return st;
  Result<wallet::SubmitResult> submitted = wallet::SubmitRawTransaction(pf.rpc, payment->draft.Tx);
  if (!submitted) return Fail(submitted.error());

  const wallet::DraftTx& d = payment->draft;
  fmt::print("accepted: {}\ntxid: {}\nmempool_size: {}\nfee: {}\nchange: {}\nchange_address: {}\ndestination: {}\n",
             submitted->Accepted, submitted->TxID, submitted->MempoolSize, VLT(d.Fee), VLT(d.Change), d.ChangeAddr,
             d.Destination);
  return Ok();
}

}  // namespace vlt::cli
