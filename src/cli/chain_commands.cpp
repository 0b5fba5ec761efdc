// The commands that need a node: balance and history report what the
// wallet owns and what happened to it; drafttx builds (and may sign) a
// payment without sending it; send builds, signs and submits one. None of
// them writes the wallet file. Each writes its output only after the last
// step that can fail, so a failure prints nothing on standard output.

#include <fmt/format.h>

#include <string>

#include "base/secrets.h"
#include "base/text.h"
#include "chain/http_node_client.h"
#include "chain/payment.h"
#include "chain/scan.h"
#include "cli/commands.h"
#include "cli/scan_progress.h"
#include "wallet/amount.h"
#include "wallet/wallet_file.h"

namespace vlt::cli {
namespace {

// Formats an amount held in atoms for display; the unit suffix is part of the printed value.
std::string VLT(std::int64_t atoms) { return wallet::FormatVLT(atoms) + " VLT"; }

// What a command needs from the -network and -walletdir options: the chosen parameters and the
// wallet read from the matching path.
struct LoadedWallet {
  // Points at a process-wide parameter set, so it is not owned here and stays valid when this
  // struct is moved.
  const chaincfg::Params* params;
  wallet::Wallet wallet;
};

// Select the network and load the wallet.
Result<LoadedWallet> loadWallet(const WalletFlags& wf) {
  Result<WalletTarget> target = walletPathFromFlags(wf.network, wf.walletDir);
  if (!target) return Fail(target.error());
  Result<wallet::Wallet> w = wallet::Load(target->path);
  if (!w) return Fail(w.error());
  return LoadedWallet{target->params, std::move(*w)};
}

// Load the wallet and scan it through the node.
Result<chain::ScanResult> loadAndScan(const WalletFlags& wf, const std::string& rpcURL) {
  // The warning comes before the wallet is loaded, so it appears even when loading or the scan
  // then fails.
  warnAboutNode(rpcURL);
  Result<LoadedWallet> loaded = loadWallet(wf);
  if (!loaded) return Fail(loaded.error());
  // The client is a temporary that lives until ScanWallet returns; the result is passed on with
  // its error, if there is one, unchanged.
  return chain::ScanWallet(*loaded->params, loaded->wallet, chain::HttpNodeClient(rpcURL), terminalWalkOptions());
}

// The options drafttx and send share.
struct PaymentFlags {
  // Every member, including the two inside WalletFlags, is a reference to a value held by the
  // FlagSet. They show the defaults until Parse runs and the given values afterwards, so the
  // FlagSet must outlive this struct.
  WalletFlags wallet;
  std::string& rpc;
  std::string& to;
  std::string& amount;
  std::string& fee;
  std::string& change;
};

// Call before flags.Parse, since an option that is not declared by then is rejected as undefined.
PaymentFlags addPaymentFlags(FlagSet& flags) {
  WalletFlags wf = addWalletFlags(flags);
  std::string& rpc = addRPCFlag(flags);
  std::string& to = flags.String("to", "", "destination address");
  std::string& amount = flags.String("amount", "", "amount in VLT");
  std::string& fee = flags.String("fee", "0.0001", "fee in VLT");
  std::string& change = flags.String("change", "", "change address; defaults to first wallet address");
  return PaymentFlags{wf, rpc, to, amount, fee, change};
}

// A payment as the options give it, checked before the network or the
// wallet file are looked at.
struct PaymentRequest {
  // Holds the destination text and the amount in atoms. Draft and Pay receive a one-element span
  // over this member, so the request must stay alive during those calls.
  chain::PaymentOutput output;
  std::int64_t fee = 0;
};

// Turns the option texts into atoms and stops at the first problem, in the order destination,
// amount, fee. The destination is only checked for being present, and the change option is not
// looked at here; both are handed on as text.
Result<PaymentRequest> readPayment(const PaymentFlags& pf) {
  if (pf.to.empty()) return Fail("destination address is required");
  Result<std::int64_t> amount = wallet::ParseVLTAmount(pf.amount);
  // The wrapping names the option at fault, because amount and fee go through the same parser and
  // would otherwise give the same message.
  if (!amount) return Fail(Error::Wrap("amount", amount.error()));
  Result<std::int64_t> fee = wallet::ParseVLTAmount(pf.fee);
  if (!fee) return Fail(Error::Wrap("fee", fee.error()));
  return PaymentRequest{chain::PaymentOutput{pf.to, *amount}, *fee};
}

// Pending is tested first, so an unconfirmed output is reported as pending whatever its Mature
// flag says.
std::string statusOf(const chain::UTXO& u) {
  if (u.Pending) return "pending";
  return u.Mature ? "spendable" : "immature";
}

}  // namespace

// Scans the wallet through the node and prints the totals first, then one line per unspent output.
// The text is collected in one string and printed in a single call.
Status balance(Args args) {
  FlagSet flags = newFlagSet("balance");
  WalletFlags wf = addWalletFlags(flags);
  std::string& rpc = addRPCFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;
  Result<chain::ScanResult> scan = loadAndScan(wf, rpc);
  if (!scan) return Fail(scan.error());

  const chain::Balance& b = scan->Balance;
  std::string out = fmt::format(
      "best_height: {}\nbest_hash: {}\ntotal: {}\nspendable: {}\nimmature: {}\npending: {}\nutxos: {}\n",
      b.BestHeight, b.BestHash, VLT(b.Total), VLT(b.Spendable), VLT(b.Immature), VLT(b.Pending), b.UTXOCount);
  // The list can be absent, in which case only the summary is printed.
  if (b.UTXOs) {
    for (const chain::UTXO& u : *b.UTXOs) {
      out += fmt::format("{}:{} {} {} height={} status={}\n", u.TxHash, u.Vout, VLT(u.Value), u.Address, u.Height,
                         statusOf(u));
    }
  }
  fmt::print("{}", out);
  return Ok();
}

// Prints one line per transaction, in the order the scan returned them. With no history it prints
// nothing and still succeeds.
Status history(Args args) {
  FlagSet flags = newFlagSet("history");
  WalletFlags wf = addWalletFlags(flags);
  std::string& rpc = addRPCFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;
  Result<chain::ScanResult> scan = loadAndScan(wf, rpc);
  if (!scan) return Fail(scan.error());

  std::string out;
  if (scan->History) {
    for (const chain::HistoryEntry& e : *scan->History) {
      // A dash stands in for an empty list, so the addresses field always has a value and each
      // line keeps the same fields.
      std::string addresses = e.Addresses.empty() ? "-" : fmt::format("{}", fmt::join(e.Addresses, ","));
      out += fmt::format("{} height={} status={} type={} received={} sent={} net={} addresses={}\n", e.TxHash,
                         e.Height, e.Pending ? "pending" : "confirmed", e.Coinbase ? "coinbase" : "regular",
                         VLT(e.Received), VLT(e.Sent), VLT(e.Net), addresses);
    }
  }
  fmt::print("{}", out);
  return Ok();
}

// Checks the options, loads the wallet, drafts through the node, signs if asked, then serializes
// and prints. Options are checked first so that a mistyped amount fails without touching the
// wallet file or the node.
Status draftTx(Args args) {
  FlagSet flags = newFlagSet("drafttx");
  PaymentFlags pf = addPaymentFlags(flags);
  bool& sign = flags.Bool("sign", false, "sign p2pkh inputs controlled by this wallet");
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<PaymentRequest> request = readPayment(pf);
  if (!request) return Fail(request.error());
  warnAboutNode(pf.rpc);
  Result<LoadedWallet> loaded = loadWallet(pf.wallet);
  if (!loaded) return Fail(loaded.error());
  // An empty change option is passed as it is. The span covers the single output inside request,
  // which outlives the call.
  Result<chain::DraftTx> draft = chain::Draft(*loaded->params, loaded->wallet, chain::HttpNodeClient(pf.rpc),
                                              {&request->output, 1}, request->fee, pf.change, terminalWalkOptions());
  if (!draft) return Fail(draft.error());
  // The passphrase is resolved only when signing, so without -sign neither the option nor the
  // environment variable is consulted.
  if (sign) {
    std::string passphrase = resolvePassphrase(passphraseFlag, kPassphraseEnv);
    Status signedTx = chain::SignDraftTxWithPassphrase(*loaded->params, loaded->wallet, passphrase, *draft);
    // Wipes this copy before the result is tested, so the early return on a signing failure does
    // not skip it.
    SecureWipe(passphrase);
    if (!signedTx) return signedTx;
  }
  const chain::DraftTx& d = *draft;
  // Must come after signing, which works on the draft in place; serializing earlier would give the
  // unsigned bytes under the signed label.
  Result<std::vector<std::uint8_t>> raw = d.Tx.Serialize();
  if (!raw) return Fail(raw.error());

  // The label before the hex follows the -sign option, so a reader or script can tell the two
  // forms apart.
  std::string out = fmt::format(
      "inputs: {}\noutputs: {}\ninput_total: {}\noutput_total: {}\nfee: {}\nchange: {}\nchange_address: {}\n"
      "destination: {}\n{}: {}\n",
      d.Tx.TxIn.size(), d.Tx.TxOut.size(), VLT(d.InputTotal), VLT(d.OutputTotal), VLT(d.Fee), VLT(d.Change),
      d.ChangeAddr, d.Destination, sign ? "signed_tx_hex" : "unsigned_tx_hex", HexEncode(*raw));
  for (const chain::UTXO& u : d.Selected) out += fmt::format("selected: {}:{} {}\n", u.TxHash, u.Vout, VLT(u.Value));
  fmt::print("{}", out);
  return Ok();
}

// Shares option handling and checks with drafttx, but hands drafting, signing and submission to
// one chain::Pay call. There is no -sign option, and the passphrase is resolved on every run.
Status send(Args args) {
  FlagSet flags = newFlagSet("send");
  PaymentFlags pf = addPaymentFlags(flags);
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<PaymentRequest> request = readPayment(pf);
  if (!request) return Fail(request.error());
  warnAboutNode(pf.rpc);
  Result<LoadedWallet> loaded = loadWallet(pf.wallet);
  if (!loaded) return Fail(loaded.error());
  std::string passphrase = resolvePassphrase(passphraseFlag, kPassphraseEnv);
  Result<chain::Payment> paid = chain::Pay(*loaded->params, loaded->wallet, chain::HttpNodeClient(pf.rpc),
                                           {&request->output, 1}, request->fee, pf.change, passphrase,
                                           terminalWalkOptions());
  // Runs before the error check for the same reason as in drafttx: both outcomes pass through it.
  SecureWipe(passphrase);
  if (!paid) return Fail(paid.error());

  // The fee and change shown come from the draft that was paid, while the acceptance, txid and
  // mempool size come from the submission result.
  const chain::DraftTx& d = paid->Draft;
  const chain::SubmitResult& submitted = paid->Submitted;
  fmt::print("accepted: {}\ntxid: {}\nmempool_size: {}\nfee: {}\nchange: {}\nchange_address: {}\ndestination: {}\n",
             submitted.Accepted, submitted.TxID, submitted.MempoolSize, VLT(d.Fee), VLT(d.Change), d.ChangeAddr,
             d.Destination);
  return Ok();
}

}  // namespace vlt::cli
