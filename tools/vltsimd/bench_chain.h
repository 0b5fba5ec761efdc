// A generator of long chains for benchmarks: blocks carrying a few real,
// signed transactions each, made much faster than through HTTP.
//
// The transactions move coins between a small ring of generator keys known
// only to this process: each spends one earlier output and splits it in
// two. The generator funds itself from the coinbase of the first block it
// mines; the other coinbases pay the miner script.
//
// Not thread-safe with respect to itself; the node it writes to is.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "vltsimd/node.h"

namespace vlt::simd {

struct BenchChainOptions {
  std::uint32_t Blocks = 0;
  std::uint32_t TxPerBlock = 3;
  // Script the coinbases pay; empty means the generator's first key.
  std::vector<std::uint8_t> MinerScript;
};

// Appends `Blocks` blocks to the node's chain. Transactions start once the
// generator's first coinbase is mature. Signatures are made for real (so a
// saved chain passes validation on restore) but not checked on the way in.
[[nodiscard]] Status AppendBenchChain(Node& node, const BenchChainOptions& options);

}  // namespace vlt::simd
