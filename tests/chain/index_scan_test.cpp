// The address-index scan with several requests in flight, against a node
// client in memory that can hold calls back and fail chosen addresses: the
// outcome must be that of asking one address after the other, and no more
// requests than allowed may ever be in flight. Also the helper that runs
// the requests (index_order_tasks.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "chain/index_order_tasks.h"
#include "chain/node_client.h"
#include "chain/node_values.h"
#include "chain/replay_internal.h"
#include "chain_fixture.h"

namespace vlt::chain {
namespace {

using ::testing::UnorderedElementsAreArray;
using vlt::testing::MakeKey;
using vlt::testing::MakeWallet;
using vlt::testing::TestKey;
using vlt::testing::TxId;

// Answers /getaddressutxos/ from memory. The first `gate` calls wait until
// `gate` calls have started, so a scan that never has that many in flight
// at once is caught (it stalls for the wait's time-out and then fails the
// in-flight count). A failing address may also wait until another
// address's call has returned, to make failures arrive out of key order.
class MemoryIndexNode final : public NodeClient {
 public:
  std::map<std::string, std::vector<UTXO>> utxos;
  std::map<std::string, std::string> failures;    // address -> error text
  std::map<std::string, std::string> replyAfter;  // address -> address
  unsigned gate = 0;

  unsigned MaxInFlight() const {
    std::lock_guard lock(mu_);
    return maxInFlight_;
  }
  std::vector<std::string> Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }

  const std::string& BaseURL() const override { return base_; }
  Result<chainTip> BestBlock() const override { return Fail("not served"); }
  Result<rpcBlock> Block(std::uint32_t) const override { return Fail("not served"); }
  Result<rpcMempool> Mempool() const override { return Fail("not served"); }
  Result<upstreamNetworkInfo> NetworkInfo() const override { return Fail("not served"); }
  Result<SubmitResult> SubmitRawTransaction(const wire::MsgTx&) const override { return Fail("not served"); }

  Result<rpcAddressUTXOs> AddressUTXOs(std::string_view address) const override {
    const std::string addr(address);
    std::unique_lock lock(mu_);
    asked_.push_back(addr);
    ++started_;
    maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
    changed_.notify_all();
    if (started_ <= gate) changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= gate; });
    if (auto it = replyAfter.find(addr); it != replyAfter.end()) {
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return returned_.contains(it->second); });
    }
    --inFlight_;
    returned_.insert(addr);
    changed_.notify_all();
    if (auto it = failures.find(addr); it != failures.end()) return Fail(it->second);
    rpcAddressUTXOs reply;
    if (auto it = utxos.find(addr); it != utxos.end()) reply.UTXOs = it->second;
    return reply;
  }

 private:
  std::string base_ = "memory:";
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  mutable unsigned started_ = 0;
  mutable unsigned inFlight_ = 0;
  mutable unsigned maxInFlight_ = 0;
  mutable std::vector<std::string> asked_;
  mutable std::set<std::string> returned_;
};

class IndexScanTest : public ::testing::Test {
 protected:
  static constexpr int kKeys = 24;

  IndexScanTest() : params_(chaincfg::TestNetParams()) {
    for (int i = 0; i < kKeys; ++i) keys_.push_back(MakeKey(params_, static_cast<std::uint8_t>(i + 1)));
    // A repeated key: asked for once.
    keys_.push_back(keys_[3]);
    watched_ = buildWatchedScripts(params_, MakeWallet(params_, keys_)).value();
  }

  const std::string& Address(int i) const { return keys_[static_cast<std::size_t>(i)].record.Address; }

  // Every address owns an output of its own; addresses 5 and 17 both list
  // one shared outpoint with different values, so which one stands
  // depends on the order the replies are merged in.
  void FillUtxos(MemoryIndexNode& node) const {
    for (int i = 0; i < kKeys; ++i) {
      node.utxos[Address(i)] = {UTXO{"", TxId(fmt::format("a{}", i)), static_cast<std::uint32_t>(i),
                                     1000 + i, static_cast<std::uint32_t>(i % 7), i % 5 == 0, true, false}};
    }
    node.utxos[Address(5)].push_back(UTXO{Address(5), TxId("5a"), 1, 55, 3, false, true, false});
    node.utxos[Address(17)].push_back(UTXO{Address(17), TxId("5a"), 1, 1717, 3, false, true, false});
  }

  Result<std::optional<ScanResult>> Scan(const MemoryIndexNode& node, unsigned connections) const {
    Result<std::optional<std::vector<rpcAddressUTXOs>>> replies =
        fetchAddressIndex(watched_, values_, node, connections);
    if (!replies) return Fail(replies.error());
    if (!*replies) return std::nullopt;
    Result<ScanResult> view = addressIndexView(std::move(**replies), tip_);
    if (!view) return Fail(view.error());
    return std::optional<ScanResult>(std::move(*view));
  }

  chaincfg::Params params_;
  NodeValues values_{params_};
  std::vector<TestKey> keys_;
  WatchedScripts watched_;
  chainTip tip_{9, "tiphash"};
};

TEST_F(IndexScanTest, ConcurrentLookupsGiveTheOneAtATimeResultWithinTheLimit) {
  MemoryIndexNode sequentialNode;
  FillUtxos(sequentialNode);
  Result<std::optional<ScanResult>> sequential = Scan(sequentialNode, 1);
  ASSERT_TRUE(sequential) << sequential.error().message();
  ASSERT_TRUE(*sequential);
  EXPECT_EQ(sequentialNode.MaxInFlight(), 1u);
  EXPECT_EQ((*sequential)->Balance.UTXOCount, kKeys + 1);

  for (unsigned limit : {2u, 7u, 32u}) {
    SCOPED_TRACE(limit);
    MemoryIndexNode node;
    FillUtxos(node);
    node.gate = std::min<unsigned>(limit, kKeys);
    Result<std::optional<ScanResult>> concurrent = Scan(node, limit);
    ASSERT_TRUE(concurrent) << concurrent.error().message();
    ASSERT_TRUE(*concurrent);
    EXPECT_EQ((*concurrent)->Balance, (*sequential)->Balance);
    EXPECT_EQ((*concurrent)->History, (*sequential)->History);
    EXPECT_EQ(node.MaxInFlight(), node.gate);
    // Each distinct address once, the repeated key not again.
    std::vector<std::string> expected;
    for (int i = 0; i < kKeys; ++i) expected.push_back(Address(i));
    EXPECT_THAT(node.Asked(), UnorderedElementsAreArray(expected));
  }
}

// A failed request means the node has no index (nothing, and the full walk
// follows); a reply with a negative value is a node to refuse (an error).
// Whichever comes first in key order decides, in whatever order the
// replies arrive.
TEST_F(IndexScanTest, FirstFailureInKeyOrderDecidesHoweverTheRepliesArrive) {
  enum Kind { kRequest, kBadValue };
  struct Case {
    std::string name;
    std::map<int, Kind> failures;  // key index -> how it fails
    std::map<int, int> replyAfter;  // key index -> key index
    int decides;                    // the key whose failure is the outcome
  };
  const std::vector<Case> cases = {
      {"a request fails", {{9, kRequest}}, {}, 9},
      {"a bad value fails", {{9, kBadValue}}, {}, 9},
      {"the earlier bad value arrives last", {{4, kBadValue}, {6, kRequest}}, {{4, 6}}, 4},
      {"the earlier failed request arrives last", {{4, kRequest}, {6, kBadValue}}, {{4, 6}}, 4},
      {"the first key fails after the rest", {{0, kRequest}, {20, kBadValue}}, {{0, 20}}, 0},
  };
  for (const Case& c : cases) {
    for (unsigned limit : {1u, 8u}) {
      SCOPED_TRACE(fmt::format("{}, {} in flight", c.name, limit));
      MemoryIndexNode node;
      FillUtxos(node);
      for (const auto& [key, kind] : c.failures) {
        if (kind == kRequest) {
          node.failures[Address(key)] = fmt::format("request {} failed", key);
        } else {
          node.utxos[Address(key)].push_back(UTXO{"", TxId(fmt::format("b{}", key)), 0, -1, 1, false, true, false});
        }
      }
      if (limit > 1) {
        for (const auto& [key, after] : c.replyAfter) node.replyAfter[Address(key)] = Address(after);
      }
      Result<std::optional<ScanResult>> r = Scan(node, limit);
      if (c.failures.at(c.decides) == kRequest) {
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_FALSE(*r) << "no index: the full walk follows";
      } else {
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error().message(), ::testing::HasSubstr("node value -1 for output " +
                                                              TxId(fmt::format("b{}", c.decides))));
      }
      EXPECT_LE(node.MaxInFlight(), limit);
    }
  }
}

TEST(IndexOrderTasksTest, TheLowestFailureWinsWhateverTheOrderTheyHappenIn) {
  struct Case {
    std::string name;
    bool secondFails;  // task 1 fails too, after task 2 has failed
    std::string error;
  };
  for (const Case& c : {Case{"one failure", false, "task 2"}, Case{"two failures", true, "task 1"}}) {
    SCOPED_TRACE(c.name);
    std::mutex mu;
    std::condition_variable changed;
    std::set<std::size_t> started;
    bool twoFailed = false;
    // Tasks 0 and 1 hold their threads until task 2 has failed, so task 1's
    // failure (if any) comes after task 2's.
    Status s = RunInIndexOrder(100, 3, [&](std::size_t i) -> Status {
      std::unique_lock lock(mu);
      started.insert(i);
      if (i == 2) {
        twoFailed = true;
        changed.notify_all();
        return Fail("task 2");
      }
      if (i < 2) changed.wait_for(lock, std::chrono::seconds(10), [&] { return twoFailed; });
      if (i == 1 && c.secondFails) return Fail("task 1");
      return Ok();
    });
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), c.error);
    // Everything below the failure ran; tasks freed just before the
    // failure was recorded may have started a few more, but the run ends.
    for (std::size_t i : {0u, 1u, 2u}) EXPECT_TRUE(started.contains(i)) << i;
  }
}

TEST(IndexOrderTasksTest, EveryTaskRunsOnceWhenAllSucceed) {
  for (unsigned limit : {0u, 1u, 4u, 64u}) {
    std::mutex mu;
    std::multiset<std::size_t> ran;
    Status s = RunInIndexOrder(50, limit, [&](std::size_t i) -> Status {
      std::lock_guard lock(mu);
      ran.insert(i);
      return Ok();
    });
    ASSERT_TRUE(s);
    std::multiset<std::size_t> all;
    for (std::size_t i = 0; i < 50; ++i) all.insert(i);
    EXPECT_EQ(ran, all) << limit;
  }
}

}  // namespace
}  // namespace vlt::chain
