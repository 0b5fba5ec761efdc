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

// It has no scheme and ends in a slash, and the start-up test expects it printed back unchanged.
// The health check in that test relies on no node answering there.
constexpr const char* kDeadNode = "127.0.0.1:9/";

// One child process is checked twice: first its printed lines as a whole, then its HTTP replies
// with and without the token. The line count at the end depends on both, because it is taken after
// three requests have been answered.
TEST(ServeCommandTest, PrintsItsStartUpLinesAndServesWithTheTokenFromTheEnvironment) {
  TempDir home;
  // The port is picked before the child starts because the flag, the expected output and the
  // client all need the same number.
  const std::string listen = "127.0.0.1:" + std::to_string(FreePort());
  BackgroundProcess serve;
  // The token is given with a blank on each side, while the request below sends it without them,
  // so the command has to trim the value. The flags mix two spellings: `--walletdir=value` in one
  // argument and `-rpc value` in two.
  ASSERT_TRUE(serve.Start(RunOptions{
      .program = BinaryPath("vltwallet"),
      .args = {"serve", "--walletdir=" + home.path(), "-rpc", kDeadNode, "-listen", listen},
      .env = {{"HOME", home.path()}, {"VLTWALLET_API_TOKEN", " from-env "}}}));
  const int port = std::stoi(listen.substr(listen.find(':') + 1));
  // This wait must come before the output is compared, since until the port accepts connections
  // the child may not have printed everything yet.
  ASSERT_TRUE(vlt::testing::WaitForPort(port)) << serve.Output();
  // The whole output is compared, so an extra line, a missing line or a changed order fails here.
  EXPECT_EQ(serve.Output(), "wallet service listening on http://" + listen + "\n" +
                                "wallet file: " + home.path() + "/simnet/wallet.json\n" +
                                "upstream vltd: " + kDeadNode + "\n");

  httplib::Client client("127.0.0.1", port);
  auto refused = client.Post("/api/wallet/create", "{}", "application/json");
  // The result is true once a reply arrived, whatever its status; a 401 passes this line and is
  // told apart on the next.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto created = client.Post("/api/wallet/create", {{"X-VLTWallet-Token", "from-env"}}, "{}",
                             "application/json");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 201) << created->body;
  auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  // No token is sent here and a body still comes back, so the health route is open. Its `ok` is
  // false because the upstream does not answer.
  EXPECT_THAT(health->body, HasSubstr(R"("ok":false)"));
  // Nothing is printed per request.
  const std::string output = serve.Output();
  // The three line ends are those of the start-up lines compared above.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 3);
}

// The first part runs commands that must end by themselves with exit code 1; the second makes two
// identical commands compete for one port.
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
    // The case's own flags go after the shared ones, so each case differs from a working command
    // line by that addition alone.
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = vlt::testing::Run(
        {.program = BinaryPath("vltwallet"), .args = args, .env = {{"HOME", home.path()}}});
    EXPECT_EQ(run.exit_code, 1);
    // A substring is enough here, because the command may print more around the message, as the
    // unknown-flag case allows for.
    EXPECT_THAT(run.err, HasSubstr(c.error));
  }

  // A port another service holds.
  BackgroundProcess first;
  const std::string listen = "127.0.0.1:" + std::to_string(FreePort());
  ASSERT_TRUE(first.Start(
      {.program = BinaryPath("vltwallet"),
       .args = {"serve", "-walletdir", home.path(), "-rpc", kDeadNode, "-listen", listen},
       .env = {{"HOME", home.path()}}}));
  // The first process must already hold the port. Without this wait the second could bind it
  // first, and the expected failure would land on the wrong process.
  ASSERT_TRUE(vlt::testing::WaitForPort(std::stoi(listen.substr(listen.find(':') + 1))));
  auto second = vlt::testing::Run(
      {.program = BinaryPath("vltwallet"),
       .args = {"serve", "-walletdir", home.path(), "-rpc", kDeadNode, "-listen", listen},
       .env = {{"HOME", home.path()}}});
  EXPECT_EQ(second.exit_code, 1);
  // The listening line is on standard output although the bind then fails, so it is printed before
  // the port is taken. It announces the intent and is no proof that the service is up.
  EXPECT_THAT(second.out, HasSubstr("wallet service listening on http://" + listen + "\n"));
  EXPECT_EQ(second.err, "vltwallet: listen tcp " + listen + ": bind: address already in use\n");
}

// The broken file is put in place before the command starts. Afterwards the test follows the
// warning's two paths to check that the old content was kept and a default profile written.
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

  // The match results below hold iterators into this string, so it has to be a named variable that
  // outlives them.
  const std::string output = serve.Output();
  std::smatch line;
  // The two groups capture the profile path and the path of the copy. The reason between them may
  // be any text, but `[^\n]*` keeps it from running into another line.
  ASSERT_TRUE(std::regex_search(output, line,
                                std::regex("warning: cannot parse (\\S+): [^\n]*; kept a copy as (\\S+) before "
                                           "writing the default profile\n")))
      << output;
  EXPECT_EQ(line[1].str(), profiles);
  // The whole path must match: the profile path, then a stamp such as `.broken-20260314T091502Z`,
  // with eight digits, a T, six digits and a Z.
  EXPECT_THAT(line[2].str(), ::testing::MatchesRegex(profiles + "\\.broken-[0-9]{8}T[0-9]{6}Z"));
  // A file that cannot be read becomes an empty string, so it fails the comparison instead of
  // dereferencing an empty result.
  EXPECT_EQ(ReadFile(line[2].str()).value_or(""), "{not json");
  EXPECT_THAT(ReadFile(profiles).value_or(""), HasSubstr(R"("active_id": "local-node")"));
}

// Runs inside a network namespace of its own whose loopback device also
// carries 10.200.0.1, an address other machines could reach if it were a
// real interface: no traffic leaves the namespace. Prints one line per
// check for the test to compare.
constexpr const char* kNamespaceScript = R"script(wallet=$1
dir=$2
serve() { "$wallet" serve -walletdir "$dir" -rpc http://127.0.0.1:9 "$@"; }
for listen in 10.200.0.1:19709 0.0.0.0:19709 :19709; do
  serve -listen "$listen" >/dev/null 2>"$dir/err"
  echo "without token $listen: status $? $(cat "$dir/err")"
done
# Reads the status line of GET $2 on $1 with the extra header line $3.
status_of() {
  exec 3<>"/dev/tcp/${1%:*}/${1#*:}" || return
  printf 'GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n%s\r\n' "$2" "$1" "$3" >&3
  head -n1 <&3 | tr -d '\r'
  exec 3<&-
}
# Started without the function, so that $! is the program and kill ends it.
"$wallet" serve -walletdir "$dir" -rpc http://127.0.0.1:9 -listen localhost:19710 \
  >/dev/null 2>"$dir/local-err" &
pid=$!
wait_for 127.0.0.1:19710 && echo "localhost without token: serving, stderr [$(cat "$dir/local-err")]"
kill $pid; wait $pid 2>/dev/null
"$wallet" serve -walletdir "$dir" -rpc http://127.0.0.1:9 -listen 10.200.0.1:19709 \
  -apitoken s3cret >/dev/null 2>"$dir/warn" &
pid=$!
if wait_for 10.200.0.1:19709; then
  echo "with token, home: $(status_of 10.200.0.1:19709 / '')"
  echo "with token, home with the token: $(status_of 10.200.0.1:19709 / $'X-VLTWallet-Token: s3cret\r\n')"
  echo "with token, health: $(status_of 10.200.0.1:19709 /healthz '')"
fi
kill $pid; wait $pid 2>/dev/null
echo "with token, stderr: $(cat "$dir/warn")"
)script";

TEST(ServeCommandTest, OtherMachinesAreServedOnlyWithATokenAndAWarning) {
  TempDir home;
  // The two list entries reach the script as $1, the program, and $2, the wallet directory.
  vlt::testing::NamespaceRun ns = vlt::testing::RunInNetworkNamespace(
      "10.200.0.1", kNamespaceScript, {BinaryPath("vltwallet"), home.path()}, {{"HOME", home.path()}}, 60);
  // An empty result means the namespace could not be used on this machine; the test is then
  // skipped with the reason rather than failed.
  if (!ns.result) GTEST_SKIP() << "the listen rule: " << ns.skipReason;
  const vlt::testing::RunResult& run = *ns.result;
  // The script ends with an echo, so a wallet command that fails does not show in this exit code.
  // Such failures show in the lines compared below, where the script prints each refused command's
  // status itself.
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // The text ends in one line break: `$(cat ...)` in the script strips the one in the file and
  // echo adds it back.
  const std::string refusal =
      "refusing an address other machines can reach without an API token: they could use the "
      "wallet, download its keys and spend (set -apitoken or VLTWALLET_API_TOKEN, or listen on "
      "127.0.0.1)\n";
  EXPECT_EQ(
      run.out,
      "without token 10.200.0.1:19709: status 1 vltwallet: listen 10.200.0.1:19709: " + refusal +
          "without token 0.0.0.0:19709: status 1 vltwallet: listen 0.0.0.0:19709: " + refusal +
          "without token :19709: status 1 vltwallet: listen :19709: " + refusal +
          "localhost without token: serving, stderr []\n"
          "with token, home: HTTP/1.1 401 Unauthorized\n"
          "with token, home with the token: HTTP/1.1 200 OK\n"
          "with token, health: HTTP/1.1 200 OK\n"
          "with token, stderr: vltwallet: warning: 10.200.0.1:19709 can be reached from "
          "other machines and speaks plain HTTP: the API token, the session cookie, "
          "passphrases and wallet data cross the network unencrypted\n")
      << run.err;
}

}  // namespace
}  // namespace vlt::web
