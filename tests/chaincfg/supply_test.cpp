#include "chaincfg/supply.h"

#include <gtest/gtest.h>

#include <limits>

namespace vlt::chaincfg {
namespace {

TEST(SubsidyTest, ReducedByMulAndDivEveryInterval) {
  const Params& params = SimNetParams();
  EXPECT_EQ(BlockSubsidy(params, 1), 1692065961);
  EXPECT_EQ(BlockSubsidy(params, 12287), 1692065961);
  EXPECT_EQ(BlockSubsidy(params, 12288), 1675312832);
  EXPECT_EQ(BlockSubsidy(params, 24575), 1675312832);
  EXPECT_EQ(BlockSubsidy(params, 24576), 1658725576);
  // The schedule ends: far enough out, blocks issue nothing.
  EXPECT_EQ(BlockSubsidy(params, 0xFFFFFFFFu), 0);
}

// The maximum supply is the schedule summed block by block, for every
// network; about 21 million VLT.
TEST(SupplyTest, MaxSupplyIsTheSumOfTheSchedule) {
  for (const Params* params : {&MainNetParams(), &TestNetParams(), &SimNetParams()}) {
    SCOPED_TRACE(params->Name);
    std::int64_t summed = 0;
    const auto interval = static_cast<std::uint32_t>(params->ReductionInterval);
    for (std::uint64_t start = 0; start <= 0xFFFFFFFFu; start += interval) {
      const std::int64_t subsidy = BlockSubsidy(*params, static_cast<std::uint32_t>(start));
      if (subsidy == 0) break;
      summed += subsidy * interval;
    }
    EXPECT_EQ(MaxSupply(*params), summed);
    EXPECT_EQ(MaxSupply(*params), 2100001691787264);
  }
}

TEST(SupplyTest, ScheduleShapes) {
  struct Case {
    const char* name;
    std::int64_t base, mul, div, interval;
    std::int64_t supply;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      // 10, 5, 2, 1 for three blocks each, then nothing.
      {"halving every three blocks", 10, 1, 2, 3, (10 + 5 + 2 + 1) * 3},
      {"nothing issued", 0, 100, 101, 12288, 0},
      // 2^32 blocks of 3 atoms: the whole height range, then no more heights.
      {"no reduction", 3, 1, 1, 1000, 3 * (std::int64_t{1} << 32)},
      {"interval zero keeps the base subsidy", 3, 100, 101, 0, 3 * (std::int64_t{1} << 32)},
      {"a growing schedule stops at the 64-bit limit", 1692065961, 2, 1, 12288, kMax},
      {"a base too large for every height", kMax / 2, 1, 1, 1, kMax},
  };
  for (const Case& c : cases) {
    Params p = SimNetParams();
    p.BaseSubsidy = c.base;
    p.MulSubsidy = c.mul;
    p.DivSubsidy = c.div;
    p.ReductionInterval = c.interval;
    EXPECT_EQ(MaxSupply(p), c.supply) << c.name;
  }
}

}  // namespace
}  // namespace vlt::chaincfg
