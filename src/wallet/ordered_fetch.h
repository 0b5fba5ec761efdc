// Fetching numbered items concurrently while consuming them strictly in
// order: the full chain walk asks the node for every block, and one request
// at a time leaves both the node and the wallet idle for a round trip per
// block. Here a few worker threads fetch (and decode) items ahead, within a
// bounded window past the item being consumed, and the calling thread
// consumes them one by one in index order, so the outcome is exactly that
// of a sequential loop: items are consumed in order, the first failing
// index (in index order) is the error returned, and nothing after it is
// consumed.
//
// Thread safety: `fetch` runs on the worker threads (several at once) and
// must be safe for that; `consume` runs only on the calling thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"

namespace vlt::wallet {

// How many requests the chain walk keeps in flight by default. The
// environment variable VLTWALLET_SCAN_CONNECTIONS (a number from 1 up,
// where 1 means one request at a time) overrides it; it exists to measure
// the walk, not for users.
unsigned defaultWalkConnections();

// Calls fetch(i) for i in [0, count) on up to `workers` threads, at most
// `workers * 4` items ahead of the consumer, and consume(i, item) on the
// calling thread in index order. Returns the first error in index order
// (from fetch or consume) and stops fetching then. With workers <= 1 it is
// a plain loop on the calling thread.
template <class T, class Fetch, class Consume>
[[nodiscard]] Status FetchInOrder(std::uint64_t count, unsigned workers, Fetch&& fetch,
                                  Consume&& consume) {
  if (workers <= 1 || count <= 1) {
    for (std::uint64_t i = 0; i < count; ++i) {
      Result<T> item = fetch(i);
      if (!item) return Fail(item.error());
      if (Status s = consume(i, *item); !s) return s;
    }
    return Ok();
  }
  if (workers > count) workers = static_cast<unsigned>(count);
  const std::uint64_t window = std::uint64_t{workers} * 4;

  std::mutex mu;
  std::condition_variable fetched;  // a slot was filled
  std::condition_variable freed;    // the consumer moved on, or stop
  std::vector<std::optional<Result<T>>> slots(window);  // slot of item i: i % window
  std::uint64_t nextToFetch = 0;
  std::uint64_t nextToConsume = 0;
  bool stop = false;

  auto work = [&] {
    for (;;) {
      std::uint64_t i;
      {
        std::unique_lock lock(mu);
        freed.wait(lock, [&] { return stop || nextToFetch >= count || nextToFetch < nextToConsume + window; });
        if (stop || nextToFetch >= count) return;
        i = nextToFetch++;
      }
      Result<T> item = fetch(i);
      std::lock_guard lock(mu);
      slots[i % window].emplace(std::move(item));
      fetched.notify_one();
    }
  };

  std::vector<std::thread> threads;
  // Declared after `threads`, so it runs first on every way out: wake and
  // stop the workers, then wait for them.
  struct Joiner {
    std::mutex& mu;
    bool& stop;
    std::condition_variable& freed;
    std::vector<std::thread>& threads;
    ~Joiner() {
      {
        std::lock_guard lock(mu);
        stop = true;
      }
      freed.notify_all();
      for (std::thread& t : threads) t.join();
    }
  } joiner{mu, stop, freed, threads};
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);

  for (std::uint64_t i = 0; i < count; ++i) {
    Result<T> item = [&] {
      std::unique_lock lock(mu);
      auto& slot = slots[i % window];
      fetched.wait(lock, [&] { return slot.has_value(); });
      Result<T> taken = std::move(*slot);
      slot.reset();
      nextToConsume = i + 1;
      return taken;
    }();
    freed.notify_all();
    if (!item) return Fail(item.error());
    if (Status s = consume(i, *item); !s) return s;
  }
  return Ok();
}

}  // namespace vlt::wallet
