// Running vltwallet against a private home folder, and checking the wallet
// files it writes with the documented algorithms alone (raw libargon2,
// OpenSSL AES-256-GCM and libsecp256k1), independently of the wallet code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/process.h"

namespace vlt::e2e {

// A test whose HOME is a fresh folder, so the default wallet directory is
// HOME/.vltwallet and nothing outside the folder is touched.
class WalletCliTest : public ::testing::Test {
 protected:
  vlt::testing::RunResult Run(std::vector<std::string> args,
                              std::map<std::string, std::string> env = {}) const;

  const std::string& Home() const { return home_.path(); }
  std::string WalletDir() const { return home_.Join(".vltwallet"); }
  std::string WalletPath(const std::string& network = "simnet") const {
    return WalletDir() + "/" + network + "/wallet.json";
  }
  // The file's bytes, or "" when there is none.
  std::string WalletText(const std::string& network = "simnet") const;
  // Puts a file from tests/data in place as the wallet of `network`.
  void InstallWallet(const std::string& dataFile, const std::string& network) const;
  // Starts `vltwallet serve` over WalletDir() (simnet) on a free loopback
  // port, with no node behind it. Returns the port, or 0 (and a test
  // failure) when the service did not come up.
  int StartServe(vlt::testing::BackgroundProcess& serve) const;

 private:
  vlt::testing::TempDir home_;
};

struct CheckedKey {
  std::string label;
  std::string address;
  std::string privKeyHex;  // as opened or read from the file
};

// Opens every key of a wallet file text: derives the wallet key with
// Argon2id from the stored parameters (encrypted wallets), opens each seal
// with AES-256-GCM, and checks that each private key gives the stored
// public key and address. Adds a test failure for any mismatch or a seal
// that does not open.
std::vector<CheckedKey> OpenWalletIndependently(const std::string& walletText,
                                                const std::string& passphrase);

// Splits output into lines without their line feeds.
std::vector<std::string> Lines(const std::string& text);

}  // namespace vlt::e2e
