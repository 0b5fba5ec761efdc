// Two programs adding keys to one wallet at once: `vltwallet newaddress`
// processes and a running `vltwallet serve` creating addresses through its
// JSON API. Every address either program hands out must be in the wallet
// afterwards; a lost one would be an address whose coins nobody can spend.

#include <httplib.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "wallet_cli.h"

namespace vlt::e2e {
namespace {

using vlt::testing::RunOptions;
using vlt::testing::RunResult;

class ParallelWritersTest : public WalletCliTest {};

TEST_F(ParallelWritersTest, EveryAddressHandedOutByEitherProgramIsInTheWallet) {
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  vlt::testing::BackgroundProcess serve;
  const int port = StartServe(serve);
  ASSERT_NE(port, 0);

  // Each program adds ten keys, so with the one from create the wallet must end with 1 + 10 + 10 =
  // 21.
  constexpr int kEach = 10;
  // Both vectors get their full size before a thread starts. Each thread writes only its own
  // element, so nothing is reallocated and no lock is needed.
  std::vector<std::string> apiAddresses(kEach);
  std::vector<std::string> apiFailures(kEach);
  std::vector<std::thread> clients;
  for (int i = 0; i < kEach; ++i) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference, so the threads must be joined before these locals go away.
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(120);
      const std::string body = EncodeJsonCompactNoNewline(Json{{"label", "api-" + std::to_string(i)}});
      auto res = client.Post("/api/addresses", body, "application/json");
      // An empty result means no HTTP reply came at all, so it has to be tested before the status
      // is read.
      if (!res || res->status != 201) {
        apiFailures[i] = res ? std::to_string(res->status) + " " + res->body : "no reply";
        return;
      }
      Result<Json> reply = ParseJson(res->body);
      if (reply && reply->contains("address")) apiAddresses[i] = (*reply)["address"].get<std::string>();
    });
  }
  std::vector<RunOptions> commands;
  for (int i = 0; i < kEach; ++i) {
    commands.push_back(RunOptions{.program = vlt::testing::BinaryPath("vltwallet"),
                                  .args = {"newaddress", "-label", "cli-" + std::to_string(i)},
                                  .env = {{"HOME", Home()}}});
  }
  // The client threads are already running here, which is what makes the two programs overlap. The
  // join must come before apiAddresses is read.
  const std::vector<RunResult> results = vlt::testing::RunAll(commands);
  for (std::thread& t : clients) t.join();

  std::vector<std::string> handedOut;
  for (const RunResult& r : results) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& line : Lines(r.out)) {
      if (line.starts_with("address: ")) handedOut.push_back(line.substr(9));
    }
  }
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(apiFailures[i], "") << "request " << i;
    // A failed request adds its empty string too, so the count below still comes to 20 and the
    // lookup names the loss.
    handedOut.push_back(apiAddresses[i]);
  }
  ASSERT_EQ(handedOut.size(), 2u * kEach);

  std::set<std::string> stored;
  for (const CheckedKey& key : OpenWalletIndependently(WalletText(), "")) stored.insert(key.address);
  // A set drops duplicates, so one address stored twice would also bring this below 21.
  EXPECT_EQ(stored.size(), 1u + 2 * kEach);
  for (const std::string& address : handedOut) EXPECT_TRUE(stored.contains(address)) << "lost " << address;
}

}  // namespace
}  // namespace vlt::e2e
