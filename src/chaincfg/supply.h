// The coin's issuance as the network parameters fix it: the subsidy of a
// block at a given height, and the most coins that can ever exist, the
// sum of that schedule over every height a chain can reach.
//
// The wallet uses the maximum supply as the upper bound of any amount a
// node reports: no output, and no sum of outputs, can hold more coins than
// were ever issued.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>

#include "chaincfg/params.h"

namespace vlt::chaincfg {

// BaseSubsidy, multiplied by MulSubsidy and divided by DivSubsidy (integer
// division) once for every full ReductionInterval blocks below `height`.
// Parameters without a reduction (an interval or divisor of zero or less)
// keep BaseSubsidy at every height.
std::int64_t BlockSubsidy(const Params& params, std::uint32_t height);

// The sum of BlockSubsidy over heights 0 to 2^32 - 1 (every height a block
// can have), in atoms; INT64_MAX when that sum does not fit. For the
// three networks it is 2100001691787264 atoms, about 21 million VLT.
std::int64_t MaxSupply(const Params& params);

}  // namespace vlt::chaincfg
