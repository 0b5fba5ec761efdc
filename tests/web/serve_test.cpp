// The `vltwallet serve` command as a program: its start-up lines, the token
// from the environment, listen failures as its error, and the warning about
// a profile file it cannot parse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <regex>

#include "base/files.h"
#include "testing/process.h"

namespace vlt::web {
namespace {

using ::testing::HasSubstr;
using vlt::testing::BackgroundProcess;
using vlt::testing::BinaryPath;
using vlt::testing::FreePort;
using vlt::testing::RunOptions;
using vlt::testing::TempDir;

constexpr const char* kDeadNode = "127.0.0.1:9/";

TEST(ServeCommandTest, PrintsItsStartUpLinesAndServesWithTheTokenFromTheEnvironment) {
  TempDir home;
  const std::string listen = "127.0.0.1:" + std::to_string(FreePort());
  BackgroundProcess serve;
  ASSERT_TRUE(serve.Start(RunOptions{
      .program = BinaryPath("vltwallet"),
      .args = {"serve", "--walletdir=" + home.path(), "-rpc", kDeadNode, "-listen", listen},
      .env = {{"HOME", home.path()}, {"VLTWALLET_API_TOKEN", " from-env "}}}));
  const int port = std::stoi(listen.substr(listen.find(':') + 1));
  ASSERT_TRUE(vlt::testing::WaitForPort(port)) << serve.Output();
  EXPECT_EQ(serve.Output(), "wallet service listening on http://" + listen + "\n" +
                                "wallet file: " + home.path() + "/simnet/wallet.json\n" +
                                "upstream vltd: " + kDeadNode + "\n");

  httplib::Client client("127.0.0.1", port);
  auto refused = client.Post("/api/wallet/create", "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto created = client.Post("/api/wallet/create", {{"X-VLTWallet-Token", "from-env"}}, "{}",
                             "application/json");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 201) << created->body;
  auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_THAT(health->body, HasSubstr(R"("ok":false)"));
  // Nothing is printed per request.
  const std::string output = serve.Output();
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 3);
}

TEST(ServeCommandTest, ListenFailuresEndTheCommand) {
  TempDir home;
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"-listen", "127.0.0.1"},
       "vltwallet: listen tcp 127.0.0.1: address 127.0.0.1: missing port in address\n"},
      {{"-network", "regtest"}, "vltwallet: unknown network \"regtest\"\n"},
      {{"-bogus"}, "flag provided but not defined: -bogus"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"serve", "-walletdir", home.path(), "-rpc", kDeadNode};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = vlt::testing::Run(
        {.program = BinaryPath("vltwallet"), .args = args, .env = {{"HOME", home.path()}}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
  }

  // A port another service holds.
  BackgroundProcess first;
  const std::string listen = "127.0.0.1:" + std::to_string(FreePort());
  ASSERT_TRUE(first.Start(
      {.program = BinaryPath("vltwallet"),
       .args = {"serve", "-walletdir", home.path(), "-rpc", kDeadNode, "-listen", listen},
       .env = {{"HOME", home.path()}}}));
  ASSERT_TRUE(vlt::testing::WaitForPort(std::stoi(listen.substr(listen.find(':') + 1))));
  auto second = vlt::testing::Run(
      {.program = BinaryPath("vltwallet"),
       .args = {"serve", "-walletdir", home.path(), "-rpc", kDeadNode, "-listen", listen},
       .env = {{"HOME", home.path()}}});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_THAT(second.out, HasSubstr("wallet service listening on http://" + listen + "\n"));
  EXPECT_EQ(second.err, "vltwallet: listen tcp " + listen + ": bind: address already in use\n");
}

TEST(ServeCommandTest, KeepsAnUnparsableProfileFileAndSaysSoOnStandardError) {
  TempDir home;
  const std::string profiles = home.path() + "/simnet/upstreams.json";
  ASSERT_TRUE(WriteFileAtomic(profiles, "{not json"));
  const std::string listen = "127.0.0.1:" + std::to_string(FreePort());
  BackgroundProcess serve;
  ASSERT_TRUE(serve.Start(RunOptions{
      .program = BinaryPath("vltwallet"),
      .args = {"serve", "-walletdir", home.path(), "-rpc", kDeadNode, "-listen", listen},
      .env = {{"HOME", home.path()}}}));
  ASSERT_TRUE(vlt::testing::WaitForPort(std::stoi(listen.substr(listen.find(':') + 1)))) << serve.Output();

  const std::string output = serve.Output();
  std::smatch line;
  ASSERT_TRUE(std::regex_search(output, line,
                                std::regex("warning: cannot parse (\\S+): [^\n]*; kept a copy as (\\S+) before "
                                           "writing the default profile\n")))
      << output;
  EXPECT_EQ(line[1].str(), profiles);
  EXPECT_THAT(line[2].str(), ::testing::MatchesRegex(profiles + "\\.broken-[0-9]{8}T[0-9]{6}Z"));
  EXPECT_EQ(ReadFile(line[2].str()).value_or(""), "{not json");
  EXPECT_THAT(ReadFile(profiles).value_or(""), HasSubstr(R"("active_id": "local-node")"));
}

}  // namespace
}  // namespace vlt::web
