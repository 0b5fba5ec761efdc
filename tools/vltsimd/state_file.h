// The simnet node's state file: the chain after genesis and the mempool,
// so that a demo chain survives a restart.
//
// Layout (JSON, indented by two blanks):
//   {"network": "simnet",
//    "blocks":  ["<serialised block 1 in hex>", ...],   in height order
//    "mempool": ["<serialised transaction in hex>", ...]} in arrival order
// Genesis is not stored: it follows from the network. The node writes the
// file whole and atomically after every change.
//
// Pure functions; thread-safe.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/msgblock.h"
#include "wire/msgtx.h"

namespace vlt::simd {

struct ChainState {
  std::string Network;
  std::vector<wire::MsgBlock> Blocks;
  std::vector<wire::MsgTx> Mempool;
};

// `blockHexes` and `mempoolHexes` are already serialised and hex-encoded.
std::string EncodeChainState(std::string_view network, std::span<const std::string* const> blockHexes,
                             std::span<const std::string> mempoolHexes);

// Fails with "block %d: ..." or "mempool transaction %d: ..." for an entry
// that is not hex or does not decode, or with the JSON reader's message.
[[nodiscard]] Result<ChainState> DecodeChainState(std::string_view text);

}  // namespace vlt::simd
