#include "chaincfg/supply.h"

#include <algorithm>
#include <limits>

namespace vlt::chaincfg {
namespace {

// Heights are 32-bit, so no chain has more blocks than this.
constexpr std::int64_t kMaxBlocks = std::int64_t{1} << 32;

bool reduces(const Params& params) { return params.ReductionInterval > 0 && params.DivSubsidy > 0; }

std::int64_t reduce(const Params& params, std::int64_t subsidy) {
  return subsidy * params.MulSubsidy / params.DivSubsidy;
}

}  // namespace

std::int64_t BlockSubsidy(const Params& params, std::uint32_t height) {
  std::int64_t subsidy = params.BaseSubsidy;
  if (!reduces(params)) return subsidy;
  for (std::int64_t n = height / params.ReductionInterval; n > 0 && subsidy > 0; --n) {
    subsidy = reduce(params, subsidy);
  }
  return subsidy;
}

std::int64_t MaxSupply(const Params& params) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // One step per reduction interval rather than per block: the schedule of
  // the real networks ends (the subsidy reaches zero) after about 2,100
  // intervals.
  const std::int64_t interval = reduces(params) ? params.ReductionInterval : kMaxBlocks;
  std::int64_t total = 0;
  std::int64_t subsidy = params.BaseSubsidy;
  for (std::int64_t start = 0; start < kMaxBlocks && subsidy > 0; start += interval) {
    const std::int64_t blocks = std::min(interval, kMaxBlocks - start);
    std::int64_t issued = 0;
    if (__builtin_mul_overflow(subsidy, blocks, &issued) || __builtin_add_overflow(total, issued, &total)) {
      return kMax;
    }
    if (!reduces(params)) continue;
    // A schedule that grows instead of shrinking ends at the cap above.
    if (__builtin_mul_overflow(subsidy, params.MulSubsidy, &subsidy)) return kMax;
    subsidy /= params.DivSubsidy;
  }
  return total;
}

}  // namespace vlt::chaincfg
