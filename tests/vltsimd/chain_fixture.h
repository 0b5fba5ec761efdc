// Shared pieces of the node tests: keys made in the test, signed spends of
// known outputs, and a simnet node funded by a few mined blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chaincfg/params.h"
#include "txscript/keys.h"
#include "vltsimd/node.h"
#include "wire/msgtx.h"

namespace vlt::simd::testing {

struct TestKey {
  txscript::PrivateKey Priv{};
  std::string Address;
  std::vector<std::uint8_t> PkScript;
};

// A fresh random key and its pay-to-pubkey-hash address on `params`.
TestKey NewKey(const chaincfg::Params& params);

// An output the test owns and may spend.
struct Owned {
  wire::OutPoint Out;
  std::int64_t Value = 0;
  const TestKey* Owner = nullptr;
};

// A version-1 transaction spending `inputs` (each signed by its owner) to
// `outputs`.
wire::MsgTx SignedSpend(const std::vector<Owned>& inputs, const std::vector<wire::TxOut>& outputs);

// The miner output (index 0) of the coinbase of block `height`.
Owned CoinbaseOutput(const Node& node, std::uint32_t height, const TestKey& owner);

}  // namespace vlt::simd::testing
