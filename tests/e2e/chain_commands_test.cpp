// The chain commands of vltwallet (balance, history, drafttx, send) against
// a running vltsimd, with and without the node's address index: what they
// print, in which order, and how they fail.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include "base/json.h"
#include "testing/process.h"

namespace vlt::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using vlt::testing::BackgroundProcess;
using vlt::testing::BinaryPath;
using vlt::testing::RunOptions;
using vlt::testing::RunResult;
using vlt::testing::TempDir;

// A final newline does not add an empty line, so "a\nb\n" gives two entries and an empty text
// gives none. Empty lines in the middle are kept, which makes the line counts in the tests exact.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "key: value" lines as a map (the first ": " splits).
std::map<std::string, std::string> Fields(const std::string& text) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : Lines(text)) {
    auto pos = line.find(": ");
    // A line without ": " is skipped. The coin lines of balance, "<txid>:0 ...", have no blank
    // after their colon and so stay out of the map. If a key comes twice, the later line wins.
    if (pos != std::string::npos) fields[line.substr(0, pos)] = line.substr(pos + 2);
  }
  return fields;
}

// Atoms of an amount text "12.34000000 VLT".
std::int64_t Atoms(const std::string& text) {
  // EXPECT_TRUE reports a mismatch but does not stop, so the empty match has to be handled before
  // its groups are read; the result is then 0.
  std::smatch m;
  static const std::regex amount(R"((-?)(\d+)\.(\d{8}) VLT)");
  EXPECT_TRUE(std::regex_match(text, m, amount)) << text;
  if (m.empty()) return 0;
  // Exactly eight decimals are required, so the fraction is already in atoms and needs no scaling:
  // "12.34000000 VLT" gives 12 * 100,000,000 + 34,000,000 = 1,234,000,000.
  std::int64_t v = std::stoll(m[2]) * 100'000'000 + std::stoll(m[3]);
  return m[1] == "-" ? -v : v;
}

std::string Vlt(std::int64_t atoms) {
  // The sign is removed in unsigned arithmetic, since negating the smallest 64-bit value as a
  // signed number would overflow.
  std::uint64_t abs = atoms < 0 ? 0 - static_cast<std::uint64_t>(atoms) : static_cast<std::uint64_t>(atoms);
  return fmt::format("{}{}.{:08d} VLT", atoms < 0 ? "-" : "", abs / 100'000'000, abs % 100'000'000);
}

// vltsimd on a port of its own choosing.
class Node {
 public:
  // Port 0 lets the system pick a free port, so several nodes can run side by side. The real port
  // is known only from the line the node prints, and the constructor waits for that line before a
  // test can use URL() or Port().
  explicit Node(bool addressIndex, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"-listen", "127.0.0.1:0"};
    if (!addressIndex) args.push_back("-no-address-index");
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(process_.Start(RunOptions{.program = BinaryPath("vltsimd"), .args = args}));
    // The newline is part of the pattern, so a line read while it is still being written cannot
    // yield a port with digits missing.
    const std::regex listening(R"(vltsimd listening on (http://127\.0\.0\.1:(\d+))\n)");
    // Up to 600 tries with 50 ms between them, about 30 seconds, and the loop ends as soon as a
    // port has been read.
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      std::smatch m;
      // The match points into this string, so the output is kept in a local copy until the URL and
      // the port have been taken from it.
      std::string out = process_.Output();
      if (std::regex_search(out, m, listening)) {
        url_ = m[1];
        port_ = std::stoi(m[2]);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    EXPECT_NE(port_, 0) << process_.Output();
  }

  const std::string& URL() const { return url_; }
  int Port() const { return port_; }

  // A missing reply or a status other than 200 marks the test as failed but lets it go on. The
  // caller then gets whatever JSON the body holds, or a default value if there is no reply or it
  // cannot be parsed.
  Json Post(const std::string& path, const Json& body) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post(path.c_str(), EncodeJsonCompactNoNewline(body), "application/json");
    EXPECT_TRUE(res && res->status == 200) << path << " " << (res ? res->body : "no reply");
    return res ? ParseJson(res->body).value_or(Json()) : Json();
  }
  void Mine(const std::string& address, int blocks = 1) {
    Post("/admin/mine", Json{{"blocks", blocks}, {"address", address}});
  }

 private:
  BackgroundProcess process_;
  std::string url_;
  int port_ = 0;
};

// Forwards every request to the node, but hands each submission to it
// twice and answers with the second reply: the node then has the
// transaction already and says "accepted": false.
class DoubleSubmitProxy {
 public:
  explicit DoubleSubmitProxy(int nodePort) : nodePort_(nodePort) {
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      httplib::Client node("127.0.0.1", nodePort_);
      auto r = node.Get(req.path.c_str());
      // A 502 tells the wallet that the node behind the proxy gave no reply.
      res.status = r ? r->status : 502;
      res.set_content(r ? r->body : "", "application/json");
    });
    server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      httplib::Client node("127.0.0.1", nodePort_);
      // The first reply is dropped on purpose; only the second one reaches the wallet.
      node.Post(req.path.c_str(), req.body, "application/json");
      auto r = node.Post(req.path.c_str(), req.body, "application/json");
      res.status = r ? r->status : 502;
      res.set_content(r ? r->body : "", "application/json");
    });
    // Binding happens here and not in the thread, so the port is known, and URL() is usable, once
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~DoubleSubmitProxy() {
    // Stopping the server makes the listening call in the thread return. The join has to follow,
    // because destroying a std::thread that is still joinable ends the whole program.
    server_.stop();
    thread_.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int nodePort_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The parameter says whether the node keeps its address index, so each test body runs once per
// mode. Every run gets a temporary home and a node of its own, with a chain that starts at height
// 0.
class ChainCommandsTest : public ::testing::TestWithParam<bool> {
 protected:
  ChainCommandsTest() : node_(GetParam()) {}

  RunResult Wallet(const std::string& dir, std::vector<std::string> args,
                   std::map<std::string, std::string> env = {}) {
    // The first argument is the subcommand and has to stay in front of the flags: {"balance",
    // "-rpc", url} becomes balance -walletdir <home>/w -rpc url. The list must therefore not be
    // empty.
    std::string command = args.front();
    args.erase(args.begin());
    args.insert(args.begin(), {command, "-walletdir", home_.Join(dir)});
    // Set last, so it replaces any HOME the caller passed and keeps the wallet program away from
    // the real home directory.
    env["HOME"] = home_.path();
    return vlt::testing::Run(RunOptions{.program = BinaryPath("vltwallet"), .args = args, .env = env});
  }
  RunResult Chain(const std::string& dir, std::vector<std::string> args,
                  std::map<std::string, std::string> env = {}) {
    // Goes in right after the subcommand; Wallet() then puts -walletdir in front of it. Tests that
    // need another URL call Wallet() directly.
    args.insert(args.begin() + 1, {"-rpc", node_.URL()});
    return Wallet(dir, std::move(args), std::move(env));
  }
  // Creates a wallet and returns its first address.
  std::string Create(const std::string& dir, const std::string& passphrase = "") {
    std::vector<std::string> args{"create"};
    if (!passphrase.empty()) args.insert(args.end(), {"-passphrase", passphrase});
    RunResult r = Wallet(dir, args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // If the output has no address line, this gives an empty string and the failure shows up in
    // the test that uses it.
    return Fields(r.out)["address"];
  }
  void ExpectSuccess(const RunResult& r) { EXPECT_EQ(r.exit_code, 0) << r.err; }
  // Compares the whole of standard error, prefix and newline included, and requires an empty
  // standard output, so a command that fails must not have printed part of a result.
  void ExpectFailure(const RunResult& r, const std::string& message) {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vltwallet: " + message + "\n");
  }

  TempDir home_;
  Node node_;
};

TEST_P(ChainCommandsTest, EmptyWalletShowsZeroAmounts) {
  Create("w");
  // The second URL ends in slashes, which the wallet has to cope with when it appends its request
  // paths.
  for (const std::string& url : {node_.URL(), node_.URL() + "//"}) {
    RunResult r = Wallet("w", {"balance", "-rpc", url});
    ExpectSuccess(r);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "best_height: 0");
    EXPECT_THAT(lines[1], StartsWith("best_hash: "));
    // "best_hash: " is 11 characters long and is followed by a hash of 64 hex digits, 75 in all.
    EXPECT_EQ(lines[1].size(), 11u + 64u);
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.end()),
                ElementsAre("total: 0.00000000 VLT", "spendable: 0.00000000 VLT", "immature: 0.00000000 VLT",
                            "pending: 0.00000000 VLT", "utxos: 0"));
    RunResult h = Wallet("w", {"history", "-rpc", url});
    ExpectSuccess(h);
    // Without transactions the history is truly empty: there is no heading and no closing line.
    EXPECT_EQ(h.out, "");
  }
}

TEST_P(ChainCommandsTest, CoinbaseIsImmatureUntilTheMaturityBoundary) {
  std::string addr = Create("w");
  // The coinbase of block 1 has one confirmation now, so the whole reward counts as immature.
  node_.Mine(addr);
  std::map<std::string, std::string> one = Fields(Chain("w", {"balance"}).out);
  std::int64_t reward = Atoms(one["total"]);
  EXPECT_GT(reward, 0);
  EXPECT_EQ(one["immature"], Vlt(reward));
  EXPECT_EQ(one["spendable"], Vlt(0));

  // Simnet coinbases need 2 confirmations: the next block matures block 1.
  node_.Mine(addr);
  RunResult r = Chain("w", {"balance"});
  ExpectSuccess(r);
  std::vector<std::string> lines = Lines(r.out);
  // Seven summary lines plus one line for each of the two coins.
  ASSERT_EQ(lines.size(), 9u) << r.out;
  EXPECT_EQ(lines[0], "best_height: 2");
  EXPECT_EQ(lines[3], "spendable: " + Vlt(reward));
  EXPECT_EQ(lines[4], "immature: " + Vlt(reward));
  EXPECT_EQ(lines[6], "utxos: 2");
  const std::regex utxo(R"(([0-9a-f]{64}):0 (\S+ VLT) (\S+) height=(\d) status=(\w+))");
  // The matches refer to the text inside lines, so that vector must stay unchanged until the last
  // use of m1 and m2.
  std::smatch m1, m2;
  ASSERT_TRUE(std::regex_match(lines[7], m1, utxo)) << lines[7];
  ASSERT_TRUE(std::regex_match(lines[8], m2, utxo)) << lines[8];
  EXPECT_EQ(m1[2], Vlt(reward));
  EXPECT_EQ(m1[3], addr);
  EXPECT_EQ(m1[4], "1");
  EXPECT_EQ(m1[5], "spendable");
  EXPECT_EQ(m2[4], "2");
  EXPECT_EQ(m2[5], "immature");

  // History: the walk lists oldest first, the address index newest first.
  RunResult h = Chain("w", {"history"});
  ExpectSuccess(h);
  std::string first = m1[1], second = m2[1];
  std::string line1 = first + " height=1 status=confirmed type=coinbase received=" + Vlt(reward) +
                      " sent=0.00000000 VLT net=" + Vlt(reward) + " addresses=" + addr;
  std::string line2 = second + " height=2 status=confirmed type=coinbase received=" + Vlt(reward) +
                      " sent=0.00000000 VLT net=" + Vlt(reward) + " addresses=" + addr;
  if (GetParam()) {
    EXPECT_THAT(Lines(h.out), ElementsAre(line2, line1));
  } else {
    EXPECT_THAT(Lines(h.out), ElementsAre(line1, line2));
  }
}

TEST_P(ChainCommandsTest, DraftSignSendAndConfirm) {
  std::string addr = Create("w");
  std::string dest = Create("d");
  // With three blocks, the coinbases of blocks 1 and 2 have three and two confirmations and can be
  // spent, while that of block 3 cannot. The test needs two coins, one for each payment.
  node_.Mine(addr, 3);
  std::vector<std::string> balance = Lines(Chain("w", {"balance"}).out);
  ASSERT_EQ(balance.size(), 10u);
  std::string oldest = balance[7].substr(0, balance[7].find(' '));
  // Just one coin is immature at this point, so this amount is the reward of a single block.
  std::int64_t reward = Atoms(Fields(Chain("w", {"balance"}).out)["immature"]);

  // An unsigned draft: the oldest spendable coin, change to the first key.
  RunResult draft = Chain("w", {"drafttx", "-to", dest, "-amount", "1"});
  ExpectSuccess(draft);
  std::vector<std::string> lines = Lines(draft.out);
  ASSERT_EQ(lines.size(), 10u) << draft.out;
  // The reward less 1 VLT and less the fee of 10,000 atoms that applies when -fee is not given,
  // printed as 0.00010000 VLT.
  std::int64_t change = reward - 100'000'000 - 10'000;
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 8),
              ElementsAre("inputs: 1", "outputs: 2", "input_total: " + Vlt(reward),
                          "output_total: " + Vlt(reward - 10'000), "fee: 0.00010000 VLT", "change: " + Vlt(change),
                          "change_address: " + addr, "destination: " + dest));
  EXPECT_THAT(lines[8], ::testing::MatchesRegex("unsigned_tx_hex: [0-9a-f]+"));
  EXPECT_EQ(lines[9], "selected: " + oldest + " " + Vlt(reward));

  // No fee: the change is the input total minus the amount.
  auto noFee = Fields(Chain("w", {"drafttx", "-to", dest, "-amount", "1", "-fee", "0"}).out);
  EXPECT_EQ(noFee["change"], Vlt(reward - 100'000'000));
  EXPECT_EQ(noFee["fee"], Vlt(0));

  // A signed draft is a transaction the node accepts.
  auto signedDraft = Fields(Chain("w", {"drafttx", "-to", dest, "-amount", "1", "-sign"}).out);
  ASSERT_TRUE(signedDraft.contains("signed_tx_hex"));
  EXPECT_FALSE(signedDraft.contains("unsigned_tx_hex"));
  // Handing the draft to the node also sets up the next step: its coin is now spent in the
  // mempool, so send has to pick the other mature one.
  Json accepted = node_.Post("/submitrawtransaction", Json{{"txhex", signedDraft["signed_tx_hex"]}});
  EXPECT_EQ(accepted["accepted"], true);
  std::string firstTx = accepted["txid"];

  // send picks the next coin; the change shows as pending.
  RunResult sent = Chain("w", {"send", "-to", dest, "-amount", "2", "-fee", "0.001"});
  ExpectSuccess(sent);
  lines = Lines(sent.out);
  ASSERT_EQ(lines.size(), 7u) << sent.out;
  EXPECT_EQ(lines[0], "accepted: true");
  std::string secondTx = Fields(sent.out)["txid"];
  EXPECT_THAT(secondTx, ::testing::MatchesRegex("[0-9a-f]{64}"));
  // 2 VLT and a fee of 0.001 VLT, which is 100,000 atoms, leave the coin.
  std::int64_t change2 = reward - 200'000'000 - 100'000;
  // The mempool holds two transactions: the signed draft submitted above and this one.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.end()),
              ElementsAre("mempool_size: 2", "fee: 0.00100000 VLT", "change: " + Vlt(change2),
                          "change_address: " + addr, "destination: " + dest));

  auto pending = Fields(Chain("w", {"balance"}).out);
  // Both change outputs belong to the wallet and are not in a block yet, so they are pending
  // together.
  EXPECT_EQ(pending["pending"], Vlt(change + change2));
  // The change is output 1, after the payment at output 0. A transaction outside a block is shown
  // with height 0.
  EXPECT_THAT(Chain("w", {"balance"}).out,
              HasSubstr(secondTx + ":1 " + Vlt(change2) + " " + addr + " height=0 status=pending"));
  std::string history = Chain("w", {"history"}).out;
  if (GetParam()) {
    // The index view: one entry per unspent output, nothing sent.
    EXPECT_THAT(history, HasSubstr(secondTx + " height=0 status=pending type=regular received=" + Vlt(change2) +
                                   " sent=0.00000000 VLT net=" + Vlt(change2) + " addresses=" + addr));
  } else {
    // The full walk also sees the coin that was spent, so sent is the whole reward and net is
    // negative: change2 - reward = -200,100,000 atoms, the payment plus its fee.
    EXPECT_THAT(history, HasSubstr(secondTx + " height=0 status=pending type=regular received=" + Vlt(change2) +
                                   " sent=" + Vlt(reward) + " net=" + Vlt(change2 - reward) +
                                   " addresses=" + addr));
  }
  // The destination wallet sees its pending payments.
  EXPECT_EQ(Fields(Chain("d", {"balance"}).out)["pending"], Vlt(300'000'000));

  // The block goes to the other wallet, so its reward does not disturb the sums for this one. It
  // confirms both payments at height 4 and gives the coinbase of block 3 its second confirmation.
  node_.Mine(dest);
  history = Chain("w", {"history"}).out;
  EXPECT_THAT(history, HasSubstr(firstTx + " height=4 status=confirmed type=regular"));
  EXPECT_THAT(history, HasSubstr(secondTx + " height=4 status=confirmed type=regular"));
  EXPECT_THAT(history, ::testing::Not(HasSubstr("status=pending")));
  auto confirmed = Fields(Chain("w", {"balance"}).out);
  EXPECT_EQ(confirmed["pending"], Vlt(0));
  // Change is not a coinbase and can be spent after one confirmation. The sum equals three rewards
  // less 300,110,000 atoms: 3 VLT paid and 110,000 atoms in fees.
  EXPECT_EQ(confirmed["spendable"], Vlt(change + change2 + reward));
}

TEST_P(ChainCommandsTest, RefusedPaymentsAndBadArguments) {
  std::string addr = Create("w");
  std::string dest = Create("d");
  // Leaves one coin that can be spent and one that is immature.
  node_.Mine(addr, 2);
  std::int64_t spendable = Atoms(Fields(Chain("w", {"balance"}).out)["spendable"]);

  ExpectFailure(Chain("w", {"drafttx", "-amount", "1"}), "destination address is required");
  // A missing -amount is treated as an empty text, so the message comes from reading the amount.
  // The default fee, by contrast, lets -fee be left out.
  ExpectFailure(Chain("w", {"drafttx", "-to", dest}), "amount: empty amount");
  ExpectFailure(Chain("w", {"send", "-to", dest, "-amount", "1", "-fee", "x"}),
                "fee: parsing \"x\": invalid syntax");
  ExpectFailure(Chain("w", {"drafttx", "-to", dest, "-amount", "0"}), "amount must be positive");
  // 1000 VLT are 100,000,000,000 atoms, and the default fee adds 10,000. The amount the wallet
  // says it has leaves out the immature coin.
  ExpectFailure(Chain("w", {"send", "-to", dest, "-amount", "1000"}),
                fmt::format("insufficient funds: need {} atoms, have {} atoms", 100'000'010'000LL, spendable));
  // The given URL is a prefix to which the request path is added, so a wrong prefix shows up in
  // the message with the full address.
  ExpectFailure(Wallet("w", {"balance", "-rpc", node_.URL() + "/nowhere"}),
                node_.URL() + "/nowhere/getbestblock returned 404 Not Found");

  // The node already has the transaction when the second copy arrives: it
  // answers "accepted": false, which send reports without failing.
  DoubleSubmitProxy proxy(node_.Port());
  RunResult r = Wallet("w", {"send", "-rpc", proxy.URL(), "-to", dest, "-amount", "1"});
  ExpectSuccess(r);
  EXPECT_EQ(Lines(r.out).at(0), "accepted: false");
  // Two copies of one transaction take up one place in the mempool, and the refused commands
  // before it put nothing there.
  EXPECT_EQ(Fields(r.out)["mempool_size"], "1");
}

TEST_P(ChainCommandsTest, EncryptedWalletSignsOnlyWithItsPassphrase) {
  const std::string passphrase = "correct horse battery";
  std::string addr = Create("e", passphrase);
  std::string dest = Create("d");
  node_.Mine(addr, 2);

  // Drafting without -sign works on an encrypted wallet with no passphrase given.
  RunResult unsignedDraft = Chain("e", {"drafttx", "-to", dest, "-amount", "1"});
  ExpectSuccess(unsignedDraft);
  EXPECT_TRUE(Fields(unsignedDraft.out).contains("unsigned_tx_hex"));

  // A wrong passphrase and, in the next check, a missing one give different messages. Neither run
  // has VLTWALLET_PASSPHRASE set by the test.
  ExpectFailure(Chain("e", {"drafttx", "-to", dest, "-amount", "1", "-sign", "-passphrase", "wrong passphrase"}),
                "invalid passphrase or corrupted wallet secret");
  ExpectFailure(Chain("e", {"send", "-to", dest, "-amount", "1"}), "passphrase is required");

  // Here the passphrase comes from the environment and not from the -passphrase flag; both ways
  // have to work.
  RunResult signedDraft =
      Chain("e", {"drafttx", "-to", dest, "-amount", "1", "-sign"}, {{"VLTWALLET_PASSPHRASE", passphrase}});
  ExpectSuccess(signedDraft);
  // Acceptance by the node shows that the signature is valid, which the mere presence of
  // signed_tx_hex would not.
  Json accepted = node_.Post("/submitrawtransaction", Json{{"txhex", Fields(signedDraft.out)["signed_tx_hex"]}});
  EXPECT_EQ(accepted["accepted"], true);
}

// Runs vltwallet with standard error on a pseudo-terminal and standard
// output on a pipe; returns (stdout, what the terminal received).
std::pair<std::string, std::string> RunWithTerminalStderr(const std::vector<std::string>& args,
                                                          const std::string& home) {
  // A program can tell a terminal from a pipe, so a pseudo-terminal is needed to see what a user
  // would see. The child writes to the slave side and this function reads from the master side. If
  // the pair or the pipe cannot be made, both returned texts are empty.
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::close(out[0]);
    ::close(master);
    std::string program = BinaryPath("vltwallet");
    std::vector<char*> argv{program.data()};
    // execve takes pointers to writable characters, so the constant arguments are copied first.
    // The copy must live until the call, because argv only points into it; the null pointer added
    // afterwards marks the end of the list.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string homeVar = "HOME=" + home;
    // At most 4 requests in flight keep a walk of 300 blocks 40 ms away
    // at about 3 s; the walk would otherwise open enough connections to
    // finish within the second after which the line appears.
    std::string connectionsVar = "VLTWALLET_SCAN_CONNECTIONS=4";
    // This is the child's complete environment. Nothing is inherited from the test run, so a
    // setting on the developer's machine cannot change the outcome.
    char* envp[] = {homeVar.data(), connectionsVar.data(), nullptr};
    ::execve(program.c_str(), argv.data(), envp);
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(slave);
  std::string stdoutText, terminal;
  char buf[4096];
  // Both streams are read in turn as data arrives. Reading one to its end first could hang,
  // because the child blocks once the buffer of the other is full. The end can be seen only
  // because the parent has closed its own copies of the writing sides.
  for (bool outOpen = true, ttyOpen = true; outOpen || ttyOpen;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {master, POLLIN, 0}};
    // Gives up after 30 seconds without anything from either side, or when poll fails, and goes on
    // with the text read so far.
    if (::poll(fds, 2, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as readable: data may still be waiting, and the read is what reports the
      // end.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      // A closed pipe gives 0, but on Linux the master side of a pseudo-terminal gives an error
      // once the slave side is closed. Both mean the end of that stream.
      if (n <= 0) {
        (i == 0 ? outOpen : ttyOpen) = false;
        continue;
      }
      (i == 0 ? stdoutText : terminal).append(buf, static_cast<std::size_t>(n));
    }
    if (!outOpen && !ttyOpen) break;
  }
  // Needed to reap the child, which would otherwise remain as a zombie. The status is not passed
  // on, so callers judge the run by its two texts.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  ::close(master);
  return {stdoutText, terminal};
}

// Not part of the parameterized fixture, since the node has to run without its address index to
// make balance walk the chain block by block.
TEST(ChainCommandsProgressTest, LongWalkShowsAProgressLineOnATerminalOnly) {
  // Slow replies make the walk of 300 blocks take a few seconds.
  Node node(/*addressIndex=*/false, {"-latency-ms", "40"});
  TempDir home;
  RunResult created = vlt::testing::Run(RunOptions{.program = BinaryPath("vltwallet"),
                                                   .args = {"create", "-walletdir", home.Join("w")},
                                                   .env = {{"HOME", home.path()}}});
  ASSERT_EQ(created.exit_code, 0) << created.err;
  // All 300 blocks pay this wallet, so the best height is 300, the number the progress line counts
  // up to.
  node.Mine(Fields(created.out)["address"], 300);
  std::vector<std::string> args{"balance", "-walletdir", home.Join("w"), "-rpc", node.URL()};

  // First run: standard error is a terminal, so the progress line has to appear there, while
  // standard output carries only the result.
  auto [out, terminal] = RunWithTerminalStderr(args, home.path());
  EXPECT_THAT(out, StartsWith("best_height: 300\n"));
  EXPECT_THAT(terminal, HasSubstr("scanning block "));
  EXPECT_THAT(terminal, HasSubstr(" of 300"));
  // The line is erased at the end: carriage return, then clear to the end.
  EXPECT_THAT(terminal, ::testing::EndsWith("\r\x1b[K"));

  RunResult piped = vlt::testing::Run(
      RunOptions{.program = BinaryPath("vltwallet"), .args = args, .env = {{"HOME", home.path()}}});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.err, "");
  // No block is mined between the two runs, so the results must be the same text; progress must
  // not leak into standard output.
  EXPECT_EQ(piped.out, out);
}

// Bool() supplies false and true, and so each test of the fixture runs in both modes.
INSTANTIATE_TEST_SUITE_P(Modes, ChainCommandsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Replaces the default numbering in the test names. GoogleTest requires
                           // these names to be unique and to consist of letters, digits and
                           // underscores.
                           return info.param ? "AddressIndex" : "FullWalk";
                         });

}  // namespace
}  // namespace vlt::e2e
