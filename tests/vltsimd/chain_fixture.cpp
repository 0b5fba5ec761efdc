/*
 * Builds keys, signed spends and coinbase references for the node tests. A key's PkScript is what
 * a test mines or pays to, CoinbaseOutput turns such a reward into an Owned, and SignedSpend signs
 * with the owner's key behind it. An Owned only points at its TestKey, so the key has to outlive
 * it.
 */
#include "chain_fixture.h"

#include <gtest/gtest.h>

#include <random>

#include "address/address.h"
#include "txscript/sign.h"

namespace vlt::simd::testing {

TestKey NewKey(const chaincfg::Params& params) {
  std::random_device rd;
  TestKey key;
  // Not every 32-byte string is a valid key, so all bytes are drawn again until the check passes.
  do {
    for (auto& b : key.Priv) b = static_cast<std::uint8_t>(rd());
  } while (!txscript::IsValidPrivateKey(key.Priv));
  auto pub = txscript::PubKeyFromPrivKey(key.Priv);
  EXPECT_TRUE(pub.has_value());
  auto addr = address::AddressFromPubKey(params, *pub);
  EXPECT_TRUE(addr.has_value());
  key.Address = addr->Address;
  key.PkScript = addr->PkScript;
  return key;
}

wire::MsgTx SignedSpend(const std::vector<Owned>& inputs, const std::vector<wire::TxOut>& outputs) {
  wire::MsgTx tx;
  for (const Owned& in : inputs) tx.TxIn.push_back(wire::TxIn{in.Out, {}, wire::kMaxTxInSequenceNum});
  tx.TxOut = outputs;
  // The signer is handed the whole transaction, so all inputs and outputs are in place before the
  // first signature.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto st = txscript::SignP2PKHInput(tx, static_cast<std::int64_t>(i), inputs[i].Owner->PkScript,
                                       inputs[i].Owner->Priv);
    EXPECT_TRUE(st.has_value()) << st.error().message();
  }
  return tx;
}

Owned CoinbaseOutput(const Node& node, std::uint32_t height, const TestKey& owner) {
  auto block = node.Block(height);
  EXPECT_TRUE(block.has_value());
  const wire::MsgTx& coinbase = block->Transactions.front();
  return Owned{wire::OutPoint{coinbase.MustTxHash(), 0}, coinbase.TxOut[0].Value, &owner};
}

}  // namespace vlt::simd::testing
