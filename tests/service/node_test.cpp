// Operations that talk to the node, against vltsimd run as a child process
// and, where a node must answer in a way vltsimd never does or need not
// answer at all, the in-process FixedNode.
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "chain/records.h"
#include "service/overview.h"
#include "service/service.h"
#include "service_fixture.h"

namespace vlt::service {
namespace {

using testing::FixedNode;
using testing::kDeadNodeURL;
using testing::ServiceFixture;
using testing::SimNode;

// Creates the wallet and returns the address of its first key. A failure is only recorded, and the
// caller then goes on with an empty string; tests that just need a wallet file to exist ignore the
// result.
std::string FirstAddress(Service& service) {
  Result<WalletSummary> summary = service.CreateWallet("");
  EXPECT_TRUE(summary) << summary.error().message();
  return summary ? (*summary->Keys)[0].Address : "";
}

// Having no wallet is not an error: the summary still says where the file and its backups would
// go, and the node is probed all the same.
TEST(Overview, WithoutAWalletFileReportsAnEmptySummaryAndALiveNode) {
  SimNode node;
  ServiceFixture f(node.URL());
  Result<struct Overview> overview = f.service().Overview();
  ASSERT_TRUE(overview) << overview.error().message();
  EXPECT_FALSE(overview->Wallet.Exists);
  EXPECT_EQ(overview->Wallet.Path, f.service().WalletPath());
  EXPECT_EQ(overview->Wallet.BackupDir, f.service().BackupDir());
  EXPECT_EQ(overview->Wallet.Network, "simnet");
  EXPECT_EQ(overview->Wallet.AddressHint, "S...");
  EXPECT_EQ(overview->Balance, chain::Balance{});
  EXPECT_EQ(overview->RPCURL, node.URL());
  EXPECT_EQ(overview->Upstream.ActiveID, "local-node");
  EXPECT_TRUE(overview->Node.Online) << overview->Node.Error;
  EXPECT_EQ(overview->Node.Network, "simnet");
  EXPECT_EQ(overview->Node.Endpoint, node.URL());

  // Fragments are searched for, not the whole text, because the temporary directory and the node's
  // port differ from run to run. Lists that were never filled must be written as null, not as [].
  const std::string json = EncodeJsonCompact(overview->ToJson());
  for (const char* part : {R"("keys":null)", R"("backups":null)", R"("history":null)", R"("utxos":null)",
                           R"("created_at":"0001-01-01T00:00:00Z")", R"("online":true)"}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
  }
  // The probe's error member is left out when there is no error, not written as an empty string.
  EXPECT_EQ(json.find(R"("error")"), std::string::npos) << json;
}

TEST(Overview, NodeDownIsReportedInTheStatusNotAsAFailure) {
  ServiceFixture f(kDeadNodeURL);
  Result<struct Overview> without = f.service().Overview();
  ASSERT_TRUE(without) << without.error().message();
  EXPECT_FALSE(without->Node.Online);
  // Only the fallback's error is shown.
  EXPECT_TRUE(without->Node.Error.starts_with("GET " + std::string(kDeadNodeURL) + "/getbestblock"))
      << without->Node.Error;

  // With a wallet there is also an address scan, and it fails along with the probe. The overview
  // must still succeed, with a zero balance and an unset history, so that the wallet stays visible
  // while the node is down.
  FirstAddress(f.service());
  Result<struct Overview> with = f.service().Overview();
  ASSERT_TRUE(with) << with.error().message();
  EXPECT_TRUE(with->Wallet.Exists);
  EXPECT_FALSE(with->Node.Online);
  EXPECT_FALSE(with->Node.Error.empty());
  EXPECT_EQ(with->Balance, chain::Balance{});
  EXPECT_FALSE(with->History);
}

// Unlike a dead node, a damaged wallet file fails the whole overview. The error must differ from
// ErrWalletNotFound, or a damaged wallet would look the same as having none.
TEST(Overview, UnreadableWalletFileIsTheOverviewsError) {
  ServiceFixture f(kDeadNodeURL);
  ASSERT_TRUE(WriteFileAtomic(f.service().WalletPath(), "{broken"));
  Result<struct Overview> overview = f.service().Overview();
  ASSERT_FALSE(overview);
  EXPECT_FALSE(overview.error().Is(ErrWalletNotFound));
}

TEST(Overview, WalletWithCoinsShowsBalanceHistoryAndTheNode) {
  ServiceFixture f(kDeadNodeURL);
  const std::string address = FirstAddress(f.service());
  // The node pays its first blocks to an address given at start, so the wallet has to exist before
  // it. That is why the service begins on the dead URL and is switched to the node afterwards.
  SimNode node({"-mine-to", address, "-premine", "5"});
  ASSERT_TRUE(f.service().AddUpstream("Sim", node.URL(), true));

  Result<struct Overview> overview = f.service().Overview();
  ASSERT_TRUE(overview) << overview.error().message();
  EXPECT_TRUE(overview->Node.Online) << overview->Node.Error;
  EXPECT_EQ(overview->Node.BestHeight, 5u);
  EXPECT_EQ(overview->Balance.BestHeight, 5u);
  EXPECT_GT(overview->Balance.Spendable, 0);
  EXPECT_GT(overview->Balance.Immature, 0) << "the newest coinbase is not mature yet";
  // Five premined blocks give five coinbase outputs, and each one counts as a coin and as a
  // history entry, whether mature or not.
  EXPECT_EQ(overview->Balance.UTXOCount, 5);
  ASSERT_TRUE(overview->History);
  EXPECT_EQ(overview->History->size(), 5u);
  EXPECT_EQ(overview->RPCURL, node.URL());
  EXPECT_EQ(overview->Upstream.ActiveURL, node.URL());
}

// Without /getnetworkinfo the probe falls back to the chain endpoints. These give a height and
// hash but no peers, so the count stays 0, and the failed first attempt must leave no trace in the
// error.
TEST(Overview, NodeWithoutNetworkInfoIsProbedThroughTheChainEndpoints) {
  SimNode node({"-no-networkinfo"});
  ServiceFixture f(node.URL());
  Result<struct Overview> overview = f.service().Overview();
  ASSERT_TRUE(overview) << overview.error().message();
  EXPECT_TRUE(overview->Node.Online) << overview->Node.Error;
  EXPECT_EQ(overview->Node.PeerCount, 0);
  EXPECT_EQ(overview->Node.Network, "simnet");
  EXPECT_FALSE(overview->Node.BestHash.empty());
  EXPECT_TRUE(overview->Node.Error.empty());
}

TEST(Overview, ProbeWithoutAHeightIsCorrectedFromTheScan) {
  // The network info claims height 0 and has no hash, while the best block says height 3 and hash
  // "ab". The status must end up with the latter two but keep the mempool size 4 and peer count 2
  // that only the former knows.
  auto node = std::make_shared<FixedNode>(std::map<std::string, std::string>{
      {"/getnetworkinfo", R"({"network":"elsewhere","bestheight":0,"mempoolsize":4,"peercount":2})"},
      {"/getbestblock", R"({"height":3,"hash":"ab"})"},
  });
  ServiceFixture f(kDeadNodeURL, node);
  const std::string address = FirstAddress(f.service());
  // The reply has to repeat the wallet's address, which is known only once the wallet is made, so
  // it is added after the node was built.
  node->Set("/getaddressutxos/.*", R"({"address":")" + address + R"(","utxos":[]})");
  const std::string url = "http://fixed.test";
  // Added with a trailing slash, yet the endpoint is expected without it.
  ASSERT_TRUE(f.service().AddUpstream("Fixed", url + "/", true));

  Result<struct Overview> overview = f.service().Overview();
  ASSERT_TRUE(overview) << overview.error().message();
  const NodeStatus& status = overview->Node;
  EXPECT_TRUE(status.Online);
  EXPECT_EQ(status.Endpoint, url);
  // The service's own network is reported, not the "elsewhere" the node claims.
  EXPECT_EQ(status.Network, "simnet");
  EXPECT_EQ(status.BestHeight, 3u);
  EXPECT_EQ(status.BestHash, "ab");
  EXPECT_EQ(status.MempoolSize, 4);
  EXPECT_EQ(status.PeerCount, 2);
  // A scan that succeeds and finds nothing gives an empty list, as opposed to an unset one.
  ASSERT_TRUE(overview->Balance.UTXOs);
  EXPECT_TRUE(overview->Balance.UTXOs->empty());
}

TEST(Overview, SlowNodeDoesNotHoldUpWalletFileOperations) {
  ServiceFixture f(kDeadNodeURL);
  FirstAddress(f.service());
  // Each request waits 1.5 s: the overview needs at least three.
  SimNode node({"-latency-ms", "1500"});
  ASSERT_TRUE(f.service().AddUpstream("Slow", node.URL(), true));

  // The async policy forces a separate thread. A deferred call would not start until get(), and
  // the poll below would then not report a timeout.
  std::future<Result<struct Overview>> overview =
      std::async(std::launch::async, [&] { return f.service().Overview(); });
  // Lets the overview get into its first 1.5 s request before the file operations start.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  Result<KeySummary> key = f.service().CreateAddress("while waiting", "");
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(f.service().KeyByAddress(key->Address));
  ASSERT_TRUE(f.service().WalletFile());
  ASSERT_TRUE(f.service().SelectUpstream("slow"));
  // A zero wait only polls. A timeout means the overview is still running, so the operations above
  // finished while the node was being asked; had they waited on a lock held during the requests,
  // the result would be ready by now.
  EXPECT_EQ(overview.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the file operations waited for the node";

  Result<struct Overview> done = overview.get();
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_TRUE(done->Node.Online) << done->Node.Error;
}

class Payments : public ::testing::Test {
 protected:
  // Both addresses are made before the node starts, because the premine pays the first of them. A
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    from_ = FirstAddress(f_.service());
    Result<KeySummary> second = f_.service().CreateAddress("to", "");
    ASSERT_TRUE(second);
    to_ = second->Address;
    node_ = std::make_unique<SimNode>(std::vector<std::string>{"-mine-to", from_, "-premine", "5"});
    ASSERT_TRUE(f_.service().AddUpstream("Sim", node_->URL(), true));
  }

  ServiceFixture f_{kDeadNodeURL};
  std::string from_;
  std::string to_;
  // Held by pointer because it can be built only once from_ is known. Declared last, it is
  // destroyed first, so the daemon stops before the service and its directory go away.
  std::unique_ptr<SimNode> node_;
};

TEST_F(Payments, SendWithAnEmptyFeePaysTheDefaultFee) {
  // A blank fee counts as empty. One coin is 100000000 units, so "1.5" is 150000000, and the
  // change is the input total less that and the fee of 10000.
  Result<SendResponse> sent = f_.service().Send(to_, "1.5", " ", "", "");
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_TRUE(sent->Accepted);
  EXPECT_EQ(sent->TxID.size(), 64u);
  EXPECT_EQ(sent->Fee, 10000);
  EXPECT_EQ(sent->Destination, to_);
  EXPECT_EQ(sent->ChangeAddr, from_);
  EXPECT_EQ(sent->OutputTotal, sent->InputTotal - 10000);
  EXPECT_EQ(sent->Change, sent->InputTotal - 10000 - 150000000);
  EXPECT_EQ(sent->MempoolSize, 1);

  // Blanks around the id are trimmed before the lookup.
  Result<chain::TransactionDetail> detail = f_.service().TransactionDetail(" " + sent->TxID + " ");
  ASSERT_TRUE(detail) << detail.error().message();
  EXPECT_EQ(detail->TxHash, sent->TxID);
  EXPECT_TRUE(detail->Pending);
  // Both ends are the wallet's: it receives the payment and the change.
  EXPECT_EQ(detail->Net, -10000);
}

// Two payments to the same address stay separate outputs, and the padded address is trimmed. The
// fee "0.0002" is 20000 units, and 1 plus 0.5 coins make the 150000000 taken from the change sum.
TEST_F(Payments, SendManyPaysEveryRecipientAndNamesTheirCount) {
  Result<SendResponse> sent =
      f_.service().SendMany({{" " + to_ + " ", "1"}, {to_, "0.5"}}, "0.0002", "", "");
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_TRUE(sent->Accepted);
  EXPECT_EQ(sent->Destination, "2 payments");
  EXPECT_EQ(sent->Fee, 20000);
  EXPECT_EQ(sent->Change, sent->InputTotal - 20000 - 150000000);

  // Mining one block takes the transaction out of the mempool, which turns it from pending into
  // one confirmation.
  node_->Mine(1, from_);
  Result<chain::TransactionDetail> detail = f_.service().TransactionDetail(sent->TxID);
  ASSERT_TRUE(detail) << detail.error().message();
  EXPECT_FALSE(detail->Pending);
  EXPECT_EQ(detail->Confirmations, 1u);
  // The two payments come first, in the order given; the third output is the change.
  ASSERT_EQ(detail->Outputs.size(), 3u);
  EXPECT_EQ(detail->Outputs[0].Value, 100000000);
  EXPECT_EQ(detail->Outputs[1].Value, 50000000);
}

TEST(PaymentChecks, AmountsAndAddressesAreCheckedBeforeAnyNodeRequest) {
  // A node that answers nothing: any request would fail with its error
  // instead, and it would be logged.
  auto node = std::make_shared<FixedNode>(std::map<std::string, std::string>{});
  ServiceFixture f(kDeadNodeURL, node);
  FirstAddress(f.service());
  struct Case {
    const char* name;
    std::function<Result<SendResponse>()> run;
    const char* want;  // the message, or its start when it ends in ": "
  };
  // Placeholder addresses such as "Sx" will do, since every case must fail before the address
  // itself is examined. In "bad first amount" the second payment is wrong too: payments are
  // checked in order and the first error wins. For the overflow, 92233720368 coins are
  // 9223372036800000000 units, which still fits a signed 64-bit integer, but twice that does not.
  const std::vector<Case> cases{
      {"bad amount", [&] { return f.service().Send("Sx", " ", "", "", ""); }, "amount: empty amount"},
      {"bad fee", [&] { return f.service().Send("Sx", "1", "1.123456789", "", ""); },
       "fee: too many decimal places"},
      {"no payments", [&] { return f.service().SendMany({}, "", "", ""); }, "at least one payment is required"},
      {"empty second address", [&] { return f.service().SendMany({{"Sa", "1"}, {" \t", "1"}}, "", "", ""); },
       "payment address is required"},
      {"bad first amount", [&] { return f.service().SendMany({{" Sfirst ", "abc"}, {"", "1"}}, "", "", ""); },
       "amount for Sfirst: "},
      {"total overflow",
       [&] { return f.service().SendMany({{"Sa", "92233720368"}, {"Sb", "92233720368"}}, "", "", ""); },
       "amount overflow"},
  };
  for (const Case& c : cases) {
    Result<SendResponse> r = c.run();
    ASSERT_FALSE(r) << c.name;
    const std::string want = c.want;
    if (want.ends_with(": ")) {
      EXPECT_TRUE(r.error().message().starts_with(want)) << c.name << ": " << r.error().message();
      // The reason after the prefix may change its wording but must not be missing.
      EXPECT_GT(r.error().message().size(), want.size()) << c.name;
    } else {
      EXPECT_EQ(r.error().message(), want) << c.name;
    }
  }
  // The node logs a request before answering it, so an empty log proves that none was even tried.
  EXPECT_TRUE(node->Requests().empty());
}

// The missing wallet must be noticed before the node is contacted, or the dead URL's connection
// error would come back instead. The lookup also reports it ahead of any complaint about "ab",
// which is far shorter than a 64-digit id.
TEST(PaymentChecks, WithoutAWalletSendAndLookupFailWithWalletNotFound) {
  ServiceFixture f(kDeadNodeURL);
  Result<SendResponse> sent = f.service().Send("Sx", "1", "", "", "");
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(ErrWalletNotFound));
  Result<chain::TransactionDetail> detail = f.service().TransactionDetail("ab");
  ASSERT_FALSE(detail);
  EXPECT_TRUE(detail.error().Is(ErrWalletNotFound));
}

}  // namespace
}  // namespace vlt::service
