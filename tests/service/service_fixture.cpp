#include "service_fixture.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "wallet/http_fetch.h"
#include "wallet/keys.h"

namespace vlt::service::testing {

ServiceFixture::ServiceFixture(const std::string& rpcURL) {
  service_ = Service::New(chaincfg::SimNetParams(), dir_.path(), rpcURL);
}

void ServiceFixture::Restart(const std::string& rpcURL) {
  service_ = Service::New(chaincfg::SimNetParams(), dir_.path(), rpcURL);
}

std::string NewWalletFileBytes(const chaincfg::Params& params) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("wallet.json");
  Result<wallet::Wallet> created = wallet::create(path, params, "");
  EXPECT_TRUE(created) << created.error().message();
  Result<std::string> bytes = ReadFile(path);
  EXPECT_TRUE(bytes) << bytes.error().message();
  return bytes.value_or("");
}

SimNode::SimNode(std::vector<std::string> args) {
  vlt::testing::RunOptions options;
  options.program = vlt::testing::BinaryPath("vltsimd");
  options.args = {"-listen", "127.0.0.1:0"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  if (!process_.Start(options)) {
    ADD_FAILURE() << "cannot start " << options.program;
    return;
  }
  const std::string prefix = "vltsimd listening on ";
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
  wallet::HttpFetcher http(wallet::HttpLimits{});
  const std::string body = fmt::format(R"({{"blocks":{},"address":"{}"}})", blocks, address);
  Result<wallet::HttpReply> reply = http.Perform(url_ + "/admin/mine", &body, true);
  ASSERT_TRUE(reply) << reply.error().message();
  ASSERT_EQ(reply->Code, 200) << reply->Body;
}

}  // namespace vlt::service::testing
