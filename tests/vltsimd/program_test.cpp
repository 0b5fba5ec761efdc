// The vltsimd program as scripts use it: the listening line, start-up
// mining, the state file across a restart, automining, the network switch
// and refused command lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include <httplib.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "chain_fixture.h"
#include "testing/process.h"

namespace vlt::simd {
namespace {

using ::testing::HasSubstr;
using testing::NewKey;
using testing::Owned;
using testing::SignedSpend;
using testing::TestKey;
using vlt::testing::BackgroundProcess;
using vlt::testing::BinaryPath;
using vlt::testing::RunOptions;
using vlt::testing::TempDir;

// A running vltsimd on a port it chose itself.
class RunningNode {
 public:
  explicit RunningNode(std::vector<std::string> args) {
    // Port 0 lets the system pick a free port, so nodes of several tests can run side by side. The
    // real port is then read from the program's output.
    args.insert(args.begin(), {"-listen", "127.0.0.1:0"});
    EXPECT_TRUE(process_.Start(RunOptions{.program = BinaryPath("vltsimd"), .args = std::move(args)}));
    // The newline is part of the pattern because output may be read while the line is still being
    // written; without it, 4321 could be taken from a port of 43210.
    const std::regex listening(R"(vltsimd listening on http://127\.0\.0\.1:(\d+)\n)");
    // Polls up to 600 times with 50 ms between tries, about 30 seconds, and leaves as soon as the
    // port is known.
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      std::smatch m;
      const std::string out = process_.Output();
      if (std::regex_search(out, m, listening)) {
        port_ = std::stoi(m[1]);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    EXPECT_NE(port_, 0) << process_.Output();
  }
  // Also runs after a test has called Stop itself, so stopping twice has to work; the exit code is
  // dropped here.
  ~RunningNode() { (void)Stop(); }

  int Stop() { return process_.Stop(); }

  // A failed request is recorded as a test failure and yields a null value. A reply with another
  // status than 200 fails too, but its body is still parsed and returned.
  Json Get(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Get(path.c_str());
    EXPECT_TRUE(res && res->status == 200) << path;
    if (!res) return Json();
    return ParseJson(res->body).value_or(Json());
  }
  Json Post(const std::string& path, const Json& body) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post(path.c_str(), EncodeJsonCompactNoNewline(body), "application/json");
    EXPECT_TRUE(res && res->status == 200) << path << " " << (res ? res->body : "");
    if (!res) return Json();
    return ParseJson(res->body).value_or(Json());
  }

 private:
  BackgroundProcess process_;
  int port_ = 0;
};

const chaincfg::Params& kSimnet = chaincfg::SimNetParams();

TEST(ProgramTest, PrintsThePortItListensOnAndPremines) {
  const TestKey miner = NewKey(kSimnet);
  RunningNode node({"-mine-to", miner.Address, "-premine", "3"});
  // The first request after the listening line already has to see all three blocks, so the premine
  // must be finished by the time the node answers.
  EXPECT_EQ(node.Get("/getbestblock")["height"], 3);
  // Each premined block pays this address one output, and immature ones are listed as well.
  EXPECT_EQ(node.Get("/getaddressutxos/" + miner.Address)["utxos"].size(), 3u);
  EXPECT_EQ(node.Get("/getblock/0")["hash"], kSimnet.GenesisHash.String());
}

TEST(ProgramTest, ServesTheChosenNetwork) {
  for (const chaincfg::Params* params : {&chaincfg::MainNetParams(), &chaincfg::TestNetParams()}) {
    SCOPED_TRACE(params->Name);
    RunningNode node({"-network", params->Name});
    const Json info = node.Get("/getnetworkinfo");
    EXPECT_EQ(info["network"], params->Name);
    EXPECT_EQ(info["bestblockhash"], params->GenesisHash.String());
  }
}

TEST(ProgramTest, StateFileSurvivesARestart) {
  TempDir dir;
  // Both runs use this one path, and the first run starts without a file there.
  const std::string state = dir.Join("simnet.json");
  const TestKey miner = NewKey(kSimnet);
  const TestKey payee = NewKey(kSimnet);
  Json tip;
  std::string txid;
  {
    // The inner scope ends the first program before the second one opens the same state file.
    RunningNode node({"-state", state, "-mine-to", miner.Address, "-premine", "2"});
    const Json block1 = node.Get("/getblock/1");
    // The test has no Node object for a separate process, so the coin is put together from the
    // JSON of block 1: the coinbase's hash, output index 0 and its value.
    const Owned coin{wire::OutPoint{*wire::NewHashFromStr(block1["tx"][0]["hash"].get<std::string>()), 0},
                     block1["tx"][0]["vout"][0]["value"].get<std::int64_t>(), &miner};
    // Only 1000 goes to the payee and there is no change output, so the rest of the coin is the
    // fee.
    const wire::MsgTx tx = SignedSpend({coin}, {wire::TxOut{1000, payee.PkScript}});
    const Json submitted = node.Post("/submitrawtransaction", Json{{"txhex", HexEncode(*tx.Serialize())}});
    EXPECT_EQ(submitted["accepted"], true);
    txid = submitted["txid"].get<std::string>();
    // No address is sent, so the block pays the -mine-to key. The reply has the same form as
    // /getbestblock, which lets it be compared whole after the restart.
    tip = node.Post("/admin/mine", Json{{"blocks", 1}});
    EXPECT_EQ(node.Stop(), 0);
  }
  // Started without mining options, so the tip and outputs it serves can only come from the state
  // file.
  RunningNode restarted({"-state", state});
  EXPECT_EQ(restarted.Get("/getbestblock"), tip);
  const Json utxos = restarted.Get("/getaddressutxos/" + payee.Address)["utxos"];
  ASSERT_EQ(utxos.size(), 1u);
  EXPECT_EQ(utxos[0]["tx_hash"], txid);
  // Two premined blocks plus the one mined by request put the payment at height 3.
  EXPECT_EQ(utxos[0]["height"], 3);
}

TEST(ProgramTest, AutomineKeepsMining) {
  const TestKey miner = NewKey(kSimnet);
  RunningNode node({"-mine-to", miner.Address, "-automine", "0.05"});
  int height = 0;
  // Waits at most about 200 x 50 ms = 10 seconds for blocks that are due every 0.05 seconds, and
  // stops early once the third is there.
  for (int i = 0; i < 200 && height < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    height = node.Get("/getbestblock")["height"].get<int>();
  }
  // At least 3, not exactly 3, since more blocks can arrive between two polls.
  EXPECT_GE(height, 3);
}

TEST(ProgramTest, RefusesBadCommandLinesAndStates) {
  TempDir dir;
  const std::string damaged = dir.Join("damaged.json");
  // Well-formed JSON for the right network, but "00" is no complete block, so loading gets as far
  // as the blocks and fails there. The first list entry is reported as block 1.
  ASSERT_TRUE(WriteFileAtomic(damaged, "{\"network\":\"simnet\",\"blocks\":[\"00\"]}").has_value());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-bogus"}, 2, "vltsimd: flag provided but not defined: -bogus\n"},
      {{"-network", "regtest"}, 2, "vltsimd: invalid value \"regtest\" for flag -network: want mainnet, testnet or simnet\n"},
      {{"-premine", "3"}, 2, "vltsimd: -premine needs -mine-to\n"},
      {{"-premine", "x", "-mine-to", "S"}, 2, "vltsimd: invalid value \"x\" for flag -premine: "},
      {{"-listen", "localhost"}, 2, "vltsimd: invalid value \"localhost\" for flag -listen: want host:port\n"},
      {{"-latency-ms"}, 2, "vltsimd: flag needs an argument: -latency-ms\n"},
      {{"-mine-to", "0OIl"}, 1, "vltsimd: -mine-to 0OIl: invalid base58 character '0'\n"},
      {{"-state", damaged}, 1, "vltsimd: state " + damaged + ": block 1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The timeout ends a program that wrongly accepts its arguments and would go on serving for
    // good.
    auto result = vlt::testing::Run(RunOptions{.program = BinaryPath("vltsimd"), .args = c.args, .timeout_seconds = 30});
    EXPECT_EQ(result.exit_code, c.exit_code);
    // Compared as a prefix, because some cases give only the stable start of the message.
    EXPECT_THAT(result.err, ::testing::StartsWith(c.message));
  }
  // A state file that was refused must stay as it was, byte for byte, not be replaced by a new
  // chain.
  EXPECT_EQ(*ReadFile(damaged), "{\"network\":\"simnet\",\"blocks\":[\"00\"]}");
}

}  // namespace
}  // namespace vlt::simd
