// The warning every program gives when its node is reached over plain HTTP
// on another machine: the chain commands and `serve` on standard error, the
// browser interface in its node section. Checked end to end inside a
// network namespace of the test's own, whose loopback device also carries
// an address other machines could reach if it were a real interface; no
// traffic leaves the namespace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/process.h"
#include "wallet_cli.h"

namespace vlt::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vlt::testing::BinaryPath;
using vlt::testing::RunOptions;
using vlt::testing::RunResult;
using vlt::testing::TempDir;

constexpr const char* kWarningStart = "vltwallet: warning: the node ";

RunResult Wallet(const TempDir& home, std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"-walletdir", home.Join("wallets")});
  return vlt::testing::Run(
      RunOptions{.program = BinaryPath("vltwallet"), .args = args, .env = {{"HOME", home.path()}}});
}

// Without a wallet file every chain command fails before it asks the node
// anything, so the warning (given before the wallet is read) can be seen
// without any traffic.
TEST(NodeWarningTest, ChainCommandsWarnAboutPlainHTTPToAnotherMachineFirst) {
  TempDir home;
  struct Case {
    std::string url;
    bool warn;
  };
  const Case cases[] = {
      {"http://node.example:19556/rpc", true},
      {"http://10.201.0.1:19556", true},
      {"http://127.0.0.1:19556", false},
      {"http://localhost:19556/", false},
      {"https://node.example/rpc", false},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"balance"}, {"history"}, {"drafttx", "-to", "anyone", "-amount", "1"},
      {"send", "-to", "anyone", "-amount", "1"}};
  for (const Case& c : cases) {
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(args.front() + " " + c.url);
      args.insert(args.end(), {"-rpc", c.url});
      RunResult r = Wallet(home, args);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      const std::string warning = kWarningStart + c.url + " is reached over plain HTTP on another machine.";
      if (c.warn) {
        EXPECT_THAT(r.err, StartsWith(warning)) << r.err;
        // The warning is one line, and the command's own error follows it.
        const std::size_t end = r.err.find('\n');
        ASSERT_NE(end, std::string::npos);
        EXPECT_THAT(r.err.substr(end + 1), StartsWith("vltwallet: "));
        EXPECT_EQ(r.err.find("warning", end), std::string::npos);
      } else {
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
      }
    }
  }
}

// Inside the namespace: a node on 10.201.0.1, a wallet that scans it, and a
// wallet service that uses it. Prints one line per check.
constexpr const char* kNamespaceScript = R"script(wallet=$1
simd=$2
dir=$3
address=$("$wallet" create -walletdir "$dir" | sed -n 's/^address: //p')
"$simd" -listen 10.201.0.1:19556 -mine-to "$address" -premine 3 >"$dir/simd-out" 2>&1 &
simd=$!
wait_for 10.201.0.1:19556 || { echo "node did not start: $(cat "$dir/simd-out")"; kill $simd; exit 1; }
"$wallet" balance -walletdir "$dir" -rpc http://10.201.0.1:19556 >"$dir/out" 2>"$dir/err"
echo "balance status $?"
echo "balance $(grep '^utxos: ' "$dir/out")"
echo "balance stderr: $(cat "$dir/err")"
"$wallet" serve -walletdir "$dir" -rpc http://10.201.0.1:19556 -listen 127.0.0.1:19709 \
  >"$dir/serve-out" 2>"$dir/serve-err" &
pid=$!
if wait_for 127.0.0.1:19709; then
  exec 3<>/dev/tcp/127.0.0.1/19709
  printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:19709\r\nConnection: close\r\n\r\n' >&3
  cat <&3 >"$dir/page"
  exec 3<&-
  echo "page: $(head -n1 "$dir/page" | tr -d '\r')"
  shown='Warning: the node http:&#x2F;&#x2F;10.201.0.1:19556 is reached over plain HTTP'
  echo "page warnings: $(grep -o "$shown" "$dir/page" | wc -l)"
  grep -q 'Node online' "$dir/page" && echo "page: node online" || echo "page: node offline"
fi
kill $pid; wait $pid 2>/dev/null
echo "serve stderr: $(cat "$dir/serve-err")"
kill $simd; wait $simd 2>/dev/null
)script";

TEST(NodeWarningTest, EveryProgramWarnsAboutANodeOnAnotherMachine) {
  TempDir home;
  vlt::testing::NamespaceRun ns =
      vlt::testing::RunInNetworkNamespace("10.201.0.1", kNamespaceScript,
                                          {BinaryPath("vltwallet"), BinaryPath("vltsimd"), home.path()},
                                          {{"HOME", home.path()}});
  if (!ns.result) GTEST_SKIP() << "a node on another machine: " << ns.skipReason;
  const RunResult& run = *ns.result;
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string warning =
      "vltwallet: warning: the node http://10.201.0.1:19556 is reached over plain HTTP on another machine.";
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out << run.err;
  // The scan went through: the warning does not stop the command.
  EXPECT_EQ(lines[0], "balance status 0");
  EXPECT_EQ(lines[1], "balance utxos: 3");
  EXPECT_THAT(lines[2], StartsWith("balance stderr: " + warning));
  EXPECT_EQ(lines[3], "page: HTTP/1.1 200 OK");
  // Once, in the node section; the node is used as before.
  EXPECT_EQ(lines[4], "page warnings: 1");
  EXPECT_EQ(lines[5], "page: node online");
  EXPECT_THAT(lines[6], StartsWith("serve stderr: " + warning));
  EXPECT_THAT(lines[6], HasSubstr("Use an https:// URL or a node on this machine."));
}

}  // namespace
}  // namespace vlt::e2e
