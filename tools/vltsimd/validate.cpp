/*
 * Decides whether a transaction is acceptable and what fee it leaves. CheckTransactionSanity looks
 * at the transaction alone; CheckTransactionInputs fetches each spent coin through the caller's
 * lookup and compares the totals. The first must have passed before the second runs, since the
 * second neither looks for repeated inputs nor guards the sum of the outputs. Both stop at the
 * first failure.
 */
#include "vltsimd/validate.h"

#include <limits>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "address/script.h"
#include "txscript/sign.h"

namespace vlt::simd {
namespace {

std::string outPointText(const wire::OutPoint& op) { return fmt::format("{}:{}", op.Hash.String(), op.Index); }

// Compares with max - b, which cannot itself overflow for b > 0. Only upward overflow is covered,
// so callers rule out negative amounts first.
bool addOverflows(std::int64_t a, std::int64_t b) {
  return b > 0 && a > std::numeric_limits<std::int64_t>::max() - b;
}

}  // namespace

bool IsMature(const Coin& coin, std::uint32_t tipHeight, std::uint32_t coinbaseMaturity) {
  if (coin.Pending) return false;
  if (!coin.Coinbase) return true;
  // With height 100 and maturity 16 the right side is 116, so a tip of 114 is too low and 115 is
  // enough.
  return static_cast<std::uint32_t>(tipHeight + 1) >= static_cast<std::uint32_t>(coin.Height + coinbaseMaturity);
}

Status CheckTransactionSanity(const wire::MsgTx& tx) {
  if (tx.TxIn.empty()) return Fail("transaction has no inputs");
  if (tx.TxOut.empty()) return Fail("transaction has no outputs");
  if (tx.IsCoinbase()) return Fail("coinbase transactions are made by mining, not submitted");

  std::set<std::tuple<wire::Hash, std::uint32_t>> seen;
  for (std::size_t i = 0; i < tx.TxIn.size(); ++i) {
    const wire::OutPoint& op = tx.TxIn[i].PreviousOutPoint;
    // A repeated outpoint would count the same coin twice in the input total. The error names the
    // later of the two inputs.
    if (!seen.emplace(op.Hash, op.Index).second) {
      return Fail(fmt::format("input {} spends {} a second time", i, outPointText(op)));
    }
  }

  std::int64_t total = 0;
  for (std::size_t n = 0; n < tx.TxOut.size(); ++n) {
    const wire::TxOut& out = tx.TxOut[n];
    if (out.Value < 0) return Fail(fmt::format("output {} has negative value {}", n, out.Value));
    if (addOverflows(total, out.Value)) return Fail("total output value overflows");
    total += out.Value;
    if (!address::IsPayToPubKeyHashScript(out.PkScript) && !address::IsPayToScriptHashScript(out.PkScript)) {
      return Fail(fmt::format("output {} script is neither pay-to-pubkey-hash nor pay-to-script-hash", n));
    }
  }
  return Ok();
}

Result<std::int64_t> CheckTransactionInputs(const wire::MsgTx& tx, const chaincfg::Params& params,
                                            std::uint32_t tipHeight, const CoinLookup& lookup,
                                            SignatureChecks checks) {
  std::int64_t in_total = 0;
  for (std::size_t i = 0; i < tx.TxIn.size(); ++i) {
    const wire::OutPoint& op = tx.TxIn[i].PreviousOutPoint;
    Result<Coin> coin = lookup(op);
    if (!coin) return Fail(Error::Wrap(fmt::format("input {}", i), coin.error()));
    // Only coinbase coins are held back here: a pending output of an ordinary transaction passes
    // if the lookup returns it, so one unmined transaction can spend another's output.
    if (coin->Coinbase && !IsMature(*coin, tipHeight, params.CoinbaseMaturity)) {
      return Fail(fmt::format("input {} spends immature coinbase output {} of height {} (mature once the tip reaches height {})",
                              i, outPointText(op), coin->Height,
                              static_cast<std::uint64_t>(coin->Height) + params.CoinbaseMaturity - 1));
    }
    if (!address::IsPayToPubKeyHashScript(coin->Out.PkScript)) {
      return Fail(fmt::format("input {} spends {}, which is not a pay-to-pubkey-hash output", i, outPointText(op)));
    }
    if (coin->Out.Value < 0 || addOverflows(in_total, coin->Out.Value)) return Fail("total input value overflows");
    in_total += coin->Out.Value;
    if (checks == SignatureChecks::kVerify) {
      if (Status st = txscript::VerifyP2PKHInput(tx, static_cast<std::int64_t>(i), coin->Out.PkScript); !st) {
        return Fail(Error::Wrap(fmt::format("input {}", i), st.error()));
      }
    }
  }

  std::int64_t out_total = 0;
  for (const wire::TxOut& out : tx.TxOut) out_total += out.Value;  // bounded by CheckTransactionSanity
  // Equal totals pass with a fee of 0; inputs of 500 against outputs of 490 return 10.
  if (out_total > in_total) {
    return Fail(fmt::format("outputs are worth {} atoms, more than the {} atoms of the inputs", out_total, in_total));
  }
  return in_total - out_total;
}

}  // namespace vlt::simd
