#include "chain/txbuilder.h"

#include <fmt/format.h>

#include <unordered_map>

#include "address/script.h"
#include "base/secrets.h"
#include "base/text.h"
#include "txscript/keys.h"
#include "txscript/sign.h"
#include "wallet/key_opener.h"

namespace vlt::chain {
namespace {

bool isEligible(const UTXO& u) { return !u.Pending && (!u.Coinbase || u.Mature); }

// The outpoint hash of a UTXO: its hash text decoded in the order written.
Result<wire::Hash> outpointHash(const UTXO& u) {
  Result<std::vector<std::uint8_t>> bytes = HexDecode(u.TxHash);
  if (!bytes) return Fail(bytes.error());
  return wire::NewHashFromBytes(*bytes);
}

}  // namespace

Result<Selection> selectUTXOs(std::span<const UTXO> utxos, std::int64_t need) {
  Selection sel;
  for (const UTXO& u : utxos) {
    if (!isEligible(u)) continue;
    sel.Selected.push_back(u);
    sel.Total += u.Value;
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
    if (__builtin_add_overflow(paid, out.Amount, &paid)) return Fail("amount overflow");
  }
  if (fee < 0) return Fail("fee must not be negative");

  std::string changeAddr(changeAddress);
  if (changeAddr.empty()) {
    if (wallet.KeyList().empty()) return Fail("wallet has no change address");
    changeAddr = wallet.KeyList().front().Address;
  }
  Result<std::vector<std::uint8_t>> changeScript = address::DecodeAddressScript(params, changeAddr);
  if (!changeScript) return Fail(Error::Wrap("change address", changeScript.error()));

  std::int64_t need = 0;
  if (__builtin_add_overflow(fee, paid, &need)) return Fail("amount overflow");
  std::span<const UTXO> utxos;
  if (balance.UTXOs) utxos = *balance.UTXOs;
  Result<Selection> sel = selectUTXOs(utxos, need);
  if (!sel) return Fail(sel.error());

  DraftTx draft;
  draft.Tx.Version = wire::kTxVersion;
  draft.Tx.LockTime = 0;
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
  // need <= total, so neither subtraction can overflow.
  std::int64_t change = sel->Total - fee - paid;
  if (change > 0) draft.Tx.TxOut.push_back(wire::TxOut{change, std::move(*changeScript)});

  draft.Selected = std::move(sel->Selected);
  draft.InputTotal = sel->Total;
  draft.Fee = fee;
  draft.OutputTotal = sel->Total - fee;
  draft.Change = change > 0 ? change : 0;
  draft.ChangeAddr = std::move(changeAddr);
  draft.Destination = outputs.front().Address;
  return draft;
}

Result<DraftTx> BuildDraftTx(const chaincfg::Params& params, const wallet::Wallet& wallet, std::string_view destination,
                             std::int64_t amount, std::int64_t fee, std::string_view changeAddress,
                             const Balance& balance) {
  const PaymentOutput one[] = {PaymentOutput{std::string(destination), amount}};
  return BuildDraftTxMany(params, wallet, one, fee, changeAddress, balance);
}

Status SignDraftTxWithPassphrase(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                 std::string_view passphrase, DraftTx& draft) {
  std::unordered_map<std::string_view, const wallet::Key*> byAddress;
  for (const wallet::Key& key : wallet.KeyList()) byAddress[key.Address] = &key;
  if (draft.Selected.size() != draft.Tx.TxIn.size()) {
    return Fail("selected utxo count does not match input count");
  }
  wallet::KeyOpener opener(wallet, passphrase);
  for (std::size_t i = 0; i < draft.Selected.size(); ++i) {
    const UTXO& u = draft.Selected[i];
    auto it = byAddress.find(u.Address);
    if (it == byAddress.end()) return Fail(fmt::format("no wallet key for {}", u.Address));
    Result<wallet::SecretBytes> secret = opener.PrivateKeyBytes(*it->second);
    if (!secret) return Fail(secret.error());
    if (secret->size() != txscript::kPrivateKeySize) {
      return Fail(fmt::format("private key length is {}, want {}", secret->size(), txscript::kPrivateKeySize));
    }
    txscript::PrivateKey privKey =
        txscript::ReducePrivateKey(std::span<const std::uint8_t, txscript::kPrivateKeySize>(
            secret->data(), txscript::kPrivateKeySize));
    Result<std::vector<std::uint8_t>> script = address::DecodeAddressScript(params, u.Address);
    Status signed_ = script ? txscript::SignP2PKHInput(draft.Tx, static_cast<std::int64_t>(i), *script, privKey)
                            : Status(std::unexpected(script.error()));
    SecureWipe(privKey.data(), privKey.size());
    if (!signed_) return signed_;
  }
  return Ok();
}

}  // namespace vlt::chain
