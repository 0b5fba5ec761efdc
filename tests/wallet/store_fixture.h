// Wallet files for the wallet-store tests: the fixtures under
// tests/data/wallet (written by make_fixtures.py there, independently of the
// wallet code) and small encrypted wallets whose stored Argon2id parameters
// are cheap, so most tests derive keys in microseconds.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "testing/process.h"
#include "wallet/encryption.h"
#include "wallet/wallet_file.h"

namespace vlt::wallet::testfixture {

inline std::string FixturePath(const std::string& name) {
  return vlt::testing::TestDataPath("wallet/" + name);
}

inline std::string FixtureText(const std::string& name) {
  Result<std::string> text = ReadFile(FixturePath(name));
  EXPECT_TRUE(text.has_value()) << name;
  return text.value_or("");
}

inline Wallet LoadFixture(const std::string& name) {
  Result<Wallet> w = Load(FixturePath(name));
  EXPECT_TRUE(w.has_value()) << name << ": " << (w ? "" : w.error().message());
  return w.value_or(Wallet{});
}

// The testnet wallet with two sealed keys, and what make_fixtures.py sealed.
inline constexpr char kEncryptedFixture[] = "encrypted_small_kdf.json";
struct FixtureSecrets {
  std::string passphrase;
  std::string walletKeyHex;
  std::vector<std::string> privateKeys;
};
inline FixtureSecrets EncryptedFixtureSecrets() {
  Result<Json> json = ParseJson(FixtureText("encrypted_small_kdf.secrets.json"));
  EXPECT_TRUE(json.has_value());
  FixtureSecrets s;
  s.passphrase = (*json)["passphrase"].get<std::string>();
  s.walletKeyHex = (*json)["wallet_key_hex"].get<std::string>();
  for (const Json& k : (*json)["private_keys"]) s.privateKeys.push_back(k.get<std::string>());
  return s;
}

// The mainnet wallet with two clear keys (the second one unlabelled).
inline constexpr char kPlainFixture[] = "plain_mainnet.json";

// An encrypted wallet of `network` without keys whose parameters are the
// smallest Argon2id accepts for two lanes.
inline Wallet SmallKDFWallet(const std::string& network) {
  Wallet w;
  w.Version = 1;
  w.Network = network;
  w.CreatedAt = Timestamp::FromUnix(1780301700);
  Encryption e;
  e.KDF = "argon2id";
  e.Cipher = "aes-256-gcm";
  e.SaltHex = "0f0e0d0c0b0a09080706050403020100";
  e.Time = 1;
  e.MemoryKiB = 16;
  e.Threads = 2;
  e.KeyLen = 32;
  w.Encryption = e;
  return w;
}

}  // namespace vlt::wallet::testfixture
