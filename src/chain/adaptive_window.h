// How many requests a long in-order fetch keeps in flight: a window that
// grows while that still raises the number of items delivered per second
// and shrinks back when it stops doing so.
//
// Near the node (or on the same machine) one or two requests in flight
// already keep the node or the wallet's own decoding busy, and more only
// add connections; at a distance of tens of milliseconds the speed grows
// with every request added. The window finds its place between the two by
// measuring: it doubles after each measured period in which the delivery
// rate rose by more than a tenth against the best one seen at the smaller
// window, and goes back to that window when the rate did not rise. While it
// holds, it keeps following the present rate and tries a larger window
// again now and then, so a change in the node's distance or load is
// noticed.
//
// Pure logic on times handed in by the caller; not thread-safe (one fetch
// owns one window).
#pragma once

#include <chrono>
#include <cstdint>

namespace vlt::chain {

class AdaptiveWindow {
 public:
  using Clock = std::chrono::steady_clock;

  // A window of `initial` requests (at least 1) that never exceeds
  // `maximum`.
  AdaptiveWindow(unsigned maximum, unsigned initial, Clock::time_point now);

  // Requests that may be in flight now.
  unsigned Size() const { return size_; }

  // One item was delivered at `now`.
  void Delivered(Clock::time_point now);

 private:
  void StartPeriod(Clock::time_point now);
  void EndPeriod(double rate);

  unsigned maximum_;
  unsigned size_;
  // The window whose rate is the reference, and that rate (items/s).
  unsigned bestSize_ = 0;
  double bestRate_ = 0;
  unsigned holdPeriods_ = 0;
  // The present measuring period: items delivered since it began and how
  // many of its first deliveries are skipped (requests started under the
  // previous window, which would blur the measure).
  Clock::time_point periodStart_;
  std::uint64_t delivered_ = 0;
  std::uint64_t skip_ = 0;
};

}  // namespace vlt::chain
