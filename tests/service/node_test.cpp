// Operations that talk to the node, against vltsimd run as a child process
// and, where a node must answer in a way vltsimd never does, a fixed-reply
// stand-in.
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/files.h"
#include "base/json.h"
#include "service/overview.h"
#include "service/service.h"
#include "service_fixture.h"
#include "wallet/scan.h"
#include "wallet/txdetail.h"

namespace vlt::service {
namespace {

using testing::kDeadNodeURL;
using testing::ServiceFixture;
using testing::SimNode;

// A node that answers GET paths (regular expressions) with fixed JSON.
class FixedNode {
 public:
  explicit FixedNode(const std::map<std::string, std::string>& replies) {
    for (const auto& [path, body] : replies) {
      server_.Get(path, [body = body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json");
      });
    }
    // One request per connection, so stopping never waits for an idle
    // kept-alive connection to time out.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FixedNode() {
    server_.stop();
    thread_.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

std::string FirstAddress(Service& service) {
  Result<WalletSummary> summary = service.CreateWallet("");
  EXPECT_TRUE(summary) << summary.error().message();
  return summary ? (*summary->Keys)[0].Address : "";
}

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
  EXPECT_EQ(overview->Balance, wallet::Balance{});
  EXPECT_EQ(overview->RPCURL, node.URL());
  EXPECT_EQ(overview->Upstream.ActiveID, "local-node");
  EXPECT_TRUE(overview->Node.Online) << overview->Node.Error;
  EXPECT_EQ(overview->Node.Network, "simnet");
  EXPECT_EQ(overview->Node.Endpoint, node.URL());

  const std::string json = EncodeJsonCompact(overview->ToJson());
  for (const char* part : {R"("keys":null)", R"("backups":null)", R"("history":null)", R"("utxos":null)",
                           R"("created_at":"0001-01-01T00:00:00Z")", R"("online":true)"}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
  }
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

  FirstAddress(f.service());
  Result<struct Overview> with = f.service().Overview();
  ASSERT_TRUE(with) << with.error().message();
  EXPECT_TRUE(with->Wallet.Exists);
  EXPECT_FALSE(with->Node.Online);
  EXPECT_FALSE(with->Node.Error.empty());
  EXPECT_EQ(with->Balance, wallet::Balance{});
  EXPECT_FALSE(with->History);
}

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
  SimNode node({"-mine-to", address, "-premine", "5"});
  ASSERT_TRUE(f.service().AddUpstream("Sim", node.URL(), true));

  Result<struct Overview> overview = f.service().Overview();
  ASSERT_TRUE(overview) << overview.error().message();
  EXPECT_TRUE(overview->Node.Online) << overview->Node.Error;
  EXPECT_EQ(overview->Node.BestHeight, 5u);
  EXPECT_EQ(overview->Balance.BestHeight, 5u);
  EXPECT_GT(overview->Balance.Spendable, 0);
  EXPECT_GT(overview->Balance.Immature, 0) << "the newest coinbase is not mature yet";
  EXPECT_EQ(overview->Balance.UTXOCount, 5);
  ASSERT_TRUE(overview->History);
  EXPECT_EQ(overview->History->size(), 5u);
  EXPECT_EQ(overview->RPCURL, node.URL());
  EXPECT_EQ(overview->Upstream.ActiveURL, node.URL());
}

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
  ServiceFixture f(kDeadNodeURL);
  const std::string address = FirstAddress(f.service());
  FixedNode node({
      {"/getnetworkinfo", R"({"network":"elsewhere","bestheight":0,"mempoolsize":4,"peercount":2})"},
      {"/getbestblock", R"({"height":3,"hash":"ab"})"},
      {"/getaddressutxos/.*", R"({"address":")" + address + R"(","utxos":[]})"},
  });
  ASSERT_TRUE(f.service().AddUpstream("Fixed", node.URL() + "/", true));

  Result<struct Overview> overview = f.service().Overview();
  ASSERT_TRUE(overview) << overview.error().message();
  const NodeStatus& status = overview->Node;
  EXPECT_TRUE(status.Online);
  EXPECT_EQ(status.Endpoint, node.URL());
  EXPECT_EQ(status.Network, "simnet");
  EXPECT_EQ(status.BestHeight, 3u);
  EXPECT_EQ(status.BestHash, "ab");
  EXPECT_EQ(status.MempoolSize, 4);
  EXPECT_EQ(status.PeerCount, 2);
  ASSERT_TRUE(overview->Balance.UTXOs);
  EXPECT_TRUE(overview->Balance.UTXOs->empty());
}

TEST(Overview, SlowNodeDoesNotHoldUpWalletFileOperations) {
  ServiceFixture f(kDeadNodeURL);
  FirstAddress(f.service());
  // Each request waits 1.5 s: the overview needs at least three.
  SimNode node({"-latency-ms", "1500"});
  ASSERT_TRUE(f.service().AddUpstream("Slow", node.URL(), true));

  std::future<Result<struct Overview>> overview =
      std::async(std::launch::async, [&] { return f.service().Overview(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  Result<KeySummary> key = f.service().CreateAddress("while waiting", "");
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(f.service().KeyByAddress(key->Address));
  ASSERT_TRUE(f.service().WalletFile());
  ASSERT_TRUE(f.service().SelectUpstream("slow"));
  EXPECT_EQ(overview.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the file operations waited for the node";

  Result<struct Overview> done = overview.get();
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_TRUE(done->Node.Online) << done->Node.Error;
}

class Payments : public ::testing::Test {
 protected:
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
  std::unique_ptr<SimNode> node_;
};

TEST_F(Payments, SendWithAnEmptyFeePaysTheDefaultFee) {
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

  Result<wallet::TransactionDetail> detail = f_.service().TransactionDetail(" " + sent->TxID + " ");
  ASSERT_TRUE(detail) << detail.error().message();
  EXPECT_EQ(detail->TxHash, sent->TxID);
  EXPECT_TRUE(detail->Pending);
  // Both ends are the wallet's: it receives the payment and the change.
  EXPECT_EQ(detail->Net, -10000);
}

TEST_F(Payments, SendManyPaysEveryRecipientAndNamesTheirCount) {
  Result<SendResponse> sent =
      f_.service().SendMany({{" " + to_ + " ", "1"}, {to_, "0.5"}}, "0.0002", "", "");
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_TRUE(sent->Accepted);
  EXPECT_EQ(sent->Destination, "2 payments");
  EXPECT_EQ(sent->Fee, 20000);
  EXPECT_EQ(sent->Change, sent->InputTotal - 20000 - 150000000);

  node_->Mine(1, from_);
  Result<wallet::TransactionDetail> detail = f_.service().TransactionDetail(sent->TxID);
  ASSERT_TRUE(detail) << detail.error().message();
  EXPECT_FALSE(detail->Pending);
  EXPECT_EQ(detail->Confirmations, 1u);
  ASSERT_EQ(detail->Outputs.size(), 3u);
  EXPECT_EQ(detail->Outputs[0].Value, 100000000);
  EXPECT_EQ(detail->Outputs[1].Value, 50000000);
}

TEST(PaymentChecks, AmountsAndAddressesAreCheckedBeforeAnyNodeRequest) {
  // A dead node: any request would fail with a transport error instead.
  ServiceFixture f(kDeadNodeURL);
  FirstAddress(f.service());
  struct Case {
    const char* name;
    std::function<Result<SendResponse>()> run;
    const char* want;  // the message, or its start when it ends in ": "
  };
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
      EXPECT_GT(r.error().message().size(), want.size()) << c.name;
    } else {
      EXPECT_EQ(r.error().message(), want) << c.name;
    }
  }
}

TEST(PaymentChecks, WithoutAWalletSendAndLookupFailWithWalletNotFound) {
  ServiceFixture f(kDeadNodeURL);
  Result<SendResponse> sent = f.service().Send("Sx", "1", "", "", "");
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(ErrWalletNotFound));
  Result<wallet::TransactionDetail> detail = f.service().TransactionDetail("ab");
  ASSERT_FALSE(detail);
  EXPECT_TRUE(detail.error().Is(ErrWalletNotFound));
}

}  // namespace
}  // namespace vlt::service
