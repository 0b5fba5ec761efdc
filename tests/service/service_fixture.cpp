#include "service_fixture.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/text.h"
#include "chain/http_fetch.h"
#include "chain/http_node_client.h"
#include "wallet/keys.h"

namespace vlt::service::testing {

ServiceFixture::ServiceFixture(const std::string& rpcURL, std::shared_ptr<const chain::NodeConnector> node)
    : node_(node ? std::move(node) : std::make_shared<chain::HttpNodeConnector>()) {
  service_ = Service::New(chaincfg::SimNetParams(), dir_.path(), rpcURL, node_);
}

// The new service is built before the old one is destroyed, and references from service() to the
// old one become invalid. The connector is kept, so an in-process node carries its replies and log
// across the restart.
void ServiceFixture::Restart(const std::string& rpcURL) {
  service_ = Service::New(chaincfg::SimNetParams(), dir_.path(), rpcURL, node_);
}

class FixedNode::Client final : public chain::NodeClient {
 public:
  Client(const FixedNode& node, std::string_view baseURL, std::stop_token stop)
      : node_(node), base_(TrimBaseURL(baseURL)), stop_(std::move(stop)) {}

  const std::string& BaseURL() const override { return base_; }
  Result<chain::chainTip> BestBlock() const override { return get<chain::chainTip>("/getbestblock"); }
  Result<chain::rpcBlock> Block(std::uint32_t height) const override {
    return get<chain::rpcBlock>(fmt::format("/getblock/{}", height));
  }
  Result<chain::rpcMempool> Mempool() const override { return get<chain::rpcMempool>("/getrawmempool"); }
  Result<chain::rpcAddressUTXOs> AddressUTXOs(std::string_view address) const override {
    return get<chain::rpcAddressUTXOs>(fmt::format("/getaddressutxos/{}", address));
  }
  Result<chain::upstreamNetworkInfo> NetworkInfo() const override {
    return get<chain::upstreamNetworkInfo>("/getnetworkinfo");
  }
  // Does not go through Get, so neither the gate nor the stop token affects a submission.
  Result<chain::SubmitResult> SubmitRawTransaction(const wire::MsgTx&) const override {
    const std::string url = base_ + "/submitrawtransaction";
    node_.Log("POST " + url);
    return Fail(url + " returned 404 Not Found");
  }

 private:
  template <class Record>
  Result<Record> get(const std::string& path) const {
    // The full URL is for the log and error texts, the bare path for matching, so the same replies
    // serve every base URL.
    Result<std::string> body = node_.Get(base_ + path, path, stop_);
    if (!body) return Fail(body.error());
    Record record;
    if (Status s = chain::decodeReply(*body, record); !s) return Fail(s.error());
    return record;
  }

  const FixedNode& node_;
  std::string base_;
  std::stop_token stop_;
};

FixedNode::FixedNode(const std::map<std::string, std::string>& replies) {
  // The map hands over its patterns sorted by path, not in the order the test wrote them.
  for (const auto& [path, body] : replies) Set(path, body);
}

void FixedNode::Set(const std::string& path, std::string body) {
  std::lock_guard lock(mu_);
  replies_.emplace_back(std::regex(path), std::move(body));
}

std::unique_ptr<chain::NodeClient> FixedNode::Connect(std::string_view baseURL, std::stop_token stop) const {
  return std::make_unique<Client>(*this, baseURL, std::move(stop));
}

void FixedNode::SetGate(std::function<void(const std::string& path, std::stop_token stop)> gate) {
  std::lock_guard lock(mu_);
  // A request that has already copied the previous gate still runs that one.
  gate_ = std::move(gate);
}

std::vector<std::string> FixedNode::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void FixedNode::Log(std::string line) const {
  std::lock_guard lock(mu_);
  requests_.push_back(std::move(line));
}

Result<std::string> FixedNode::Get(const std::string& url, const std::string& path,
                                   const std::stop_token& stop) const {
  Log("GET " + url);
  std::function<void(const std::string&, std::stop_token)> gate;
  {
    std::lock_guard lock(mu_);
    // The gate is copied under the lock but called without it. It may block for long or call
    // Requests(), which takes the same non-recursive mutex and would deadlock.
    gate = gate_;
  }
  if (gate) gate(path, stop);
  // Checked after the gate, so a request cancelled while held there fails and gets no reply.
  if (stop.stop_requested()) return Fail("GET " + url + ": request cancelled");
  std::lock_guard lock(mu_);
  // Patterns are tried in the order they were added and must match the whole path; the first match
  // wins.
  for (const auto& [pattern, body] : replies_) {
    if (std::regex_match(path, pattern)) return body;
  }
  return Fail(url + " returned 404 Not Found");
}

std::string NewWalletFileBytes(const chaincfg::Params& params) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("wallet.json");
  Result<wallet::Wallet> created = wallet::create(path, params, "");
  EXPECT_TRUE(created) << created.error().message();
  // Read before the temporary directory is removed at the end of this function.
  Result<std::string> bytes = ReadFile(path);
  EXPECT_TRUE(bytes) << bytes.error().message();
  return bytes.value_or("");
}

SimNode::SimNode(std::vector<std::string> args) {
  vlt::testing::RunOptions options;
  options.program = vlt::testing::BinaryPath("vltsimd");
  // Port 0 lets the system choose a free port, so several nodes can run side by side.
  options.args = {"-listen", "127.0.0.1:0"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  if (!process_.Start(options)) {
    ADD_FAILURE() << "cannot start " << options.program;
    return;
  }
  const std::string prefix = "vltsimd listening on ";
  // Polls up to 300 times, 50 ms apart, about 15 s in all. The line counts only once its newline
  // has arrived, since output read halfway could cut the port short.
  for (int i = 0; i < 300 && url_.empty(); ++i) {
    const std::string out = process_.Output();
    if (auto pos = out.find(prefix); pos != std::string::npos) {
      auto end = out.find('\n', pos);
      if (end != std::string::npos) url_ = out.substr(pos + prefix.size(), end - pos - prefix.size());
    }
    if (url_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (url_.empty()) ADD_FAILURE() << "vltsimd did not report its address: " << process_.Output();
}

SimNode::~SimNode() { process_.Stop(); }

void SimNode::Mine(int blocks, const std::string& address) {
  chain::HttpFetcher http(chain::HttpLimits{});
  const std::string body = fmt::format(R"({{"blocks":{},"address":"{}"}})", blocks, address);
  Result<chain::HttpReply> reply = http.Perform(url_ + "/admin/mine", &body, true);
  // A failed assertion here leaves only this function; the calling test goes on, marked as failed.
  ASSERT_TRUE(reply) << reply.error().message();
  ASSERT_EQ(reply->Code, 200) << reply->Body;
}

}  // namespace vlt::service::testing
