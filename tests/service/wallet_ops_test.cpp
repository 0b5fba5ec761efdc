/*
 * Checks the wallet operations of the service against the files they leave behind: creating,
 * encrypting, adding and importing keys, exporting, restoring and listing backups. A test usually
 * calls the service through ServiceFixture and then reads the wallet file again with ReadText or
 * LoadWallet, so that what was saved counts and not just what was returned. Refused operations are
 * also checked for what they must not do, such as changing the wallet file or taking a snapshot.
 * The restore tests share a fixture class, because they look into the backup folder as well.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "address/address.h"
#include "base/files.h"
#include "base/text.h"
#include "service/service.h"
#include "service_fixture.h"
#include "base/text.h"
#include "wallet/keys.h"

namespace vlt::service {
namespace {

using testing::NewWalletFileBytes;
using testing::ServiceFixture;

std::string ReadText(const std::string& path) {
  Result<std::string> text = ReadFile(path);
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

// On failure the error is recorded and an empty wallet returned, so callers have to check the key
// list before they index into it.
wallet::Wallet LoadWallet(const std::string& path) {
  Result<wallet::Wallet> w = wallet::Load(path);
  EXPECT_TRUE(w) << w.error().message();
  return w.value_or(wallet::Wallet{});
}

// The outcome without the value, so operations of different results fit in
// one table.
template <class T>
Status Drop(const Result<T>& result) {
  // The error is passed on as it is and not as text, so that callers can still test its identity
  // with Is().
  if (!result) return Fail(result.error());
  return Ok();
}

// Whether `passphrase` opens the first key of the wallet file.
bool Opens(const std::string& walletPath, std::string_view passphrase) {
  // The file is loaded again on each call, so the answer is about the saved wallet and not about
  // anything the service holds in memory.
  wallet::Wallet w = LoadWallet(walletPath);
  if (w.KeyList().empty()) return false;
  return w.PrivateKeyBytes(w.KeyList()[0], passphrase).has_value();
}

// A passphrase made of blanks counts as none here, so the wallet is created without encryption and
// no error is raised. EncryptWallet treats the same input as an error.
TEST(CreateWallet, BlankPassphraseMakesAnUnencryptedWalletWithOneDefaultKey) {
  ServiceFixture f;
  Result<WalletSummary> summary = f.service().CreateWallet(" \t ");
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_TRUE(summary->Exists);
  EXPECT_FALSE(summary->Encrypted);
  EXPECT_EQ(summary->Path, f.service().WalletPath());
  EXPECT_EQ(summary->Path, f.dir() + "/simnet/wallet.json");
  EXPECT_EQ(summary->BackupDir, f.dir() + "/simnet/wallet-backups");
  EXPECT_EQ(summary->Network, "simnet");
  EXPECT_EQ(summary->AddressHint, "S...");
  EXPECT_EQ(summary->KeyCount, 1);
  ASSERT_TRUE(summary->Keys);
  EXPECT_EQ((*summary->Keys)[0].Label, "default");
  EXPECT_FALSE(summary->Backups) << "no backup directory yet";
  // Looks into the file itself, since the summary alone would not show what was written.
  EXPECT_FALSE(LoadWallet(summary->Path).IsEncrypted());
}

// CreateWallet passes the passphrase on untrimmed, so the wallet store
// refuses blanks at its ends; EncryptWallet and ChangePassphrase trim first
// and accept the same text.
TEST(CreateWallet, BlankEdgedPassphraseIsRefusedWhileEncryptWalletTrimsIt) {
  ServiceFixture created;
  Result<WalletSummary> summary = created.service().CreateWallet(" long secret ");
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "passphrase must not begin or end with white space");
  // The refusal comes before anything is written. The second CreateWallet on this fixture depends
  // on that, because an existing file would make it fail.
  EXPECT_FALSE(PathExists(created.service().WalletPath()));
  ASSERT_TRUE(created.service().CreateWallet("long secret"));
  EXPECT_TRUE(Opens(created.service().WalletPath(), "long secret"));

  ServiceFixture encrypted;
  ASSERT_TRUE(encrypted.service().CreateWallet(""));
  Result<WalletSummary> after = encrypted.service().EncryptWallet(" long secret ");
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_TRUE(after->Encrypted);
  EXPECT_TRUE(Opens(after->Path, "long secret"));
  // Opening a key does not trim, so the blanks make this a different passphrase. It shows that the
  // trimmed text was the one that sealed the keys.
  EXPECT_FALSE(Opens(after->Path, " long secret "));
}

TEST(CreateWallet, ExistingFileIsRefusedAndLeftAlone) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet(""));
  const std::string before = ReadText(f.service().WalletPath());
  Result<WalletSummary> again = f.service().CreateWallet("");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "wallet already exists at " + f.service().WalletPath());
  // A newly created wallet would hold another key, so equal text proves that the file was not
  // replaced.
  EXPECT_EQ(ReadText(f.service().WalletPath()), before);
}

TEST(EncryptWallet, BlankPassphraseIsRequired) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet(""));
  Result<WalletSummary> summary = f.service().EncryptWallet(" \n ");
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "passphrase is required");
  // The error alone is not enough: the wallet must not have been sealed with an empty passphrase
  // either.
  EXPECT_FALSE(LoadWallet(f.service().WalletPath()).IsEncrypted());
}

TEST(ChangePassphrase, BothPassphrasesAreTrimmed) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet("old secret"));
  // The old passphrase matches only once its blanks are removed, and the new one is stored without
  // its tab.
  Result<WalletSummary> summary = f.service().ChangePassphrase("  old secret ", " new secret\t");
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_TRUE(Opens(f.service().WalletPath(), "new secret"));
  EXPECT_FALSE(Opens(f.service().WalletPath(), "old secret"));
}

TEST(WalletOperations, WithoutAWalletFileFailWithWalletNotFound) {
  ServiceFixture f;
  // The arguments are chosen so that the missing file is what stops each call: the passphrases are
  // not blank, and the private key is one that ImportPrivateKey accepts when a wallet exists.
  const std::vector<std::pair<const char*, std::function<Status()>>> operations{
      {"CreateAddress", [&] { return Drop(f.service().CreateAddress("", "")); }},
      {"EncryptWallet", [&] { return Drop(f.service().EncryptWallet("long secret")); }},
      {"ChangePassphrase",
       [&] { return Drop(f.service().ChangePassphrase("long secret", "new secret")); }},
      {"ImportPrivateKey",
       [&] { return Drop(f.service().ImportPrivateKey("", std::string(63, '0') + "1", "")); }},
      {"WalletFile", [&] { return Drop(f.service().WalletFile()); }},
      {"PubKeysFile", [&] { return Drop(f.service().PubKeysFile()); }},
      {"KeyByAddress", [&] { return Drop(f.service().KeyByAddress("Sx")); }},
  };
  for (const auto& [name, run] : operations) {
    Status s = run();
    ASSERT_FALSE(s) << name;
    // Both the identity and the text of the error are checked, as callers may branch on the first
    // and show the second.
    EXPECT_TRUE(s.error().Is(ErrWalletNotFound)) << name << ": " << s.error().message();
    EXPECT_EQ(s.error().message(), "wallet not found") << name;
  }
  // None of the calls may create a wallet on the way to its error.
  EXPECT_FALSE(PathExists(f.service().WalletPath()));
}

TEST(CreateAddress, AddsTheKeyToTheFileAndReturnsIt) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet(""));
  // The wallet is not encrypted, so the passphrase given here has no effect and causes no error.
  Result<KeySummary> labelled = f.service().CreateAddress("savings", "ignored");
  Result<KeySummary> unlabelled = f.service().CreateAddress("", "");
  ASSERT_TRUE(labelled && unlabelled);
  EXPECT_EQ(labelled->Label, "savings");
  // An empty label is filled in from the position of the new key: "default" and "savings" come
  // before it, which makes it "key-3".
  EXPECT_EQ(unlabelled->Label, "key-3");
  wallet::Wallet w = LoadWallet(f.service().WalletPath());
  ASSERT_EQ(w.KeyList().size(), 3u);
  // New keys are appended, so the file holds them in the order of the calls, after the default key
  // at index 0.
  EXPECT_EQ(w.KeyList()[1].Address, labelled->Address);
  EXPECT_EQ(w.KeyList()[1].PubKeyHex, labelled->PubKeyHex);
  EXPECT_EQ(w.KeyList()[2].Address, unlabelled->Address);
}

// Adding a key means loading the file, changing it and saving it. If two calls overlapped, the
// later save would drop the key of the earlier one, so the service has to run them one after the
// other.
TEST(CreateAddress, ManyConcurrentCallsAllEndUpInTheFile) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet(""));
  constexpr int kThreads = 12;
  std::vector<std::thread> threads;
  // All slots exist before the threads start and each thread writes only its own, so the vector
  // needs no lock. A slot that was never written would show up as "not run".
  std::vector<Result<KeySummary>> results(kThreads, Fail("not run"));
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value, because the loop variable changes while the threads are
    // running.
    threads.emplace_back([&, i] { results[i] = f.service().CreateAddress("t" + std::to_string(i), ""); });
  }
  // The results and the file may be read only after every thread has finished.
  for (std::thread& t : threads) t.join();
  wallet::Wallet w = LoadWallet(f.service().WalletPath());
  // Twelve created keys and the default key make 13; a lost update would give fewer.
  ASSERT_EQ(w.KeyList().size(), static_cast<std::size_t>(kThreads + 1));
  for (const Result<KeySummary>& r : results) {
    ASSERT_TRUE(r) << r.error().message();
    // The order in which the threads got their turn is open, so each returned key is searched for
    // by address and label instead of by index.
    EXPECT_TRUE(std::ranges::any_of(w.KeyList(), [&](const wallet::Key& k) {
      return k.Address == r->Address && k.Label == r->Label;
    })) << r->Label;
  }
}

TEST(ImportPrivateKey, AddsTheKeyAndPassesTheStoreErrorsThrough) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet(""));
  // The number 1 as a private key, padded with zeros to 64 hex digits, which is 32 bytes.
  const std::string one = std::string(63, '0') + "1";
  Result<KeySummary> imported = f.service().ImportPrivateKey("cold", one, "");
  ASSERT_TRUE(imported) << imported.error().message();
  EXPECT_EQ(imported->Label, "cold");
  // The compressed public key of the scalar 1 is the generator point.
  EXPECT_EQ(imported->PubKeyHex, "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
  EXPECT_EQ(LoadWallet(f.service().WalletPath()).KeyList().size(), 2u);

  // The same key under another label is still a duplicate. The error names the address of the key
  // already stored, so the user can find it.
  Result<KeySummary> again = f.service().ImportPrivateKey("", one, "");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "private key already exists for " + imported->Address);
}

TEST(Exports, WalletFilePubKeysAndKeyByAddress) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet(""));
  // The blanks around the label are deliberate: the checks below show where they are kept and
  // where they are removed.
  Result<KeySummary> second = f.service().CreateAddress("  spaced label ", "");
  ASSERT_TRUE(second);
  wallet::Wallet w = LoadWallet(f.service().WalletPath());

  Result<FileDownload> file = f.service().WalletFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Name, "wallet.json");
  // The download is the file byte for byte, not a new encoding of the wallet.
  EXPECT_EQ(file->Data, ReadText(f.service().WalletPath()));

  Result<FileDownload> pubkeys = f.service().PubKeysFile();
  ASSERT_TRUE(pubkeys);
  EXPECT_EQ(pubkeys->Name, "pubkeys.txt");
  // One line per key, in wallet order: label, address and public key. The label is trimmed here
  // for the export only.
  EXPECT_EQ(pubkeys->Data, "default " + w.KeyList()[0].Address + " " + w.KeyList()[0].PubKeyHex + "\n" +
                               "spaced label " + second->Address + " " + second->PubKeyHex + "\n");

  // Blanks, tabs and line breaks around the address are ignored, as they easily come along when an
  // address is pasted.
  Result<KeySummary> found = f.service().KeyByAddress(" \t" + second->Address + "\n ");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->Address, second->Address);
  // The stored label still has its blanks, so trimming in the export did not touch the wallet.
  EXPECT_EQ(found->Label, "  spaced label ");

  Result<KeySummary> missing = f.service().KeyByAddress(" Snothere ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "wallet address \"Snothere\" not found");
}

TEST(Summary, KeysAreSortedByCreationTimeThenAddress) {
  ServiceFixture f;
  ASSERT_TRUE(f.service().CreateWallet(""));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(f.service().CreateAddress("", ""));
  wallet::Wallet w = LoadWallet(f.service().WalletPath());
  // Two keys share one time; the last key is the oldest.
  std::vector<wallet::Key>& keys = *w.Keys;
  // The times are set by hand because the calls above may well fall into the same second. Sorting
  // must give key 4 (1000), keys 0 and 1 (2000), key 2 (3000) and key 3 (4000).
  keys[0].CreatedAt = keys[1].CreatedAt = Timestamp::FromUnix(2000);
  keys[2].CreatedAt = Timestamp::FromUnix(3000);
  keys[3].CreatedAt = Timestamp::FromUnix(4000);
  keys[4].CreatedAt = Timestamp::FromUnix(1000);
  ASSERT_TRUE(wallet::Save(f.service().WalletPath(), w));

  // Restoring the edited wallet is a way to get a summary of it. Overwriting must be allowed,
  // since a wallet file already exists.
  Result<WalletSummary> summary = f.service().RestoreWallet(wallet::EncodeWallet(w), true);
  ASSERT_TRUE(summary) << summary.error().message();
  std::vector<std::string> got;
  for (const KeySummary& k : *summary->Keys) got.push_back(k.Address);
  // The addresses come from newly generated keys and differ in every run, so the test has to work
  // out which of the two sorts first.
  const auto [low, high] = std::minmax(keys[0].Address, keys[1].Address);
  EXPECT_EQ(got, (std::vector<std::string>{keys[4].Address, low, high, keys[2].Address, keys[3].Address}));
}

// Holds a service that has no wallet yet. GoogleTest builds a new object for each test, so wallets
// and snapshots do not carry over from one test to the next.
class RestoreWallet : public ::testing::Test {
 protected:
  std::vector<std::string> BackupNames() {
    // A backup folder that does not exist gives an empty list, so "no snapshot" can be checked
    // without knowing whether the folder was created.
    Result<std::vector<DirEntry>> entries = ListDir(f.service().BackupDir());
    std::vector<std::string> names;
    if (entries) {
      for (const DirEntry& e : *entries) names.push_back(e.name);
    }
    return names;
  }

  ServiceFixture f;
};

TEST_F(RestoreWallet, RefusesEmptyUnparsableForeignAndKeylessData) {
  // The wallet is decoded, stripped of its keys and encoded again. It stays well-formed and on the
  // right network, so only the check for keys can refuse it.
  std::string keyless = NewWalletFileBytes(chaincfg::SimNetParams());
  Result<wallet::Wallet> parsed = wallet::DecodeWallet(keyless);
  ASSERT_TRUE(parsed);
  parsed->Keys.reset();
  keyless = wallet::EncodeWallet(*parsed);

  struct Case {
    std::string data;
    std::string want;
  };
  for (const Case& c : {
           Case{" \n\t ", "wallet restore data is empty"},
           Case{"{\"version\": ", "wallet restore parse: "},
           Case{NewWalletFileBytes(chaincfg::TestNetParams()),
                "wallet restore network \"testnet\" does not match \"simnet\""},
           Case{keyless, "wallet restore contains no keys"},
       }) {
    Result<WalletSummary> summary = f.service().RestoreWallet(c.data, true);
    ASSERT_FALSE(summary) << c.want;
    // Only the start is compared, because the parse error goes on with details from the parser.
    EXPECT_TRUE(summary.error().message().starts_with(c.want)) << summary.error().message();
    // Overwriting was allowed in these calls, and still nothing may be written when the data is
    // refused.
    EXPECT_FALSE(PathExists(f.service().WalletPath()));
  }
}

// A key whose address does not follow from its keys would become the
// receive address while nothing in the wallet can spend from it.
TEST_F(RestoreWallet, RefusesKeysWhoseAddressOrPublicKeyDoesNotFollowAndNamesTheKey) {
  ASSERT_TRUE(f.service().CreateWallet(""));
  const std::string before = ReadText(f.service().WalletPath());
  Result<wallet::Wallet> mine = wallet::DecodeWallet(NewWalletFileBytes(chaincfg::SimNetParams()));
  Result<wallet::Wallet> other = wallet::DecodeWallet(NewWalletFileBytes(chaincfg::SimNetParams()));
  ASSERT_TRUE(mine && other);
  // The second key is the one that gets changed, so an error that always named the first key would
  // be caught.
  ASSERT_TRUE(mine->AddKey(chaincfg::SimNetParams(), "savings"));
  const wallet::Key& stranger = other->KeyList()[0];

  struct Case {
    std::string name;
    std::function<void(wallet::Key&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"another wallet's address", [&](wallet::Key& k) { k.Address = stranger.Address; },
       "wallet restore key \"savings\": address \"" + stranger.Address + "\" does not follow from its public key"},
      {"another wallet's public key and address",
       [&](wallet::Key& k) {
         // Public key and address are taken over together and fit each other, so the address check
         // passes. Only deriving the public key from the private key shows that the pair belongs
         // to another wallet.
         k.PubKeyHex = stranger.PubKeyHex;
         k.Address = stranger.Address;
       },
       "wallet restore key \"savings\": public key does not follow from its private key"},
      {"no private key", [](wallet::Key& k) { k.PrivKeyHex = ""; },
       "wallet restore key \"savings\": private key is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes its own copy, so the changes do not add up and the wallet in mine stays
    // intact for the last check.
    wallet::Wallet tampered = *mine;
    c.change((*tampered.Keys)[1]);
    Result<WalletSummary> summary = f.service().RestoreWallet(wallet::EncodeWallet(tampered), true);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().message(), c.message);
    EXPECT_EQ(ReadText(f.service().WalletPath()), before);
    // The keys have to be checked before the snapshot is taken, or every refused attempt would
    // leave a file in the backup folder.
    EXPECT_TRUE(BackupNames().empty());
  }
  // The same wallet without a change is accepted, so the refusals above come from the changes
  // alone.
  ASSERT_TRUE(f.service().RestoreWallet(wallet::EncodeWallet(*mine), true));
}

// Sealed keys cannot be opened without the passphrase, so only their
// addresses are checked.
TEST_F(RestoreWallet, EncryptedWalletIsCheckedByItsAddresses) {
  Result<std::string> fixture = ReadFile(vlt::testing::TestDataPath("wallet/encrypted_small_kdf.json"));
  ASSERT_TRUE(fixture) << fixture.error().message();
  Result<wallet::Wallet> w = wallet::DecodeWallet(*fixture);
  ASSERT_TRUE(w);
  // A testnet wallet relabelled as simnet keeps its testnet addresses.
  w->Network = "simnet";
  // The network name now matches, so only the addresses can give the wallet away: the simnet
  // address of the same public key differs from the stored testnet one.
  Result<WalletSummary> relabelled = f.service().RestoreWallet(wallet::EncodeWallet(*w), false);
  ASSERT_FALSE(relabelled);
  EXPECT_EQ(relabelled.error().message(), "wallet restore key \"default\": address \"" + w->KeyList()[0].Address +
                                              "\" does not follow from its public key");
  EXPECT_FALSE(PathExists(f.service().WalletPath()));

  // Public keys stay readable in an encrypted wallet, so the simnet addresses can be worked out
  // from them without the passphrase.
  for (wallet::Key& k : *w->Keys) {
    Result<std::vector<std::uint8_t>> pubKey = HexDecode(k.PubKeyHex);
    ASSERT_TRUE(pubKey);
    Result<address::PubKeyAddress> addr = address::AddressFromPubKey(chaincfg::SimNetParams(), *pubKey);
    ASSERT_TRUE(addr);
    k.Address = addr->Address;
  }
  // Overwriting is still off: this works only because the refused attempt above wrote no file.
  Result<WalletSummary> restored = f.service().RestoreWallet(wallet::EncodeWallet(*w), false);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_TRUE(restored->Encrypted);
  EXPECT_EQ(restored->KeyCount, 2);
}

TEST_F(RestoreWallet, ForeignNetworkOverAnExistingWalletTakesNoSnapshot) {
  ASSERT_TRUE(f.service().CreateWallet(""));
  const std::string before = ReadText(f.service().WalletPath());
  Result<WalletSummary> summary = f.service().RestoreWallet(NewWalletFileBytes(chaincfg::TestNetParams()), true);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "wallet restore network \"testnet\" does not match \"simnet\"");
  // The network is compared before any snapshot work, so not even the folder is created.
  EXPECT_FALSE(PathExists(f.service().BackupDir()));
  EXPECT_EQ(ReadText(f.service().WalletPath()), before);
}

TEST_F(RestoreWallet, WithoutOverwriteAnExistingWalletIsKept) {
  ASSERT_TRUE(f.service().CreateWallet(""));
  const std::string before = ReadText(f.service().WalletPath());
  Result<WalletSummary> summary = f.service().RestoreWallet(NewWalletFileBytes(chaincfg::SimNetParams()), false);
  ASSERT_FALSE(summary);
  // Callers can recognise this case by the error's identity. The text carries no path, unlike the
  // one from CreateWallet.
  EXPECT_TRUE(summary.error().Is(ErrWalletAlreadyExists));
  EXPECT_EQ(summary.error().message(), "wallet already exists");
  EXPECT_EQ(ReadText(f.service().WalletPath()), before);
  EXPECT_TRUE(BackupNames().empty());
}

TEST_F(RestoreWallet, IntoAnEmptyDirectoryWritesTheWalletAsTheStoreWouldAndTakesNoSnapshot) {
  const std::string data = NewWalletFileBytes(chaincfg::SimNetParams());
  // Members the wallet record does not know are dropped.
  const std::string withExtra = "{\"comment\": \"<b>\"," + data.substr(1);
  // The input is a valid wallet with one more member: the opening brace of data was cut off and
  // put back together with a "comment" entry.
  Result<WalletSummary> summary = f.service().RestoreWallet(withExtra, false);
  ASSERT_TRUE(summary) << summary.error().message();
  // The file equals data without the additional member, so the service writes its own encoding of
  // the parsed wallet and not the bytes it was given.
  EXPECT_EQ(ReadText(f.service().WalletPath()), data);
  // There was no earlier wallet to keep, so the restore must not produce a backup.
  EXPECT_FALSE(summary->Backups);
  EXPECT_EQ(summary->KeyCount, 1);
}

TEST_F(RestoreWallet, OverwriteSnapshotsThePreviousBytesUnchanged) {
  ASSERT_TRUE(f.service().CreateWallet(""));
  // Bytes the store would not write itself must survive the snapshot too.
  const std::string previous = ReadText(f.service().WalletPath()) + "\n\n";
  // Two additional line breaks make the file differ from anything the store would write. A
  // snapshot made by decoding and encoding would lose them, while a plain copy keeps them.
  ASSERT_TRUE(WriteFileAtomic(f.service().WalletPath(), previous));
  const std::string data = NewWalletFileBytes(chaincfg::SimNetParams());

  Result<WalletSummary> summary = f.service().RestoreWallet(data, true);
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(ReadText(f.service().WalletPath()), data);
  const std::vector<std::string> names = BackupNames();
  ASSERT_EQ(names.size(), 1u);
  // The backup folder held nothing before, so the name is the bare UTC time stamp without a
  // number.
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(wallet-\d{8}T\d{6}Z\.json)"))) << names[0];
  EXPECT_EQ(ReadText(f.service().BackupDir() + "/" + names[0]), previous);
  ASSERT_TRUE(summary->Backups);
  ASSERT_EQ(summary->Backups->size(), 1u);
  EXPECT_EQ((*summary->Backups)[0].Name, names[0]);
  EXPECT_EQ((*summary->Backups)[0].Path, f.service().BackupDir() + "/" + names[0]);
  // The size counts the stored bytes, including the two added line breaks.
  EXPECT_EQ((*summary->Backups)[0].SizeBytes, static_cast<std::int64_t>(previous.size()));
}

TEST_F(RestoreWallet, SnapshotsInTheSameSecondKeepEveryPreviousWallet) {
  const std::string first = NewWalletFileBytes(chaincfg::SimNetParams());
  const std::string second = NewWalletFileBytes(chaincfg::SimNetParams());
  const std::string third = NewWalletFileBytes(chaincfg::SimNetParams());
  // The first restore finds no wallet and takes no snapshot. Each of the two later ones saves the
  // wallet it replaces, so first and second end up as backups while third stays the wallet in use.
  ASSERT_TRUE(f.service().RestoreWallet(first, false));
  // Files already holding this second's and the next second's names, so
  // the snapshots below must pick other names whenever they run.
  const Timestamp now = Timestamp::Now();
  std::vector<std::string> taken;
  for (std::int64_t s : {now.unix_seconds, now.unix_seconds + 1}) {
    taken.push_back(f.service().BackupDir() + "/wallet-" + FormatCompactStamp(Timestamp::FromUnix(s)) + ".json");
    ASSERT_TRUE(WriteFileAtomic(taken.back(), "taken"));
  }

  ASSERT_TRUE(f.service().RestoreWallet(second, true));
  Result<WalletSummary> summary = f.service().RestoreWallet(third, true);
  ASSERT_TRUE(summary) << summary.error().message();

  // A snapshot must step aside for a file that already has its name and must never replace it.
  for (const std::string& path : taken) EXPECT_EQ(ReadText(path), "taken");
  std::vector<std::string> snapshots;
  for (const std::string& name : BackupNames()) {
    const std::string text = ReadText(f.service().BackupDir() + "/" + name);
    if (text == "taken") continue;
    // The number is optional, because a slow run may get past both occupied seconds, and then the
    // bare time stamp is free.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(wallet-\d{8}T\d{6}Z(-\d+)?\.json)"))) << name;
    snapshots.push_back(text);
  }
  // Sorted on both sides because the order of the folder listing has nothing to do with the order
  // of the restores.
  std::ranges::sort(snapshots);
  std::vector<std::string> want{first, second};
  std::ranges::sort(want);
  EXPECT_EQ(snapshots, want);
  ASSERT_TRUE(summary->Backups);
  // The two files placed beforehand and the two snapshots.
  EXPECT_EQ(summary->Backups->size(), 4u);
  EXPECT_EQ(ReadText((*summary->Backups)[0].Path), second) << "newest first";
}

TEST(BackupFile, NamesAreCheckedAndAMissingFileIsBackupNotFound) {
  ServiceFixture f;
  ASSERT_TRUE(WriteFileAtomic(f.service().BackupDir() + "/wallet-20260314T091502Z.json", "{}\n"));
  // This file really exists one level above the backup folder. "../secret.json" would therefore
  // find something to read if the name were not refused, and the refusal below cannot be mistaken
  // for a missing file.
  ASSERT_TRUE(WriteFileAtomic(f.dir() + "/simnet/secret.json", "secret"));

  Result<FileDownload> ok = f.service().BackupFile("wallet-20260314T091502Z.json");
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->Data, "{}\n");
  EXPECT_EQ(ok->Name, "wallet-20260314T091502Z.json");

  struct Case {
    const char* name;
    const char* want;
  };
  // Any slash makes a name invalid, also one at the end, so a name cannot lead into another folder
  // by way of a path. An empty name has a message of its own.
  for (const Case& c : {
           Case{"", "backup name is required"},
           Case{"../secret.json", "invalid backup name"},
           Case{"sub/wallet.json", "invalid backup name"},
           Case{"/etc/passwd", "invalid backup name"},
           Case{"wallet.json/", "invalid backup name"},
       }) {
    Result<FileDownload> r = f.service().BackupFile(c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.want) << c.name;
  }

  Result<FileDownload> missing = f.service().BackupFile("wallet-19990101T000000Z.json");
  ASSERT_FALSE(missing);
  // A well-formed name without a file is a different error from an invalid name, so callers can
  // tell the two apart by identity.
  EXPECT_TRUE(missing.error().Is(ErrBackupNotFound));
  EXPECT_EQ(missing.error().message(), "backup not found");

  // ".." names a folder: it fails to read and is not a missing backup.
  Result<FileDownload> dots = f.service().BackupFile("..");
  ASSERT_FALSE(dots);
  EXPECT_FALSE(dots.error().Is(ErrBackupNotFound));
  EXPECT_NE(dots.error().message().find("is a directory"), std::string::npos) << dots.error().message();
}

TEST(ListBackupInfo, NewestFirstThenNameDescendingWithoutFolders) {
  vlt::testing::TempDir dir;
  // A missing folder gives no list at all, which is not the same as an empty list.
  EXPECT_FALSE(listBackupInfo(dir.Join("missing")));

  auto file = [&](const std::string& name, std::int64_t mtime, const std::string& data) {
    ASSERT_TRUE(WriteFileAtomic(dir.Join(name), data));
    // Writing sets the modification time to the present, so it has to be changed afterwards. Both
    // entries are set, because utimensat takes the access time first and the modification time
    // second.
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.Join(name).c_str(), times, 0), 0);
  };
  // Sorted by time this gives b.txt (3000), then c.json and d.json (both 2000), then a.json
  // (1000). The tie is broken by name in descending order, so d.json comes before c.json. The
  // ending ".txt" does not keep a file off the list.
  file("a.json", 1000, "a");
  file("b.txt", 3000, "bb");
  file("c.json", 2000, "ccc");
  file("d.json", 2000, "dddd");
  ASSERT_TRUE(MakeDirs(dir.Join("folder")));

  std::optional<std::vector<BackupInfo>> backups = listBackupInfo(dir.path());
  ASSERT_TRUE(backups);
  std::vector<std::string> names;
  for (const BackupInfo& b : *backups) names.push_back(b.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "d.json", "c.json", "a.json"}));
  EXPECT_EQ((*backups)[1].SizeBytes, 4);
  EXPECT_EQ((*backups)[1].Path, dir.Join("d.json"));
  // CreatedAt is taken from the modification time: 3000 seconds after the epoch is 50 minutes past
  // midnight.
  EXPECT_EQ(FormatRFC3339Nano((*backups)[0].CreatedAt), "1970-01-01T00:50:00Z");
}

}  // namespace
}  // namespace vlt::service
