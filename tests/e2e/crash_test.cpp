// SIGKILL at random points of everything that rewrites the wallet: the
// commands create, newaddress, encrypt and changepassphrase, and a restore
// through the running service. After every kill the wallet file holds the
// state from before the operation or the state after it, never a mix and
// never nothing, and once the next save of the file is done no temporary
// file of a save (which may hold private keys) is left beside it.
//
// The kill points are drawn from a seeded generator; a failure names the
// seed.

#include <httplib.h>
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "wallet_cli.h"

namespace vlt::e2e {
namespace {

using vlt::testing::RunOptions;
using vlt::testing::RunResult;

constexpr char kFirst[] = "first passphrase";
constexpr char kSecond[] = "second passphrase";
constexpr int kRounds = 10;  // five kills a round

std::vector<std::string> PrivKeys(const std::vector<CheckedKey>& keys) {
  std::vector<std::string> out;
  for (const CheckedKey& k : keys) out.push_back(k.privKeyHex);
  return out;
}

// Temporary files of atomic saves in `dir` whose target name starts with
// `target` ("" for every target).
std::vector<std::string> TempFiles(const std::string& dir, const std::string& target) {
  std::vector<std::string> out;
  Result<std::vector<DirEntry>> entries = ListDir(dir);
  if (!entries) return out;
  for (const DirEntry& e : *entries) {
    if (e.name.starts_with("." + target) && e.name.find(".tmp-") != std::string::npos) out.push_back(e.name);
  }
  return out;
}

class CrashTest : public WalletCliTest {
 protected:
  CrashTest() : seed_(std::random_device{}()), rng_(seed_) {}

  std::string WalletFolder() const { return DirName(WalletPath()); }

  // A kill point for `op`: anywhere from the start to the time the
  // operation last took when it ran to its end.
  int KillDelay(const std::string& op) {
    auto it = lastMs_.find(op);
    const int span = it == lastMs_.end() ? 400 : std::max(it->second, 5);
    return std::uniform_int_distribution<int>(0, span)(rng_);
  }

  // Runs a command and kills it at a random point; counts the kill.
  void RunAndKill(const std::string& op, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> full = env;
    full["HOME"] = Home();
    RunResult r = vlt::testing::Run(RunOptions{.program = vlt::testing::BinaryPath("vltwallet"),
                                               .args = args,
                                               .env = full,
                                               .kill_after_ms = KillDelay(op)});
    if (r.timed_out) {
      ++kills_;
    } else {
      EXPECT_EQ(r.exit_code, 0) << op << ": " << r.err;
    }
    if (!TempFiles(WalletFolder(), "wallet.json").empty()) ++leftovers_;
  }

  // Runs a command to its end, which must save the wallet; then nothing of
  // an interrupted save may be left beside it.
  void Complete(const std::string& op, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
    const auto start = std::chrono::steady_clock::now();
    RunResult r = Run(args, env);
    lastMs_[op] = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
    ASSERT_EQ(r.exit_code, 0) << op << ": " << r.err;
    EXPECT_EQ(TempFiles(WalletFolder(), "wallet.json"), std::vector<std::string>()) << "after " << op;
  }

  // The wallet after a kill: `before` byte for byte (the operation did not
  // get to its save), or a file that opens under `passphrase` with the
  // private keys `keptKeys` followed by `added` more. Returns whether the
  // file changed.
  bool ExpectOldOrNew(const std::string& op, const std::string& before, const std::string& passphrase,
                      const std::vector<std::string>& keptKeys, std::size_t added) {
    const std::string text = WalletText();
    if (text == before) return false;
    SCOPED_TRACE(op + " changed the wallet");
    Result<Json> json = ParseJson(text);
    EXPECT_TRUE(json) << "not a wallet file: " << text;
    if (!json) return true;
    EXPECT_EQ(json->contains("encryption"), !passphrase.empty());
    std::vector<std::string> keys = PrivKeys(OpenWalletIndependently(text, passphrase));
    EXPECT_EQ(keys.size(), keptKeys.size() + added);
    keys.resize(std::min(keys.size(), keptKeys.size()));
    EXPECT_EQ(keys, keptKeys);
    return true;
  }

  // A restore of `source` through a service that is killed at a random
  // point of the request (or, with `complete`, left to answer).
  void Restore(const std::string& source, bool complete) {
    vlt::testing::BackgroundProcess serve;
    const int port = StartServe(serve);
    ASSERT_NE(port, 0);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread client([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(120);
      const std::string body = EncodeJsonCompactNoNewline(Json{{"wallet_json", source}, {"overwrite", true}});
      auto res = c.Post("/api/wallet/restore", body, "application/json");
      if (res) status = res->status;
    });
    if (!complete) {
      std::this_thread::sleep_for(std::chrono::milliseconds(KillDelay("restore")));
      ::kill(serve.pid(), SIGKILL);
    }
    client.join();
    serve.Stop();
    if (!complete) {
      ++kills_;
      if (!TempFiles(WalletFolder(), "wallet.json").empty()) ++leftovers_;
      return;
    }
    lastMs_["restore"] = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(status, 201);
    EXPECT_EQ(TempFiles(WalletFolder(), "wallet.json"), std::vector<std::string>());
    EXPECT_EQ(TempFiles(JoinPath({WalletFolder(), "wallet-backups"}), ""), std::vector<std::string>());
  }

  const unsigned seed_;
  std::mt19937 rng_;
  std::map<std::string, int> lastMs_;  // by operation, when it last ran to its end
  int kills_ = 0;
  int leftovers_ = 0;  // kills after which a temporary file of the wallet was left
};

TEST_F(CrashTest, KilledWritersLeaveTheOldOrTheNewWalletAndNoKeysInTemporaryFiles) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  // The wallet restores put in place: another simnet wallet with two keys.
  vlt::testing::TempDir other;
  ASSERT_EQ(Run({"create", "-walletdir", other.path()}).exit_code, 0);
  ASSERT_EQ(Run({"newaddress", "-walletdir", other.path()}).exit_code, 0);
  const std::string source = *ReadFile(JoinPath({other.path(), "simnet", "wallet.json"}));
  const std::vector<std::string> sourceKeys = PrivKeys(OpenWalletIndependently(source, ""));

  for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) ASSERT_EQ(::unlink(WalletPath().c_str()), 0);

    RunAndKill("create", {"create"});
    if (!ExpectOldOrNew("create", "", "", {}, 1)) {
      Complete("create", {"create"});
    } else {
      Complete("newaddress", {"newaddress"});
    }

    std::string before = WalletText();
    std::vector<std::string> keys = PrivKeys(OpenWalletIndependently(before, ""));
    RunAndKill("newaddress", {"newaddress"});
    ExpectOldOrNew("newaddress", before, "", keys, 1);
    Complete("newaddress", {"newaddress"});

    before = WalletText();
    keys = PrivKeys(OpenWalletIndependently(before, ""));
    RunAndKill("encrypt", {"encrypt"}, {{"VLTWALLET_PASSPHRASE", kFirst}});
    if (!ExpectOldOrNew("encrypt", before, kFirst, keys, 0)) {
      Complete("encrypt", {"encrypt"}, {{"VLTWALLET_PASSPHRASE", kFirst}});
    } else {
      Complete("newaddress", {"newaddress"}, {{"VLTWALLET_PASSPHRASE", kFirst}});
    }

    before = WalletText();
    keys = PrivKeys(OpenWalletIndependently(before, kFirst));
    const std::map<std::string, std::string> change = {{"VLTWALLET_OLD_PASSPHRASE", kFirst},
                                                       {"VLTWALLET_PASSPHRASE", kSecond}};
    RunAndKill("changepassphrase", {"changepassphrase"}, change);
    if (!ExpectOldOrNew("changepassphrase", before, kSecond, keys, 0)) {
      Complete("changepassphrase", {"changepassphrase"}, change);
    } else {
      Complete("newaddress", {"newaddress"}, {{"VLTWALLET_PASSPHRASE", kSecond}});
    }

    before = WalletText();
    Restore(source, false);
    if (ExpectOldOrNew("restore", before, "", {}, sourceKeys.size())) {
      EXPECT_EQ(WalletText(), source);
    }
    Restore(source, true);
  }
  std::cout << "[ crash    ] " << kills_ << " kills; " << leftovers_
            << " left a temporary file of the wallet, each gone after the next save\n";
  RecordProperty("kills", kills_);
  RecordProperty("temporary_files_left", leftovers_);
  EXPECT_GE(kills_, kRounds * 3) << "too few operations were killed before their end";
}

}  // namespace
}  // namespace vlt::e2e
