// The walk's window against a model of a node: items are delivered at
// min(window / round trip, node capacity) per second, evenly spaced, on a
// clock the test advances itself.
#include "chain/adaptive_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

namespace vlt::chain {
namespace {

using Clock = AdaptiveWindow::Clock;

struct Model {
  double roundTripSeconds;
  double capacityPerSecond;  // the node's (or the wallet's own) limit

  double Rate(unsigned window) const { return std::min(window / roundTripSeconds, capacityPerSecond); }
};

// Delivers `items` items and returns how many were delivered at each
// window size, after the first `settle` items.
std::map<unsigned, int> Deliver(AdaptiveWindow& window, Clock::time_point& now, const Model& model, int items,
                            int settle = 0) {
  std::map<unsigned, int> at;
  for (int i = 0; i < items; ++i) {
    now += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / model.Rate(window.Size())));
    window.Delivered(now);
    if (i >= settle) ++at[window.Size()];
  }
  return at;
}

TEST(AdaptiveWindowTest, GrowsToTheMostWhileEveryStepRaisesTheRate) {
  Clock::time_point now{};
  AdaptiveWindow window(64, 2, now);
  // 50 ms away from a node that could serve far more.
  auto at = Deliver(window, now, Model{0.050, 1e6}, 3000, 1000);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at.begin()->first, 64u);
}

TEST(AdaptiveWindowTest, SettlesWhereTheRateStopsRisingAndProbesOnlyBriefly) {
  struct Case {
    std::string name;
    Model model;
    unsigned settled;  // the smallest window that reaches the capacity
  };
  for (const Case& c : {Case{"1 ms, 8000/s", {0.001, 8000}, 8}, Case{"loopback, 20000/s", {0.0001, 20000}, 2},
                        Case{"10 ms, 1600/s", {0.010, 1600}, 16}}) {
    SCOPED_TRACE(c.name);
    Clock::time_point now{};
    AdaptiveWindow window(64, 2, now);
    auto at = Deliver(window, now, c.model, 40000, 5000);
    unsigned largest = at.rbegin()->first;
    EXPECT_LT(largest, 2 * c.settled + 1) << "probes stay within one step";
    EXPECT_GE(at.begin()->first, c.settled) << "never shrinks below what the capacity needs";
    // Most items go at the settled window, a few at probes above it.
    EXPECT_GT(at[c.settled], 40000 - 5000 - 35000 / 4);
  }
}

TEST(AdaptiveWindowTest, StaysWithinItsBoundsAndGrowsAgainWhenTheNodeMovesAway) {
  Clock::time_point now{};
  AdaptiveWindow window(16, 40, now);
  EXPECT_EQ(window.Size(), 16u);
  AdaptiveWindow small(4, 0, now);
  EXPECT_EQ(small.Size(), 1u);

  AdaptiveWindow walk(64, 2, now);
  Deliver(walk, now, Model{0.001, 8000}, 20000);
  EXPECT_LE(walk.Size(), 16u);
  // The same node, now 50 ms away: more requests in flight pay again.
  auto at = Deliver(walk, now, Model{0.050, 8000}, 6000, 3000);
  EXPECT_GE(at.begin()->first, 32u);
  EXPECT_EQ(at.rbegin()->first, 64u);
}

}  // namespace
}  // namespace vlt::chain
