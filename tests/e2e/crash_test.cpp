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
constexpr int kKillsEach = 10;  // kills per operation, five operations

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

// One operation that rewrites the wallet, and what the wallet looks like
// after it: sealed under `passphrase` ("" for clear keys), holding the keys
// of before followed by `added` new ones (or, with `replaces`, exactly the
// keys of `replaces`).
struct Operation {
  std::string name;
  std::vector<std::string> args;  // empty: a restore through the service
  std::map<std::string, std::string> env;
  std::string passphrase;
  std::size_t added = 0;
  std::string replaces;
};

class CrashTest : public WalletCliTest {
 protected:
  CrashTest() : seed_(std::random_device{}()), rng_(seed_) {}

  std::string WalletFolder() const { return DirName(WalletPath()); }

  // Puts the wallet back as `text` ("" for no wallet), as if the operation
  // had never run; what a killed save left beside it stays.
  void Reset(const std::string& text) const {
    if (text.empty()) {
      ::unlink(WalletPath().c_str());
    } else if (WalletText() != text) {
      ASSERT_TRUE(WriteFileAtomic(WalletPath(), text));
    }
  }

  // Runs the operation; with `killAfterMs` above zero it is killed with
  // SIGKILL that long after it started. Returns whether it was killed and
  // how long it ran.
  std::pair<bool, int> Perform(const Operation& op, int killAfterMs) {
    const auto start = std::chrono::steady_clock::now();
    bool killed = false;
    if (op.args.empty()) {
      killed = Restore(op.replaces, killAfterMs);
    } else {
      std::map<std::string, std::string> env = op.env;
      env["HOME"] = Home();
      RunResult r = vlt::testing::Run(RunOptions{.program = vlt::testing::BinaryPath("vltwallet"),
                                                 .args = op.args,
                                                 .env = env,
                                                 .kill_after_ms = killAfterMs});
      killed = r.timed_out;
      if (!killed) {
        EXPECT_EQ(r.exit_code, 0) << op.name << ": " << r.err;
      }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    return {killed, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())};
  }

  // A restore of `source` through a fresh service, killed `killAfterMs`
  // into the request unless that is zero. Returns whether it was killed.
  bool Restore(const std::string& source, int killAfterMs) {
    vlt::testing::BackgroundProcess serve;
    const int port = StartServe(serve);
    if (port == 0) return false;
    int status = 0;
    std::thread client([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(120);
      const std::string body = EncodeJsonCompactNoNewline(Json{{"wallet_json", source}, {"overwrite", true}});
      auto res = c.Post("/api/wallet/restore", body, "application/json");
      if (res) status = res->status;
    });
    if (killAfterMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
      ::kill(serve.pid(), SIGKILL);
    }
    client.join();
    serve.Stop();
    const bool killed = status == 0;
    if (!killed) {
      EXPECT_EQ(status, 201) << "restore";
    }
    return killed;
  }

  // The wallet after a kill: `before` byte for byte (the operation did not
  // get to its save), or the operation's result, opened with the
  // documented algorithms.
  void ExpectOldOrNew(const Operation& op, const std::string& before) {
    const std::string text = WalletText();
    if (text == before) return;
    SCOPED_TRACE(op.name + " changed the wallet");
    Result<Json> json = ParseJson(text);
    ASSERT_TRUE(json) << "not a wallet file: " << text;
    EXPECT_EQ(json->contains("encryption"), !op.passphrase.empty());
    if (!op.replaces.empty()) {
      EXPECT_EQ(text, op.replaces);
      return;
    }
    std::vector<std::string> keys = PrivKeys(OpenWalletIndependently(text, op.passphrase));
    const std::vector<std::string> kept = before.empty() ? std::vector<std::string>() : beforeKeys_;
    EXPECT_EQ(keys.size(), kept.size() + op.added);
    keys.resize(std::min(keys.size(), kept.size()));
    EXPECT_EQ(keys, kept);
  }

  // Runs `op` to its end once to time it, kills it kKillsEach times at
  // random points of that time, each time from the wallet `before` and
  // checking what is left, then runs it to its end once more: the save
  // that must leave no temporary file behind. `beforePassphrase` opens
  // `before`. The wallet is left as the operation makes it.
  void KillRepeatedly(const Operation& op, const std::string& before, const std::string& beforePassphrase) {
    SCOPED_TRACE(op.name);
    beforeKeys_ = before.empty() ? std::vector<std::string>() : PrivKeys(OpenWalletIndependently(before, beforePassphrase));
    ASSERT_NO_FATAL_FAILURE(Reset(before));
    const auto [_, fullMs] = Perform(op, 0);
    for (int i = 0; i < kKillsEach && !HasFatalFailure(); ++i) {
      ASSERT_NO_FATAL_FAILURE(Reset(before));
      const int at = std::uniform_int_distribution<int>(1, std::max(fullMs, 2))(rng_);
      if (Perform(op, at).first) ++kills_;
      if (!TempFiles(WalletFolder(), "wallet.json").empty()) ++leftovers_;
      ASSERT_NO_FATAL_FAILURE(ExpectOldOrNew(op, before)) << "killed after " << at << " ms";
    }
    ASSERT_NO_FATAL_FAILURE(Reset(before));
    ASSERT_FALSE(Perform(op, 0).first);
    EXPECT_EQ(TempFiles(WalletFolder(), "wallet.json"), std::vector<std::string>()) << "after the next save";
    if (op.args.empty()) {
      EXPECT_EQ(TempFiles(JoinPath({WalletFolder(), "wallet-backups"}), ""), std::vector<std::string>());
    }
  }

  const unsigned seed_;
  std::mt19937 rng_;
  std::vector<std::string> beforeKeys_;
  int kills_ = 0;
  int leftovers_ = 0;  // kills after which a temporary file of the wallet was left
};

TEST_F(CrashTest, KilledWritersLeaveTheOldOrTheNewWalletAndNoKeysInTemporaryFiles) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  // What restores put in place: another simnet wallet with two keys.
  vlt::testing::TempDir other;
  ASSERT_EQ(Run({"create", "-walletdir", other.path()}).exit_code, 0);
  ASSERT_EQ(Run({"newaddress", "-walletdir", other.path()}).exit_code, 0);
  const std::string source = *ReadFile(JoinPath({other.path(), "simnet", "wallet.json"}));

  const std::vector<std::pair<Operation, std::string>> steps = {
      {{.name = "create", .args = {"create"}, .added = 1}, ""},
      {{.name = "newaddress", .args = {"newaddress"}, .added = 1}, ""},
      {{.name = "encrypt", .args = {"encrypt"}, .env = {{"VLTWALLET_PASSPHRASE", kFirst}}, .passphrase = kFirst},
       ""},
      {{.name = "changepassphrase",
        .args = {"changepassphrase"},
        .env = {{"VLTWALLET_OLD_PASSPHRASE", kFirst}, {"VLTWALLET_PASSPHRASE", kSecond}},
        .passphrase = kSecond},
       kFirst},
      {{.name = "restore", .replaces = source}, kSecond},
  };
  for (const auto& [op, beforePassphrase] : steps) {
    ASSERT_NO_FATAL_FAILURE(KillRepeatedly(op, WalletText(), beforePassphrase));
  }
  EXPECT_EQ(WalletText(), source);
  std::cout << "[ crash    ] " << kills_ << " kills; " << leftovers_
            << " left a temporary file of the wallet, each gone after the next save\n";
  RecordProperty("kills", kills_);
  RecordProperty("temporary_files_left", leftovers_);
  EXPECT_GE(kills_, 5 * kKillsEach / 2) << "too few operations were killed before their end";
}

}  // namespace
}  // namespace vlt::e2e
