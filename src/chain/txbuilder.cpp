/*
 * Builds an unsigned payment from a scan's UTXOs and then signs it in place. BuildDraftTxMany
 * validates the amounts, has selectUTXOs pick coins for payments plus fee, lays out inputs and
 * outputs, and checks the size signing would reach. SignDraftTxWithPassphrase comes second and
 * relies on Selected and the transaction's inputs having the same order, since it pairs them by
 * index to find each input's key.
 */
#include "chain/txbuilder.h"

#include <fmt/format.h>

#include <optional>
#include <unordered_map>

#include "address/script.h"
#include "base/secrets.h"
#include "base/text.h"
#include "chain/node_values.h"
#include "txscript/keys.h"
#include "txscript/sign.h"
#include "wallet/amount.h"
#include "wallet/key_opener.h"

namespace vlt::chain {
namespace {

// Mature is consulted for coinbase outputs alone; other outputs need only be confirmed.
bool isEligible(const UTXO& u) { return !u.Pending && (!u.Coinbase || u.Mature); }

// The outpoint hash of a UTXO: its hash text decoded in the order written.
Result<wire::Hash> outpointHash(const UTXO& u) {
  Result<std::vector<std::uint8_t>> bytes = HexDecode(u.TxHash);
  if (!bytes) return Fail(bytes.error());
  return wire::NewHashFromBytes(*bytes);
}

// Signing a transaction costs time that grows with the square of its inputs
// (each input's digest covers the whole transaction), so a draft too big to
// be relayed is refused before any signing starts. Its signed size is known
// from the unsigned one: signing only fills each input's empty signature
// script, whose length prefix stays one byte.
Status checkSignedSize(const wire::MsgTx& unsignedTx) {
  // This is an upper bound, since every input is charged the largest signature script. A result of
  // exactly kMaxTxSize still passes.
  const std::size_t size =
      unsignedTx.SerializeSize() + unsignedTx.TxIn.size() * txscript::kMaxP2PKHSignatureScriptSize;
  if (size <= kMaxTxSize) return Ok();
  return Fail(fmt::format(
      "transaction would be up to {} bytes once signed ({} inputs), above the limit of {} bytes; "
      "send a smaller amount, or pay in several smaller transactions",
      size, unsignedTx.TxIn.size(), kMaxTxSize));
}

}  // namespace

Result<Selection> selectUTXOs(std::span<const UTXO> utxos, std::int64_t need) {
  Selection sel;
  for (const UTXO& u : utxos) {
    if (!isEligible(u)) continue;
    if (Status s = AddToTotal(sel.Total, u, "input total"); !s) return Fail(s.error());
    sel.Selected.push_back(u);
    // Tested after adding, so the coin that crosses the need is included. With need 70 and coins
    // of 50, 30 and 40, it takes 50 and 30, returns a total of 80 and does not look at the 40.
    // Stopping here also means later values cannot cause an overflow error.
    if (sel.Total >= need) return sel;
  }
  return Fail(fmt::format("insufficient funds: need {} atoms, have {} atoms", need, sel.Total));
}

Result<DraftTx> BuildDraftTxMany(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                 std::span<const PaymentOutput> outputs, std::int64_t fee,
                                 std::string_view changeAddress, const Balance& balance) {
  if (outputs.empty()) return Fail("at least one payment output is required");
  std::int64_t paid = 0;
  for (const PaymentOutput& out : outputs) {
    if (out.Amount <= 0) return Fail("amount must be positive");
    std::optional<std::int64_t> sum = wallet::AddAtoms(paid, out.Amount);
    if (!sum) return Fail("amount overflow");
    paid = *sum;
  }
  if (fee < 0) return Fail("fee must not be negative");

  std::string changeAddr(changeAddress);
  if (changeAddr.empty()) {
    if (wallet.KeyList().empty()) return Fail("wallet has no change address");
    changeAddr = wallet.KeyList().front().Address;
  }
  // Decoded before the change is known, so a bad change address fails the draft even when no
  // change output would be made.
  Result<std::vector<std::uint8_t>> changeScript = address::DecodeAddressScript(params, changeAddr);
  if (!changeScript) return Fail(Error::Wrap("change address", changeScript.error()));

  std::optional<std::int64_t> need = wallet::AddAtoms(fee, paid);
  if (!need) return Fail("amount overflow");
  std::span<const UTXO> utxos;
  // The span borrows the balance's list without copying it. If there is no list it stays empty,
  // and selection fails with insufficient funds.
  if (balance.UTXOs) utxos = *balance.UTXOs;
  Result<Selection> sel = selectUTXOs(utxos, *need);
  if (!sel) return Fail(sel.error());

  DraftTx draft;
  draft.Tx.Version = wire::kTxVersion;
  draft.Tx.LockTime = 0;
  // Inputs are added in selection order, which signing depends on.
  for (const UTXO& u : sel->Selected) {
    Result<wire::Hash> hash = outpointHash(u);
    if (!hash) return Fail(hash.error());
    wire::TxIn in;
    in.PreviousOutPoint = wire::OutPoint{*hash, u.Vout};
    in.Sequence = wire::kMaxTxInSequenceNum;
    draft.Tx.TxIn.push_back(std::move(in));
  }
  for (const PaymentOutput& out : outputs) {
    Result<std::vector<std::uint8_t>> script = address::DecodeAddressScript(params, out.Address);
    if (!script) {
      return Fail(Error::Wrap(fmt::format("destination address {}", Quote(out.Address)), script.error()));
    }
    draft.Tx.TxOut.push_back(wire::TxOut{out.Amount, std::move(*script)});
  }
  // 0 <= need <= total, so the change cannot overflow.
  std::int64_t change = sel->Total - *need;
  if (change > 0) draft.Tx.TxOut.push_back(wire::TxOut{change, std::move(*changeScript)});
  // The size check has to follow the change output, which counts towards the size.
  if (Status s = checkSignedSize(draft.Tx); !s) return Fail(s.error());

  draft.Selected = std::move(sel->Selected);
  draft.InputTotal = sel->Total;
  draft.Fee = fee;
  // Includes the change. With inputs of 80, payments of 40 and 20 and a fee of 10, the need is 70
  // and the change 10, so the outputs 40 + 20 + 10 make 70, which is 80 - 10.
  draft.OutputTotal = sel->Total - fee;
  draft.Change = change > 0 ? change : 0;
  draft.ChangeAddr = std::move(changeAddr);
  draft.Destination = outputs.front().Address;
  return draft;
}

Result<DraftTx> BuildDraftTx(const chaincfg::Params& params, const wallet::Wallet& wallet, std::string_view destination,
                             std::int64_t amount, std::int64_t fee, std::string_view changeAddress,
                             const Balance& balance) {
  // The array lives until the call returns, which is as long as the span over it is used.
  const PaymentOutput one[] = {PaymentOutput{std::string(destination), amount}};
  return BuildDraftTxMany(params, wallet, one, fee, changeAddress, balance);
}

Status SignDraftTxWithPassphrase(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                 std::string_view passphrase, DraftTx& draft) {
  // The map borrows address text and key pointers from the wallet instead of copying keys.
  std::unordered_map<std::string_view, const wallet::Key*> byAddress;
  for (const wallet::Key& key : wallet.KeyList()) byAddress[key.Address] = &key;
  if (draft.Selected.size() != draft.Tx.TxIn.size()) {
    return Fail("selected utxo count does not match input count");
  }
  // Created once outside the loop so that the inputs share one derivation from the passphrase.
  wallet::KeyOpener opener(wallet, passphrase);
  for (std::size_t i = 0; i < draft.Selected.size(); ++i) {
    const UTXO& u = draft.Selected[i];
    auto it = byAddress.find(u.Address);
    if (it == byAddress.end()) return Fail(fmt::format("no wallet key for {}", u.Address));
    Result<wallet::SecretBytes> secret = opener.PrivateKeyBytes(*it->second);
    if (!secret) return Fail(secret.error());
    // The fixed-size span below requires exactly this many bytes, so the length must be checked
    // before it is built.
    if (secret->size() != txscript::kPrivateKeySize) {
      return Fail(fmt::format("private key length is {}, want {}", secret->size(), txscript::kPrivateKeySize));
    }
    txscript::PrivateKey privKey =
        txscript::ReducePrivateKey(std::span<const std::uint8_t, txscript::kPrivateKeySize>(
            secret->data(), txscript::kPrivateKeySize));
    Result<std::vector<std::uint8_t>> script = address::DecodeAddressScript(params, u.Address);
    // A failed address decode is kept as a status instead of returning at once, so that the
    // private key is wiped on both paths before the error is returned.
    Status signed_ = script ? txscript::SignP2PKHInput(draft.Tx, static_cast<std::int64_t>(i), *script, privKey)
                            : Status(std::unexpected(script.error()));
    SecureWipe(privKey.data(), privKey.size());
    if (!signed_) return signed_;
  }
  return Ok();
}

}  // namespace vlt::chain
