// Bounded concurrency with the outcome of a plain loop: tasks 0..count-1
// run on a few threads at once, but the caller sees exactly what a loop
// that stops at the first failure would have given it.
//
// Used by the address-index scan to keep several requests to the node in
// flight. Thread-safe; the tasks themselves must be safe to run
// concurrently with each other.
#pragma once

#include <cstddef>
#include <functional>

#include "base/error.h"

namespace vlt::chain {

// Runs task(i) for i in [0, count) with at most `limit` tasks running at
// once (the calling thread runs its share; `limit` <= 1 runs them one after
// the other on the calling thread). Tasks start in index order, each at
// most once. Once a task has failed, no task with a higher index starts;
// those already running are left to finish and their outcome is ignored.
// Returns the failure with the lowest index, or Ok when every task
// succeeded; when a failure is returned, every task below its index has
// run and succeeded.
[[nodiscard]] Status RunInIndexOrder(std::size_t count, unsigned limit,
                                     const std::function<Status(std::size_t)>& task);

}  // namespace vlt::chain
