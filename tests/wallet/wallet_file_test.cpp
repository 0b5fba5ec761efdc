/*
 * Checks that wallet text and wallet records convert into each other without loss, that malformed
 * text fails with a fixed message, and that a save or update takes effect completely or not at
 * all. The codec tests work on strings through DecodeWallet and EncodeWallet, while the tests that
 * write files go through Save, Load and Update inside a temporary folder of their own. Update adds
 * a lock around loading, changing and saving, and its tests start from a wallet that Save has put
 * in place. HOME belongs to the whole process, so the test that changes it must not run beside
 * code that reads it.
 */
#include "wallet/wallet_file.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.h"
#include "chaincfg/params.h"
#include "store_fixture.h"
#include "testing/process.h"

namespace vlt::wallet {
namespace {

using testfixture::FixturePath;
using testfixture::FixtureText;

// The mask drops the file type bits, so a regular file with mode 0100600 compares equal to 0600.
// If stat fails, the zeroed struct makes the result 0, which matches none of the modes expected
// here.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// The folder does not exist in the fresh temporary folder, so Save has to create it. The encrypted
// fixture is a testnet wallet saved under mainnet/, which shows that Save does not tie the folder
// name to the network.
TEST(WalletFileTest, LoadAndSaveReproduceWrittenFilesByteForByte) {
  for (std::string name : {testfixture::kEncryptedFixture, testfixture::kPlainFixture}) {
    SCOPED_TRACE(name);
    const std::string original = FixtureText(name);
    Wallet w = testfixture::LoadFixture(name);
    vlt::testing::TempDir dir;
    const std::string path = dir.Join("mainnet/wallet.json");
    ASSERT_TRUE(Save(path, w).has_value());
    EXPECT_EQ(*ReadFile(path), original);
    // And once more from the file just written.
    ASSERT_TRUE(Save(path, *Load(path)).has_value());
    // The second pass catches a Save whose output Load reads differently from the fixture.
    EXPECT_EQ(*ReadFile(path), original);
  }
}

// The time keeps its six written decimals, without padding to nine. The second label mixes markup
// characters with non-ASCII text and must arrive as plain UTF-8. A sealed key has no clear private
// key, which reads as an empty string.
TEST(WalletFileTest, FixtureFieldsAreReadIntoTheRecord) {
  Wallet w = testfixture::LoadFixture(testfixture::kEncryptedFixture);
  EXPECT_EQ(w.Version, 1);
  EXPECT_EQ(w.Network, "testnet");
  EXPECT_EQ(FormatRFC3339Nano(w.CreatedAt), "2026-06-01T08:15:00.123456Z");
  ASSERT_TRUE(w.IsEncrypted());
  EXPECT_EQ(w.Encryption->KDF, "argon2id");
  EXPECT_EQ(w.Encryption->MemoryKiB, 64u);
  EXPECT_EQ(w.Encryption->Threads, 2);
  ASSERT_EQ(w.KeyList().size(), 2u);
  EXPECT_EQ(w.KeyList()[1].Label, "savings <&> 储蓄");
  EXPECT_EQ(w.KeyList()[1].PrivKeyHex, "");
  EXPECT_EQ(w.KeyList()[1].NonceHex, "b0b1b2b3b4b5b6b7b8b9babb");
}

// An absent encryption block leaves no member at all, whereas an unset key list is written as
// null. Fractions lose their trailing zeros: 123456000 ns becomes .123456.
TEST(WalletFileTest, TextHasTwoBlankIndentOneFinalLineFeedAndOmitsEmptyMembers) {
  Wallet w;
  w.Version = 1;
  w.Network = "mainnet";
  w.CreatedAt = Timestamp::FromUnix(1780301700, 123456000);
  EXPECT_EQ(EncodeWallet(w),
            "{\n"
            "  \"version\": 1,\n"
            "  \"network\": \"mainnet\",\n"
            "  \"created_at\": \"2026-06-01T08:15:00.123456Z\",\n"
            "  \"keys\": null\n"
            "}\n");

  Key k;
  k.Label = "a";
  k.Address = "P1";
  k.PubKeyHex = "02ab";
  k.PrivKeyHex = "01";
  k.CreatedAt = Timestamp::FromUnix(1780301700);
  w.Keys = std::vector<Key>{k};
  // The unset sealing members of a clear key, such as its nonce, are left out, and a time in whole
  // seconds has no decimal point.
  EXPECT_EQ(EncodeWallet(w),
            "{\n"
            "  \"version\": 1,\n"
            "  \"network\": \"mainnet\",\n"
            "  \"created_at\": \"2026-06-01T08:15:00.123456Z\",\n"
            "  \"keys\": [\n"
            "    {\n"
            "      \"label\": \"a\",\n"
            "      \"address\": \"P1\",\n"
            "      \"pubkey_hex\": \"02ab\",\n"
            "      \"privkey_hex\": \"01\",\n"
            "      \"created_at\": \"2026-06-01T08:15:00Z\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// The capital N in "Network" still fills the network field, so member names match without regard
// to case. An explicit null for encryption counts as absent, and a missing time becomes the zero
// time, which is written as year 1.
TEST(WalletFileTest, MissingMembersKeepZeroValuesAndUnknownOnesAreDropped) {
  Result<Wallet> w = DecodeWallet(R"({"Network": "testnet", "extra": {"x": [1, 2]}, "encryption": null})");
  ASSERT_TRUE(w.has_value()) << w.error().message();
  EXPECT_EQ(w->Version, 0);
  EXPECT_EQ(w->Network, "testnet");
  EXPECT_TRUE(w->CreatedAt.IsZero());
  EXPECT_FALSE(w->IsEncrypted());
  EXPECT_FALSE(w->Keys.has_value());
  EXPECT_EQ(EncodeWallet(*w),
            "{\n"
            "  \"version\": 0,\n"
            "  \"network\": \"testnet\",\n"
            "  \"created_at\": \"0001-01-01T00:00:00Z\",\n"
            "  \"keys\": null\n"
            "}\n");
}

// Presence matters apart from content: an empty encryption object already makes the wallet
// encrypted, and an empty key list must stay [] and not turn into null.
TEST(WalletFileTest, EmptyKeyListAndEmptyEncryptionSurviveAsWritten) {
  Result<Wallet> w = DecodeWallet(R"({"version": 1, "encryption": {}, "keys": []})");
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(w->IsEncrypted());
  ASSERT_TRUE(w->Keys.has_value());
  EXPECT_TRUE(w->Keys->empty());
  const std::string text = EncodeWallet(*w);
  EXPECT_NE(text.find("  \"encryption\": {\n    \"kdf\": \"\",\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  \"keys\": []\n"), std::string::npos) << text;
}

// Offsets are subtracted to reach UTC: 10:15 at +02:00 is 08:15, and 08:15 at -00:30 is 08:45. A
// null in the key list still takes a place there, as a default Key.
TEST(WalletFileTest, TimesWithOffsetsAreReadAsUTC) {
  Result<Wallet> w = DecodeWallet(R"({"created_at": "2026-06-01T10:15:00.5+02:00",
                                      "keys": [{"created_at": "2026-06-01T08:15:00-00:30"}, null]})");
  ASSERT_TRUE(w.has_value()) << w.error().message();
  EXPECT_EQ(FormatRFC3339Nano(w->CreatedAt), "2026-06-01T08:15:00.5Z");
  ASSERT_EQ(w->KeyList().size(), 2u);
  EXPECT_EQ(FormatRFC3339Nano(w->KeyList()[0].CreatedAt), "2026-06-01T08:45:00Z");
  EXPECT_EQ(w->KeyList()[1], Key{});
}

// The messages give the path of the member but no array index, as in Wallet.keys.label. Numbers
// are checked against the width of the field: 300 exceeds the 255 of a uint8, and -1 does not fit
// an unsigned type.
TEST(WalletFileTest, MalformedFilesFailWithTheDecoderMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "EOF"},
      {"[1]", "json: cannot unmarshal array into value of type Wallet"},
      {R"({"version": "1"})", "json: cannot unmarshal string into field Wallet.version of type int64"},
      {R"({"keys": 5})", "json: cannot unmarshal number 5 into field Wallet.keys of type array"},
      {R"({"keys": [{"label": 7}]})", "json: cannot unmarshal number 7 into field Wallet.keys.label of type string"},
      {R"({"encryption": {"threads": 300}})",
       "json: cannot unmarshal number 300 into field Wallet.encryption.threads of type uint8"},
      {R"({"encryption": {"time": -1}})",
       "json: cannot unmarshal number -1 into field Wallet.encryption.time of type uint32"},
      {R"({"created_at": "yesterday"})",
       "Wallet.created_at: parsing time \"yesterday\": not an RFC 3339 time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Wallet> w = DecodeWallet(c.text);
    ASSERT_FALSE(w.has_value());
    EXPECT_EQ(w.error().message(), c.message);
  }
  // For text cut off in the middle only the failure is fixed, not its wording.
  Result<Wallet> truncated = DecodeWallet(R"({"version": 1, "keys": [)");
  ASSERT_FALSE(truncated.has_value());
}

TEST(WalletFileTest, LoadOfAMissingFileNamesThePath) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("testnet/wallet.json");
  Result<Wallet> w = Load(path);
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().message(), "open " + path + ": no such file or directory");
  // The error kind lets a caller tell a missing wallet from an unreadable one without parsing the
  // message.
  EXPECT_TRUE(w.error().Is(ErrNotExist));
}

// Both new folder levels must be closed to other users, not just the innermost one, since the file
// can hold clear private keys.
TEST(WalletFileTest, SaveCreatesPrivateFoldersAndFile) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("base/testnet/wallet.json");
  ASSERT_TRUE(Save(path, testfixture::LoadFixture(testfixture::kPlainFixture)).has_value());
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir.Join("base")), 0700u);
  EXPECT_EQ(ModeOf(dir.Join("base/testnet")), 0700u);
}

TEST(WalletFileTest, InterruptedSaveLeavesTheOldFileOrTheNewOne) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("wallet.json");
  const Wallet oldWallet = testfixture::LoadFixture(testfixture::kPlainFixture);
  const Wallet newWallet = testfixture::LoadFixture(testfixture::kEncryptedFixture);
  ASSERT_TRUE(Save(path, oldWallet).has_value());
  const std::string oldText = *ReadFile(path);
  const std::size_t newSize = EncodeWallet(newWallet).size();

  // Each cut lies below the full size, from nothing written to one byte short, so none of these
  // saves can succeed.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, newSize / 2, newSize - 1}) {
    SCOPED_TRACE(cut);
    SetWriteFaultForTesting(cut);
    Status st = Save(path, newWallet);
    // The fault is lifted before the first assertion, because a failing ASSERT leaves the test at
    // once and would keep the fault set for later saves.
    SetWriteFaultForTesting(std::nullopt);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(*ReadFile(path), oldText);
    // No temporary file is left behind beside the wallet.
    Result<std::vector<DirEntry>> entries = ListDir(dir.path());
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "wallet.json");
  }
  ASSERT_TRUE(Save(path, newWallet).has_value());
  EXPECT_EQ(*Load(path), newWallet);
}

TEST(WalletUpdateTest, SavesOnlyASucceedingChangeAndOnlyUnderTheLock) {
  using std::chrono::milliseconds;
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("mainnet/wallet.json");
  ASSERT_TRUE(Save(path, testfixture::LoadFixture(testfixture::kPlainFixture)));
  const std::string before = *ReadFile(path);
  // This stands for the temporary file of an interrupted save; its content is a full copy of the
  // wallet, clear keys included.
  const std::string stale = dir.Join("mainnet/.wallet.json.tmp-s7a8l9");
  ASSERT_TRUE(WriteFileAtomic(stale, before));

  // The callback changes the wallet before it fails, so the unchanged file proves that the change
  // stayed in memory.
  Result<Wallet> refused = Update(path, [](Wallet& w) {
    w.Network = "testnet";
    return Status(Fail("refused"));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "refused");
  EXPECT_EQ(*ReadFile(path), before);

  {
    // The lock lives until the end of this block, and the update after it depends on that release.
    // The lock must also exclude a second taker within the same process.
    Result<FileLock> held = LockWallet(path, milliseconds(0));
    ASSERT_TRUE(held) << held.error().message();
    bool ran = false;
    Result<Wallet> busy = Update(
        path, [&](Wallet&) { ran = true; return Ok(); }, milliseconds(100));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message(), "another program is using the wallet " + path + "; gave up after 100 ms");
    // A callback run without the lock could work on a wallet that another writer is about to
    // replace.
    EXPECT_FALSE(ran);
    EXPECT_EQ(*ReadFile(path), before);
  }

  Result<Wallet> saved = Update(path, [](Wallet& w) {
    w.Keys->pop_back();
    return Ok();
  });
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->KeyList().size(), 1u);
  EXPECT_EQ(*Load(path), *saved);
  EXPECT_FALSE(PathExists(stale)) << "an interrupted save's copy of the keys survived";

  const std::string missing = dir.Join("testnet/wallet.json");
  Result<Wallet> none = Update(missing, [](Wallet&) { return Ok(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "open " + missing + ": no such file or directory");
  EXPECT_TRUE(none.error().Is(ErrNotExist));
  // Updating a missing wallet must not create its folder as a side effect, not even for the lock.
  EXPECT_FALSE(PathExists(dir.Join("testnet")));
}

TEST(WalletUpdateTest, ParallelWritersKeepEveryKey) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("mainnet/wallet.json");
  ASSERT_TRUE(Save(path, testfixture::LoadFixture(testfixture::kPlainFixture)));
  constexpr int kWriters = 8;
  // The vector has its full size before any thread starts, so each thread can write its own slot
  // without a lock.
  std::vector<std::string> added(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      Result<Wallet> w = Update(path, [](Wallet& w) { return w.AddKey(chaincfg::MainNetParams(), ""); });
      // A failed update leaves its slot empty, and the lookup of that empty address at the end
      // then fails.
      if (w) added[i] = w->KeyList().back().Address;
    });
  }
  for (std::thread& t : writers) t.join();
  Result<Wallet> loaded = Load(path);
  ASSERT_TRUE(loaded);
  std::set<std::string> stored;
  for (const Key& k : loaded->KeyList()) stored.insert(k.Address);
  // The fixture brings two keys and eight writers add one each, so ten distinct addresses must
  // remain. Two writers loading the same state would lose one.
  EXPECT_EQ(stored.size(), 2u + kWriters);
  for (const std::string& address : added) EXPECT_TRUE(stored.contains(address)) << "lost " << address;
}

TEST(WalletFileTest, DefaultDirIsDotVltwalletInTheHomeDirectory) {
  const std::string saved = GetEnv("HOME");
  ::setenv("HOME", "/home/alice", 1);
  EXPECT_EQ(DefaultDir(), "/home/alice/.vltwallet");
  ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace vlt::wallet
