#include "chain/index_order_tasks.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vlt::chain {

Status RunInIndexOrder(std::size_t count, unsigned limit, const std::function<Status(std::size_t)>& task) {
  if (limit <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (Status s = task(i); !s) return s;
    }
    return Ok();
  }

  // Indices are handed out in increasing order, so by the time the lowest
  // failing index is known every lower index has been handed out; joining
  // the threads waits for those to finish.
  std::atomic<std::size_t> next{0};
  std::mutex mu;
  std::size_t failedAt = std::numeric_limits<std::size_t>::max();  // guarded by mu
  std::optional<Error> firstError;                                 // guarded by mu
  auto work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      {
        std::lock_guard lock(mu);
        if (i > failedAt) return;
      }
      Status s = task(i);
      if (s) continue;
      std::lock_guard lock(mu);
      if (i < failedAt) {
        failedAt = i;
        firstError = s.error();
      }
    }
  };

  const std::size_t helpers = std::min<std::size_t>(limit, count) - 1;
  {
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
      // Without another thread the ones already running do all the work.
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
    work();
  }
  if (firstError) return Fail(*firstError);
  return Ok();
}

}  // namespace vlt::chain
