// Wallet scans shared between concurrent overviews.
//
// An overview's scan walks the node for every key of the wallet; the
// browser and the desktop client may ask for overviews of the same wallet
// and node several at a time (tabs, refresh timers, impatient reloads).
// SharedScans runs one scan per key (the node URL and the wallet's keys)
// at a time: the first overview to ask starts it on a thread of its own,
// later ones join it, and all of them get its result. A scan that nobody
// waits for any more (every waiter gave up through its stop token) is asked
// to stop, and the next overview starts a fresh one.
//
// Finished scans are forgotten at once: nothing is cached, so an overview
// never shows a result older than its own request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "chain/records.h"

namespace vlt::service {

// "overview cancelled: nobody waits for it any more"
extern const ErrorKind ErrScanAbandoned;

class SharedScans {
 public:
  // Runs one scan; it should end soon after `stop` is requested.
  using ScanFn = std::function<Result<chain::ScanResult>(std::stop_token stop)>;

  SharedScans() = default;
  // Asks every scan still running to stop and waits until they have ended.
  ~SharedScans();
  SharedScans(const SharedScans&) = delete;
  SharedScans& operator=(const SharedScans&) = delete;

  class Ticket;

  // Joins the scan in flight under `key`, or starts `scan` under it. The
  // caller may do other work before it waits on the ticket.
  [[nodiscard]] Result<Ticket> Join(const std::string& key, ScanFn scan);

 private:
  struct Scan;
  void leave(const std::string& key, const std::shared_ptr<Scan>& scan);

  std::mutex mu_;
  std::condition_variable_any changed_;
  std::map<std::string, std::shared_ptr<Scan>> inFlight_;  // guarded by mu_
  std::size_t running_ = 0;                                 // guarded by mu_
};

// One caller's place among a scan's waiters. Dropping a ticket without
// waiting counts as giving up.
class SharedScans::Ticket {
 public:
  Ticket(Ticket&& other) noexcept;
  Ticket& operator=(Ticket&&) = delete;
  ~Ticket();

  // The scan's result. Fails with ErrScanAbandoned when `cancel` is
  // requested first; the scan is then stopped unless someone else still
  // waits for it. Call at most once.
  [[nodiscard]] Result<chain::ScanResult> Wait(std::stop_token cancel);

 private:
  friend class SharedScans;
  Ticket(SharedScans* owner, std::string key, std::shared_ptr<Scan> scan);

  SharedScans* owner_;
  std::string key_;
  std::shared_ptr<Scan> scan_;
};

}  // namespace vlt::service
