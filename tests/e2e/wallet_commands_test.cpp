// The wallet-file commands through the built program: output lines, exit
// status, environment fallbacks, and the wallet file each leaves behind,
// which is opened with the documented algorithms alone.

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "wallet_cli.h"

namespace vlt::e2e {
namespace {

using vlt::testing::RunResult;

// The encrypted testnet fixture (small Argon2id parameters) and its secrets.
constexpr char kEncryptedFixture[] = "wallet/encrypted_small_kdf.json";
constexpr char kFixturePassphrase[] = "correct horse battery";
constexpr char kFixtureKey0[] = "0000000000000000000000000000000000000000000000000000000000000001";
// The full standard error text, for runs checked without ExpectRefused, which adds the program
// prefix and the line feed itself.
constexpr char kInvalidPassphrase[] = "vltwallet: invalid passphrase or corrupted wallet secret\n";

// The three lines the program prints for a key, built from the stored JSON, so that comparing them
// with the output shows that both agree.
std::vector<std::string> KeyBlock(const Json& key) {
  return {"label: " + key["label"].get<std::string>(), "address: " + key["address"].get<std::string>(),
          "pubkey: " + key["pubkey_hex"].get<std::string>()};
}

class WalletCommandsTest : public WalletCliTest {
 protected:
  // Needs an existing wallet, because the empty text of a missing one does not parse.
  Json WalletJson(const std::string& network = "simnet") const { return Json::parse(WalletText(network)); }

  // Runs a command that must fail with `message` and leave the file as it was.
  void ExpectRefused(const std::vector<std::string>& args, const std::string& message,
                     const std::map<std::string, std::string>& env = {}, const std::string& network = "simnet") {
    // The network must be the one the command works on, or the wrong file is compared. A missing
    // wallet reads as "" both times, so a refusal can also be checked before any wallet exists.
    const std::string before = WalletText(network);
    RunResult r = Run(args, env);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "vltwallet: " + message + "\n");
    EXPECT_EQ(WalletText(network), before) << "file changed by a failed command";
  }
};

TEST_F(WalletCommandsTest, CreateWithoutPassphraseWarnsAndStoresTheKeyInTheClear) {
  RunResult r = Run({"create"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json w = WalletJson();
  EXPECT_FALSE(w.contains("encryption"));
  ASSERT_EQ(w["keys"].size(), 1u);
  EXPECT_TRUE(w["keys"][0].contains("privkey_hex"));
  // The whole output is compared, so the order matters: the path, the three key lines, then the
  // warning.
  std::vector<std::string> expected{"wallet: " + WalletPath()};
  for (std::string line : KeyBlock(w["keys"][0])) expected.push_back(line);
  expected.push_back("warning: wallet file is not encrypted yet; protect this file");
  EXPECT_EQ(Lines(r.out), expected);
  // The expected lines were taken from the file, so a wrong label would appear on both sides. This
  // pins the actual text.
  EXPECT_EQ(Lines(r.out)[1], "label: default");
  std::vector<CheckedKey> keys = OpenWalletIndependently(WalletText(), "");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].address[0], 'S');
}

TEST_F(WalletCommandsTest, CreateSealsUnderTheOptionOrTheEnvironmentPassphrase) {
  RunResult withOption = Run({"create", "-network", "testnet", "-passphrase", "option pass"});
  ASSERT_EQ(withOption.exit_code, 0) << withOption.err;
  EXPECT_EQ(Lines(withOption.out).back(), "encryption: enabled");
  EXPECT_EQ(OpenWalletIndependently(WalletText("testnet"), "option pass").size(), 1u);

  // Each network has its own wallet file, so this second create in the same home is not refused.
  RunResult withEnv = Run({"create", "-network", "mainnet"}, {{"VLTWALLET_PASSPHRASE", "environment pass"}});
  ASSERT_EQ(withEnv.exit_code, 0) << withEnv.err;
  EXPECT_EQ(Lines(withEnv.out).back(), "encryption: enabled");
  Json w = WalletJson("mainnet");
  // A new wallet gets 65536 KiB, which is 64 MiB, unlike the 64 KiB of the fixture.
  EXPECT_EQ(w["encryption"]["memory_kib"], 65536);
  // Once the key is sealed, the clear copy must be gone from the file.
  EXPECT_FALSE(w["keys"][0].contains("privkey_hex"));
  std::vector<CheckedKey> keys = OpenWalletIndependently(WalletText("mainnet"), "environment pass");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].address[0], 'P');
}

TEST_F(WalletCommandsTest, CreateRefusesAnExistingWalletAndAShortPassphrase) {
  // Seven characters, one below the minimum of eight.
  ExpectRefused({"create", "-passphrase", "seven c"}, "passphrase must be at least 8 characters");
  // ExpectRefused cannot tell a missing file from an empty one, so the absence is checked
  // separately.
  EXPECT_FALSE(PathExists(WalletPath()));
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  // The comparison inside ExpectRefused matters most here: overwriting the wallet would lose its
  // only key.
  ExpectRefused({"create"}, "wallet already exists at " + WalletPath());
}

TEST_F(WalletCommandsTest, NewPassphrasesWithWhiteSpaceAtEitherEndAreRefused) {
  const std::string blanks = "passphrase must not begin or end with white space";
  // The text is long enough even without its blanks, so the white space alone causes the refusal.
  ExpectRefused({"create", "-passphrase", "  password1  "}, blanks);
  // The environment value is held to the same rule, and a line feed at the end counts as white
  // space.
  ExpectRefused({"create"}, blanks, {{"VLTWALLET_PASSPHRASE", "password1\n"}});
  EXPECT_FALSE(PathExists(WalletPath()));

  // encrypt works on an existing wallet, so one is created first. The fixture goes in beside it
  // under testnet.
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  ExpectRefused({"encrypt", "-passphrase", "\tpassword1"}, blanks);
  InstallWallet(kEncryptedFixture, "testnet");
  // The old passphrase is right, so the refusal can only come from the blank at the end of the new
  // one.
  ExpectRefused({"changepassphrase", "-network", "testnet", "-old-passphrase", kFixturePassphrase,
                 "-new-passphrase", "new passphrase "},
                blanks, {}, "testnet");
  // Opening a key is unchanged: the old passphrase is never checked for blanks.
  ExpectRefused({"changepassphrase", "-network", "testnet", "-old-passphrase", std::string(kFixturePassphrase) + " ",
                 "-new-passphrase", "new passphrase"},
                "invalid passphrase or corrupted wallet secret", {}, "testnet");
}

TEST_F(WalletCommandsTest, ReceiveAndNewaddressEachAddAKey) {
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  RunResult first = Run({"receive"});
  RunResult second = Run({"newaddress"});
  RunResult labelled = Run({"receive", "-label", "shop till"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(second.exit_code, 0) << second.err;
  ASSERT_EQ(labelled.exit_code, 0) << labelled.err;
  Json w = WalletJson();
  ASSERT_EQ(w["keys"].size(), 4u);
  // Index 0 is the key from create. New keys are appended in the order of the commands, so 1 to 3
  // match the three runs.
  for (std::size_t i = 1; i <= 3; ++i) {
    const RunResult& r = i == 1 ? first : i == 2 ? second : labelled;
    std::vector<std::string> expected{"wallet: " + WalletPath()};
    for (std::string line : KeyBlock(w["keys"][i])) expected.push_back(line);
    EXPECT_EQ(Lines(r.out), expected);
  }
  // A default label carries the key's position counted from one: the second key is key-2 and the
  // third key-3.
  EXPECT_EQ(w["keys"][1]["label"], "key-2");
  EXPECT_EQ(w["keys"][2]["label"], "key-3");
  EXPECT_EQ(w["keys"][3]["label"], "shop till");
  EXPECT_NE(w["keys"][1]["address"], w["keys"][2]["address"]);
  EXPECT_EQ(OpenWalletIndependently(WalletText(), "").size(), 4u);

  RunResult pubkeys = Run({"pubkeys"});
  ASSERT_EQ(pubkeys.exit_code, 0);
  std::vector<std::string> lines = Lines(pubkeys.out);
  ASSERT_EQ(lines.size(), 4u);
  // One line for each key, with label, address and public key parted by spaces. The label is not
  // quoted, so one with a space in it, as here, makes the line longer by a field.
  EXPECT_EQ(lines[3], "shop till " + w["keys"][3]["address"].get<std::string>() + " " +
                          w["keys"][3]["pubkey_hex"].get<std::string>());
}

TEST_F(WalletCommandsTest, EncryptedWalletAddsKeysOnlyUnderItsPassphrase) {
  InstallWallet(kEncryptedFixture, "testnet");
  // A missing passphrase and a wrong one give different messages, and neither may change the file.
  ExpectRefused({"newaddress", "-network", "testnet"}, "passphrase is required", {}, "testnet");
  ExpectRefused({"receive", "-network", "testnet", "-passphrase", "not the passphrase"},
                "invalid passphrase or corrupted wallet secret", {}, "testnet");
  RunResult r = Run({"receive", "-network", "testnet"}, {{"VLTWALLET_PASSPHRASE", kFixturePassphrase}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The fixture holds two keys, so the added one is the third.
  EXPECT_EQ(Lines(r.out)[1], "label: key-3");
  // Every key, the new one included, opens under the one passphrase; the
  // small stored parameters were kept.
  EXPECT_EQ(OpenWalletIndependently(WalletText("testnet"), kFixturePassphrase).size(), 3u);
  EXPECT_EQ(WalletJson("testnet")["encryption"]["memory_kib"], 64);
}

TEST_F(WalletCommandsTest, ImportAndExportPrivateKeys) {
  // There is no wallet yet, but the message is about the missing key, so that is checked before
  // the file is opened.
  ExpectRefused({"importprivkey", "-network", "regtest"}, "private key is required");
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  // Given in upper case to show that hex is read in either case. The duplicate check and the
  // export below use the lower-case form of the same key.
  const std::string upper = "C1C2EE428095DD259778ED9745BA952581393761F690AFDA9DE6E40AD7CD136B";
  RunResult imported = Run({"importprivkey", "-privkey", upper, "-label", "cold"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  Json w = WalletJson();
  std::vector<std::string> expected{"wallet: " + WalletPath()};
  for (std::string line : KeyBlock(w["keys"][1])) expected.push_back(line);
  EXPECT_EQ(Lines(imported.out), expected);
  const std::string address = w["keys"][1]["address"].get<std::string>();

  // The same key in other letters is still a duplicate, so the comparison is not on the text as
  // typed. The message names the address that already holds it.
  ExpectRefused({"importprivkey", "-privkey", "c1c2ee428095dd259778ed9745ba952581393761f690afda9de6e40ad7cd136b"},
                "private key already exists for " + address);
  ExpectRefused({"importprivkey", "-privkey", "zz"}, "private key hex: invalid byte: U+007A 'z'");
  // Valid hex of the right length, so it is the value zero that is refused.
  ExpectRefused({"importprivkey", "-privkey", std::string(64, '0')}, "private key is zero");

  RunResult exported = Run({"exportprivkey", "-address", address});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  std::vector<std::string> lines = Lines(exported.out);
  // Export prints no wallet line, so the label comes first and the private key follows the three
  // key lines.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "label: cold");
  EXPECT_EQ(lines[3], "privkey: c1c2ee428095dd259778ed9745ba952581393761f690afda9de6e40ad7cd136b");

  std::string otherCase = address;
  // Swaps the case of one letter to get an address that differs in nothing else. Lookup must be
  // exact, as case carries meaning in such an address.
  otherCase[5] = static_cast<char>(std::isupper(static_cast<unsigned char>(otherCase[5])) ? std::tolower(otherCase[5])
                                                                                            : std::toupper(otherCase[5]));
  // Guards the choice of position: a digit there has no case, and the address would stay the same.
  ASSERT_NE(otherCase, address);
  ExpectRefused({"exportprivkey", "-address", otherCase}, "address " + otherCase + " not found in wallet");
  ExpectRefused({"exportprivkey"}, "address is required");
}

TEST_F(WalletCommandsTest, ImportTakesTheKeyFromTheEnvironmentWhenTheOptionIsAbsent) {
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  const std::string fromEnv = "c1c2ee428095dd259778ed9745ba952581393761f690afda9de6e40ad7cd136b";
  const std::string fromOption = std::string(63, '0') + "2";
  // A variable that is set but empty counts as absent.
  ExpectRefused({"importprivkey"}, "private key is required", {{"VLTWALLET_PRIVKEY", ""}});
  // A bad value from the environment gets the same error as one given as an option.
  ExpectRefused({"importprivkey"}, "private key hex: invalid byte: U+007A 'z'", {{"VLTWALLET_PRIVKEY", "zz"}});

  RunResult imported = Run({"importprivkey", "-label", "env"}, {{"VLTWALLET_PRIVKEY", fromEnv}});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  // An option that is given wins over the environment.
  RunResult option = Run({"importprivkey", "-privkey", fromOption}, {{"VLTWALLET_PRIVKEY", fromEnv}});
  ASSERT_EQ(option.exit_code, 0) << option.err;

  // Key 0 comes from create, and the two imports follow in order. Their private keys show which
  // source was used.
  std::vector<CheckedKey> keys = OpenWalletIndependently(WalletText(), "");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].label, "env");
  EXPECT_EQ(keys[1].privKeyHex, fromEnv);
  EXPECT_EQ(keys[2].privKeyHex, fromOption);
}

TEST_F(WalletCommandsTest, ListShowsPrivateKeysOnlyWhenAskedAndStopsAtAWrongPassphrase) {
  InstallWallet(kEncryptedFixture, "testnet");
  const Json w = WalletJson("testnet");
  // list prints just the key blocks one after the other, with no wallet line before them.
  std::vector<std::string> allBlocks = KeyBlock(w["keys"][0]);
  for (std::string line : KeyBlock(w["keys"][1])) allBlocks.push_back(line);

  // Without private keys to show, no passphrase is needed even for an encrypted wallet.
  RunResult plain = Run({"list", "-network", "testnet"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(Lines(plain.out), allBlocks);

  RunResult wrong = Run({"list", "-network", "testnet", "-show-private", "-passphrase", "wrong passphrase"});
  EXPECT_EQ(wrong.exit_code, 1);
  // Output is written key by key: the first key's public lines are out before its seal fails to
  // open, and the second key is not reached.
  EXPECT_EQ(Lines(wrong.out), KeyBlock(w["keys"][0]));
  EXPECT_EQ(wrong.err, kInvalidPassphrase);

  // The flag also accepts an explicit value, and the passphrase comes from the environment this
  // time.
  RunResult shown = Run({"list", "-network", "testnet", "-show-private=true"},
                        {{"VLTWALLET_PASSPHRASE", kFixturePassphrase}});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  std::vector<std::string> lines = Lines(shown.out);
  // Two keys of four lines each, so the private keys stand at indexes 3 and 7.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], std::string("privkey: ") + kFixtureKey0);
  EXPECT_EQ(lines[7], "privkey: c1c2ee428095dd259778ed9745ba952581393761f690afda9de6e40ad7cd136b");
}

TEST_F(WalletCommandsTest, EncryptOnceThenRefuse) {
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  ASSERT_EQ(Run({"receive"}).exit_code, 0);
  // Kept from before the encryption, so that the opened seals can be compared with the original
  // keys.
  const std::vector<CheckedKey> clear = OpenWalletIndependently(WalletText(), "");
  ExpectRefused({"encrypt", "-passphrase", "short"}, "passphrase must be at least 8 characters");

  RunResult r = Run({"encrypt"}, {{"VLTWALLET_PASSPHRASE", "encrypt pass"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "wallet: " + WalletPath() + "\nencryption: enabled\n");
  std::vector<CheckedKey> sealed = OpenWalletIndependently(WalletText(), "encrypt pass");
  ASSERT_EQ(sealed.size(), 2u);
  // Encrypting must keep both the private keys and their order.
  EXPECT_EQ(sealed[0].privKeyHex, clear[0].privKeyHex);
  EXPECT_EQ(sealed[1].privKeyHex, clear[1].privKeyHex);

  // Refused even with the right passphrase, so keys are not sealed a second time.
  ExpectRefused({"encrypt", "-passphrase", "encrypt pass"}, "wallet is already encrypted");
}

TEST_F(WalletCommandsTest, ChangePassphraseTakesBothPassphrasesFromTheEnvironment) {
  InstallWallet(kEncryptedFixture, "testnet");
  // Only the new passphrase is given, so the message is about the missing old one.
  ExpectRefused({"changepassphrase", "-network", "testnet", "-new-passphrase", "new passphrase"},
                "passphrase is required", {}, "testnet");
  ExpectRefused({"changepassphrase", "-network", "testnet", "-old-passphrase", "wrong one", "-new-passphrase",
                 "new passphrase"},
                "invalid passphrase or corrupted wallet secret", {}, "testnet");
  // The right old passphrase is given here, so the length of the new one decides.
  ExpectRefused({"changepassphrase", "-network", "testnet", "-old-passphrase", kFixturePassphrase,
                 "-new-passphrase", "short"},
                "passphrase must be at least 8 characters", {}, "testnet");

  RunResult r = Run({"changepassphrase", "-network", "testnet"},
                    {{"VLTWALLET_OLD_PASSPHRASE", kFixturePassphrase}, {"VLTWALLET_PASSPHRASE", "brand new pass"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "wallet: " + WalletPath("testnet") + "\npassphrase: changed\n");
  std::vector<CheckedKey> keys = OpenWalletIndependently(WalletText("testnet"), "brand new pass");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].privKeyHex, kFixtureKey0);

  // After the change the old passphrase must no longer open a key.
  RunResult old = Run({"exportprivkey", "-network", "testnet", "-address", keys[0].address, "-passphrase",
                       kFixturePassphrase});
  EXPECT_EQ(old.exit_code, 1);
  EXPECT_EQ(old.err, kInvalidPassphrase);
}

TEST_F(WalletCommandsTest, PassphraseChangeNeedsAnEncryptedWalletAndCommandsNeedAFile) {
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  // Both passphrases are long enough, so the state of the wallet is the reason for the refusal.
  ExpectRefused({"changepassphrase", "-old-passphrase", "whatever1", "-new-passphrase", "whatever2"},
                "wallet is not encrypted");
  // Only simnet has a wallet here. The comparison also shows that receive leaves no new file with
  // content behind.
  ExpectRefused({"receive", "-network", "testnet"}, "open " + WalletPath("testnet") + ": no such file or directory",
                {}, "testnet");
}

}  // namespace
}  // namespace vlt::e2e
