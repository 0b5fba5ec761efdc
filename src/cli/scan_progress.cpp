/*
 * Supplies the walk options for a command and, on a terminal, a callback that keeps its own timing
 * between the walk's reports.
 */
#include "cli/scan_progress.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "base/files.h"

namespace vlt::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Short walks finish before a line would be worth reading.
constexpr auto kShowAfter = std::chrono::seconds(1);
// Limits drawing to ten times a second, however often the walk reports.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

struct ProgressLine {
  Clock::time_point start = Clock::now();
  Clock::time_point lastDraw{};
  bool shown = false;

  void operator()(const chain::WalkProgress& p) {
    if (p.Done) {
      // Carriage return, then erase to the end of the line.
      if (shown) std::fputs("\r\x1b[K", stderr);
      std::fflush(stderr);
      shown = false;
      return;
    }
    Clock::time_point now = Clock::now();
    // Reports at 0.5 s, 1.02 s, 1.05 s and 1.13 s draw only at 1.02 s and 1.13 s.
    if (now - start < kShowAfter || now - lastDraw < kRedrawEvery) return;
    lastDraw = now;
    shown = true;
    fmt::print(stderr, "\r\x1b[Kscanning block {} of {}", p.Height, p.Tip);
    std::fflush(stderr);
  }
};

}  // namespace

chain::WalkOptions terminalWalkOptions() {
  chain::WalkOptions options;
  if (StderrIsTerminal()) {
    // Copies of the lambda share this one ProgressLine, so its times and shown flag stay
    // consistent; the one-second wait counts from here.
    auto line = std::make_shared<ProgressLine>();
    options.Progress = [line](const chain::WalkProgress& p) { (*line)(p); };
  }
  return options;
}

}  // namespace vlt::cli
