// Block rewards of the simnet node: the subsidy schedule of a network and
// the coinbase transaction that pays it. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "chaincfg/params.h"
#include "chaincfg/supply.h"
#include "wire/msgtx.h"

namespace vlt::simd {

// The schedule is the network's own, shared with the wallet.
using chaincfg::BlockSubsidy;

// The coinbase of the block at `height`: MinerRewardPercent of the subsidy
// to `minerScript`, then ProjectRewardPercent to ProjectPayoutScript as the
// parameters hold it. Each share is rounded down on its own, so the sum may
// fall an atom short of the subsidy. Fees are not claimed.
wire::MsgTx BlockCoinbase(const chaincfg::Params& params, std::uint32_t height,
                          std::span<const std::uint8_t> minerScript);

}  // namespace vlt::simd
