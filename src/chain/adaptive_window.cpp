#include "chain/adaptive_window.h"

#include <algorithm>

namespace vlt::chain {
namespace {

// A period covers at least this many deliveries per request in flight (so
// every connection contributes several round trips) and at least this long
// (so that on a fast loopback a period is more than scheduling noise).
constexpr std::uint64_t kDeliveriesPerRequest = 2;
constexpr auto kMinPeriod = std::chrono::milliseconds(5);
// A larger window is kept only when it raised the rate by more than this.
constexpr double kWorthwhileGain = 1.10;
// Periods spent at a settled window before a larger one is tried again.
constexpr unsigned kHoldPeriods = 8;

}  // namespace

AdaptiveWindow::AdaptiveWindow(unsigned maximum, unsigned initial, Clock::time_point now)
    : maximum_(std::max(1u, maximum)), size_(std::clamp(initial, 1u, std::max(1u, maximum))) {
  StartPeriod(now);
  skip_ = 0;
}

void AdaptiveWindow::StartPeriod(Clock::time_point now) {
  periodStart_ = now;
  delivered_ = 0;
  // The requests already in flight were started under the old window.
  skip_ = size_;
}

void AdaptiveWindow::Delivered(Clock::time_point now) {
  if (skip_ > 0) {
    if (--skip_ == 0) periodStart_ = now;
    return;
  }
  ++delivered_;
  const auto elapsed = now - periodStart_;
  if (delivered_ < kDeliveriesPerRequest * size_ || elapsed < kMinPeriod) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const unsigned before = size_;
  EndPeriod(static_cast<double>(delivered_) / seconds);
  if (size_ != before) {
    StartPeriod(now);
  } else {
    periodStart_ = now;
    delivered_ = 0;
  }
}

void AdaptiveWindow::EndPeriod(double rate) {
  if (size_ > bestSize_) {
    // A larger window on trial (or the very first period).
    if (bestSize_ == 0 || rate > bestRate_ * kWorthwhileGain) {
      bestSize_ = size_;
      bestRate_ = rate;
      size_ = std::min(maximum_, size_ * 2);
    } else {
      size_ = bestSize_;
      holdPeriods_ = kHoldPeriods;
    }
    return;
  }
  // Holding: follow the present rate, then try one step larger.
  bestSize_ = size_;
  bestRate_ = rate;
  if (holdPeriods_ > 0) {
    --holdPeriods_;
  } else if (size_ < maximum_) {
    size_ = std::min(maximum_, size_ + std::max(1u, size_ / 2));
  }
}

}  // namespace vlt::chain
