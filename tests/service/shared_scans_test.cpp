// Overviews in flight together: one scan per wallet and node, scans stop
// when nobody waits for them, and the node probe runs beside the scan.
// Driven through the service over the in-process FixedNode, whose gate
// stands for a slow node.
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/overview.h"
#include "service/service.h"
#include "service/shared_scans.h"
#include "service_fixture.h"

namespace vlt::service {
namespace {

using namespace std::chrono_literals;
using testing::FixedNode;
using testing::kDeadNodeURL;
using testing::ServiceFixture;

// A node that answers the probe at once and holds every address query
// until the test opens the gate (or the query's client is cancelled).
class SlowAddressIndex {
 public:
  SlowAddressIndex()
      : node_(std::make_shared<FixedNode>(std::map<std::string, std::string>{
            {"/getnetworkinfo", R"({"network":"simnet","bestheight":7,"mempoolsize":0,"peercount":1})"},
            {"/getbestblock", R"({"height":7,"hash":"ab"})"},
        })) {
    node_->SetGate([this](const std::string& path, std::stop_token stop) {
      if (!path.starts_with("/getaddressutxos/")) return;
      std::unique_lock lock(mu_);
      ++held_;
      changed_.notify_all();
      changed_.wait_for(lock, stop, 20s, [this] { return open_; });
      if (stop.stop_requested()) ++cancelled_;
      --held_;
      changed_.notify_all();
    });
  }

  std::shared_ptr<FixedNode> node() const { return node_; }
  // Every address pays 5 coins in one output.
  void Answer(const std::string& address) {
    node_->Set("/getaddressutxos/" + address,
               R"({"address":")" + address + R"(","utxos":[{"tx_hash":"t)" + address +
                   R"(","vout":0,"value":5,"height":3,"coinbase":false,"mature":true,"pending":false}]})");
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `n` address queries are held at the gate.
  bool WaitHeld(int n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return held_ == n; });
  }
  // Waits until no query is held any more; returns how many were cancelled.
  int WaitReleasedCountCancelled() {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, 10s, [&] { return held_ == 0; });
    return cancelled_;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& r : node_->Requests()) n += r.find(prefix) != std::string::npos;
    return n;
  }

 private:
  std::shared_ptr<FixedNode> node_;
  std::mutex mu_;
  std::condition_variable_any changed_;
  bool open_ = false;
  int held_ = 0;
  int cancelled_ = 0;
};

// The scan asks for both addresses of the wallet below at once.
constexpr int kAddressQueries = 2;

struct WalletWithTwoKeys {
  explicit WalletWithTwoKeys(SlowAddressIndex& node) : f(kDeadNodeURL, node.node()) {
    Result<WalletSummary> created = f.service().CreateWallet("");
    EXPECT_TRUE(created);
    Result<KeySummary> second = f.service().CreateAddress("second", "");
    EXPECT_TRUE(second);
    if (created && second) {
      node.Answer((*created->Keys)[0].Address);
      node.Answer(second->Address);
    }
  }
  ServiceFixture f;
};

TEST(SharedScans, ConcurrentOverviewsOfOneWalletShareOneScan) {
  SlowAddressIndex node;
  WalletWithTwoKeys w(node);
  constexpr int kOverviews = 6;
  std::vector<std::future<Result<struct Overview>>> overviews;
  for (int i = 0; i < kOverviews; ++i) {
    overviews.push_back(std::async(std::launch::async, [&] { return w.f.service().Overview(); }));
  }
  // The scan asks for both addresses and stays there; every overview
  // probes the node after joining it.
  ASSERT_TRUE(node.WaitHeld(kAddressQueries));
  for (int tries = 0; tries < 1000 && node.Count("/getnetworkinfo") < kOverviews; ++tries) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(node.Count("/getnetworkinfo"), kOverviews);
  node.Open();
  for (auto& pending : overviews) {
    Result<struct Overview> overview = pending.get();
    ASSERT_TRUE(overview) << overview.error().message();
    EXPECT_EQ(overview->Balance.Total, 10);
    EXPECT_EQ(overview->Node.BestHeight, 7u);
  }
  EXPECT_EQ(node.Count("/getaddressutxos/"), 2) << "one scan of two addresses for all overviews";
  EXPECT_EQ(node.Count("/getbestblock"), 1);

  // A finished scan is not reused: the next overview asks the node again.
  ASSERT_TRUE(w.f.service().Overview());
  EXPECT_EQ(node.Count("/getaddressutxos/"), 4);
}

TEST(SharedScans, AScanNobodyWaitsForStopsAndOthersKeepTheirs) {
  struct Case {
    std::string name;
    int waiters;
    int cancelled;  // of them, cancelled before the gate opens
  } cases[] = {
      {"the only waiter goes", 1, 1},
      {"every waiter goes", 3, 3},
      {"one of two goes", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlowAddressIndex node;
    WalletWithTwoKeys w(node);
    std::vector<std::stop_source> clients(c.waiters);
    std::vector<std::future<Result<struct Overview>>> overviews;
    for (int i = 0; i < c.waiters; ++i) {
      overviews.push_back(std::async(std::launch::async, [&, token = clients[i].get_token()] {
        return w.f.service().Overview(token);
      }));
    }
    ASSERT_TRUE(node.WaitHeld(kAddressQueries));
    for (int tries = 0; tries < 1000 && node.Count("/getnetworkinfo") < c.waiters; ++tries) {
      std::this_thread::sleep_for(10ms);
    }
    for (int i = 0; i < c.cancelled; ++i) {
      clients[i].request_stop();
      Result<struct Overview> gone = overviews[i].get();
      ASSERT_FALSE(gone);
      EXPECT_TRUE(gone.error().Is(ErrScanAbandoned)) << gone.error().message();
    }
    const bool everyoneLeft = c.cancelled == c.waiters;
    if (everyoneLeft) {
      // The held queries are cancelled without the gate opening, and the
      // scan asks for nothing more.
      EXPECT_EQ(node.WaitReleasedCountCancelled(), kAddressQueries);
      EXPECT_EQ(node.Count("/getaddressutxos/"), kAddressQueries);
    } else {
      node.Open();
      for (int i = c.cancelled; i < c.waiters; ++i) {
        Result<struct Overview> overview = overviews[i].get();
        ASSERT_TRUE(overview) << overview.error().message();
        EXPECT_EQ(overview->Balance.Total, 10);
      }
      EXPECT_EQ(node.WaitReleasedCountCancelled(), 0);
    }
  }
}

TEST(SharedScans, AnOverviewAfterAnAbandonedScanStartsAFreshOne) {
  SlowAddressIndex node;
  WalletWithTwoKeys w(node);
  std::stop_source client;
  auto first = std::async(std::launch::async, [&] { return w.f.service().Overview(client.get_token()); });
  ASSERT_TRUE(node.WaitHeld(kAddressQueries));
  client.request_stop();
  ASSERT_FALSE(first.get());
  node.Open();
  Result<struct Overview> next = w.f.service().Overview();
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(next->Balance.Total, 10);
}

TEST(SharedScans, TheProbeRunsWhileTheScanWaitsForTheNode) {
  // The probe is answered only once the scan's first address query is in;
  // one after the other, the probe would wait for a query that never came.
  SlowAddressIndex node;
  WalletWithTwoKeys w(node);
  bool probeSawScan = false;
  node.node()->SetGate([&](const std::string& path, std::stop_token) {
    if (path != "/getnetworkinfo") return;
    for (int tries = 0; tries < 500 && node.Count("/getaddressutxos/") == 0; ++tries) {
      std::this_thread::sleep_for(10ms);
    }
    probeSawScan = node.Count("/getaddressutxos/") > 0;
  });
  Result<struct Overview> overview = w.f.service().Overview();
  ASSERT_TRUE(overview) << overview.error().message();
  EXPECT_TRUE(probeSawScan);
  EXPECT_TRUE(overview->Node.Online);
  EXPECT_EQ(overview->Balance.Total, 10);
}

TEST(SharedScans, DifferentWalletsOrNodesDoNotShare) {
  SharedScans scans;
  std::mutex mu;
  std::condition_variable_any go;
  bool open = false;
  int started = 0;
  auto scan = [&](std::stop_token stop) -> Result<chain::ScanResult> {
    std::unique_lock lock(mu);
    ++started;
    go.notify_all();
    go.wait(lock, stop, [&] { return open; });
    return chain::ScanResult{};
  };
  Result<SharedScans::Ticket> a = scans.Join("node-1\nwallet-a", scan);
  Result<SharedScans::Ticket> b = scans.Join("node-1\nwallet-b", scan);
  Result<SharedScans::Ticket> c = scans.Join("node-2\nwallet-a", scan);
  Result<SharedScans::Ticket> again = scans.Join("node-1\nwallet-a", scan);
  ASSERT_TRUE(a && b && c && again);
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(go.wait_for(lock, 10s, [&] { return started == 3; }));
    open = true;
    go.notify_all();
  }
  for (SharedScans::Ticket* t : {&*a, &*b, &*c, &*again}) EXPECT_TRUE(t->Wait({}));
  EXPECT_EQ(started, 3);
}

}  // namespace
}  // namespace vlt::service
