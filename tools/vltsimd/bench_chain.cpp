/*
 * Extends a node's chain with blocks that carry signed transactions. Coins move through two
 * queues: coinbases that pay the first key wait there for maturity, while each spend puts two new
 * outputs at the back of the other queue, which is drawn on first. For each block the transactions
 * go in through Submit before Mine is called, and the new coinbase is queued afterwards if the
 * generator owns it.
 */
#include "vltsimd/bench_chain.h"

#include <array>
#include <deque>

#include "address/address.h"
#include "txscript/keys.h"
#include "txscript/sign.h"
#include "vltsimd/subsidy.h"

namespace vlt::simd {
namespace {

constexpr std::size_t kKeyRing = 8;
constexpr std::int64_t kFee = 1000;  // atoms, while the coin can carry it

struct GeneratorKey {
  txscript::PrivateKey Priv{};
  std::vector<std::uint8_t> PkScript;
};

struct Spendable {
  wire::OutPoint Out;
  std::int64_t Value = 0;
  std::size_t Key = 0;
  std::uint32_t CoinbaseHeight = 0;  // 0 for ordinary outputs
};

Result<std::vector<GeneratorKey>> makeKeys(const chaincfg::Params& params) {
  std::vector<GeneratorKey> keys;
  for (std::size_t i = 0; i < kKeyRing; ++i) {
    GeneratorKey key;
    // Filled with one repeated byte, 0x11 for the first key up to 0x88 for the eighth, so the keys
    // differ and are the same on each run.
    key.Priv.fill(static_cast<std::uint8_t>(0x11 * (i + 1)));
    auto pub = txscript::PubKeyFromPrivKey(key.Priv);
    if (!pub) return Fail(pub.error());
    auto addr = address::AddressFromPubKey(params, *pub);
    if (!addr) return Fail(addr.error());
    key.PkScript = addr->PkScript;
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

Status AppendBenchChain(Node& node, const BenchChainOptions& options) {
  const chaincfg::Params& params = node.params();
  auto keys = makeKeys(params);
  if (!keys) return Fail(keys.error());
  const std::vector<std::uint8_t>& miner = options.MinerScript.empty() ? (*keys)[0].PkScript : options.MinerScript;

  std::deque<Spendable> coinbases;  // mature in order, so only the front needs checking
  // Each spend takes one coin and returns two, so after the first spend there is always an output
  // here for the next transaction.
  std::deque<Spendable> outputs;
  std::size_t next_key = 0;

  for (std::uint32_t b = 0; b < options.Blocks; ++b) {
    const std::uint32_t tip = node.Tip().Height;
    for (std::uint32_t t = 0; t < options.TxPerBlock; ++t) {
      Spendable coin;
      if (!outputs.empty()) {
        coin = outputs.front();
        outputs.pop_front();
      } else if (!coinbases.empty() &&
                 IsMature(Coin{{}, coinbases.front().CoinbaseHeight, true, false}, tip, params.CoinbaseMaturity)) {
        coin = coinbases.front();
        coinbases.pop_front();
      } else {
        // No coin is ready yet, so the block is mined with what it has, possibly no transactions
        // at all.
        break;
      }
      const std::int64_t fee = coin.Value >= 10 * kFee ? kFee : 0;
      const std::int64_t left = coin.Value - fee;
      wire::MsgTx tx;
      tx.TxIn.push_back(wire::TxIn{coin.Out, {}, wire::kMaxTxInSequenceNum});
      // Subtracting the half keeps an odd amount whole: a coin of 10001 pays a fee of 1000, and
      // the remaining 9001 splits into 4500 and 4501.
      const std::array<std::int64_t, 2> shares{left / 2, left - left / 2};
      std::array<std::size_t, 2> owners{};
      for (std::size_t s = 0; s < shares.size(); ++s) {
        owners[s] = next_key++ % kKeyRing;
        tx.TxOut.push_back(wire::TxOut{shares[s], (*keys)[owners[s]].PkScript});
      }
      if (Status st = txscript::SignP2PKHInput(tx, 0, (*keys)[coin.Key].PkScript, (*keys)[coin.Key].Priv); !st) {
        return st;
      }
      auto result = node.Submit(tx, SignatureChecks::kSkip);
      if (!result) return Fail(result.error());
      for (std::uint32_t n = 0; n < 2; ++n) {
        // Queued before mining, so a later transaction in the same block can spend them.
        outputs.push_back(Spendable{wire::OutPoint{result->TxID, n}, shares[n], owners[n], 0});
      }
    }

    const bool fund_generator = b == 0 || options.MinerScript.empty();
    const ChainTip mined = node.Mine(1, fund_generator ? (*keys)[0].PkScript : miner);
    if (fund_generator) {
      // The node makes coinbases with BlockCoinbase, so this is the same one.
      const wire::MsgTx coinbase = BlockCoinbase(params, mined.Height, (*keys)[0].PkScript);
      coinbases.push_back(
          Spendable{wire::OutPoint{coinbase.MustTxHash(), 0}, coinbase.TxOut[0].Value, 0, mined.Height});
    }
  }
  return Ok();
}

}  // namespace vlt::simd
