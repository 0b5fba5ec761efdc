/*
 * Lets callers share one running scan through a map from key to scan. Join starts or finds the
 * entry, the scan's thread publishes its result under the mutex, and Wait sleeps until that
 * happens or the caller cancels. One condition variable serves both the waiters and the
 * destructor.
 */
#include "service/shared_scans.h"

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace vlt::service {

const ErrorKind ErrScanAbandoned("overview cancelled: nobody waits for it any more");

struct SharedScans::Scan {
  std::stop_source stop;
  std::size_t waiters = 0;
  bool done = false;
  Result<chain::ScanResult> result = Fail("scan not finished");
};

SharedScans::~SharedScans() {
  std::unique_lock lock(mu_);
  for (auto& [key, scan] : inFlight_) scan->stop.request_stop();
  // Counts threads, not map entries: an abandoned scan has left the map while its detached thread
  // still uses this object.
  changed_.wait(lock, [this] { return running_ == 0; });
}

Result<SharedScans::Ticket> SharedScans::Join(const std::string& key, ScanFn scanFn) {
  std::lock_guard lock(mu_);
  std::shared_ptr<Scan>& slot = inFlight_[key];
  if (!slot) {
    auto scan = std::make_shared<Scan>();
    try {
      std::thread([this, key, scan, fn = std::move(scanFn)] {
        Result<chain::ScanResult> result = fn(scan->stop.get_token());
        std::lock_guard done(mu_);
        scan->result = std::move(result);
        scan->done = true;
        // After an abandoned scan, the key may already belong to a newer one, which must stay.
        if (auto it = inFlight_.find(key); it != inFlight_.end() && it->second == scan) inFlight_.erase(it);
        --running_;
        changed_.notify_all();
      }).detach();
    } catch (const std::system_error& e) {
      // Removes the empty slot made above; the destructor dereferences every entry.
      inFlight_.erase(key);
      return Fail(fmt::format("cannot start a wallet scan: {}", e.what()));
    }
    // The new thread cannot decrement this first, because it needs the mutex still held here.
    ++running_;
    slot = std::move(scan);
  }
  ++slot->waiters;
  return Ticket(this, key, slot);
}

// With two waiters, the first to leave changes only the count; the second stops the scan.
void SharedScans::leave(const std::string& key, const std::shared_ptr<Scan>& scan) {
  // mu_ held by the caller.
  if (--scan->waiters > 0 || scan->done) return;
  scan->stop.request_stop();
  // The next overview must not join a scan that is winding down.
  if (auto it = inFlight_.find(key); it != inFlight_.end() && it->second == scan) inFlight_.erase(it);
}

SharedScans::Ticket::Ticket(SharedScans* owner, std::string key, std::shared_ptr<Scan> scan)
    : owner_(owner), key_(std::move(key)), scan_(std::move(scan)) {}

SharedScans::Ticket::Ticket(Ticket&& other) noexcept
    : owner_(other.owner_), key_(std::move(other.key_)), scan_(std::move(other.scan_)) {}

SharedScans::Ticket::~Ticket() {
  if (!scan_) return;
  std::lock_guard lock(owner_->mu_);
  owner_->leave(key_, scan_);
}

Result<chain::ScanResult> SharedScans::Ticket::Wait(std::stop_token cancel) {
  if (!scan_) return Fail("wallet scan already awaited");
  std::unique_lock lock(owner_->mu_);
  std::shared_ptr<Scan> scan = std::move(scan_);
  owner_->changed_.wait(lock, cancel, [&] { return scan->done; });
  // A finished scan wins over a simultaneous cancel. The result is copied, as other waiters may
  // still need it.
  if (scan->done) {
    --scan->waiters;
    return scan->result;
  }
  owner_->leave(key_, scan);
  return Fail(ErrScanAbandoned());
}

}  // namespace vlt::service
