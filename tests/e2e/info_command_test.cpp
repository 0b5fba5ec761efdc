// The command-line spine through the built program: dispatch, option
// errors, the exit line and the info command.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.h"
#include "wallet_cli.h"

namespace vlt::e2e {
namespace {

using vlt::testing::RunResult;

// Expected word for word, so adding, renaming or reordering a command in the program means
// changing this text too. The program name and the newline are left out because the tests that use
// it expect different names in front.
const char kCommandRequired[] =
    "command required: info, create, encrypt, changepassphrase, newaddress, receive, importprivkey, "
    "exportprivkey, list, pubkeys, balance, history, drafttx, send, serve";

class InfoCommandTest : public WalletCliTest {
 protected:
  // Built on each call because the default shown for -walletdir follows the test's own wallet
  // folder. The text is compared exactly, down to the tab before each description.
  std::string InfoUsage() const {
    return "Usage of vltwallet info:\n"
           "  -network string\n"
           "    \tnetwork to use: mainnet, testnet, simnet (default \"simnet\")\n"
           "  -walletdir string\n"
           "    \tbase wallet directory (default \"" + WalletDir() + "\")\n";
  }
};

TEST_F(InfoCommandTest, DispatchFailuresEndWithTheProgramNameAndStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string stderrText;
  };
  // The cases fail at different depths: no word at all, a name in the wrong case, an empty first
  // word that still counts as the command although "info" follows, and a valid command with a bad
  // option value.
  const std::vector<Case> cases = {
      {{}, std::string("vltwallet: ") + kCommandRequired + "\n"},
      {{"Info"}, "vltwallet: unknown command \"Info\"\n"},
      {{"", "info"}, "vltwallet: unknown command \"\"\n"},
      {{"info", "-network", "regtest"}, "vltwallet: unknown network \"regtest\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stderrText);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.stderrText);
  }
  // The unknown network was refused before any folder was made.
  EXPECT_FALSE(PathExists(WalletDir()));
}

TEST_F(InfoCommandTest, ExitLineUsesTheLastElementOfTheProgramPath) {
  vlt::testing::RunOptions options;
  options.program = vlt::testing::BinaryPath("vltwallet");
  // Only the name handed to the program changes, not the binary that runs. The expected prefix is
  // what follows the last slash, so the space in the folder name plays no part and ".exe" stays.
  options.argv0 = "C/Program Files/Veltrium/vltwallet.exe";
  options.env["HOME"] = Home();
  RunResult r = vlt::testing::Run(options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, std::string("vltwallet.exe: ") + kCommandRequired + "\n");
}

TEST_F(InfoCommandTest, OptionErrorsArePrintedWithUsageAndOnceMoreOnExit) {
  RunResult r = Run({"info", "-bogus"});
  EXPECT_EQ(r.exit_code, 1);
  // The same error shows up twice: bare above the usage text, then behind the program name as the
  // exit line.
  EXPECT_EQ(r.err, "flag provided but not defined: -bogus\n" + InfoUsage() +
                       "vltwallet: flag provided but not defined: -bogus\n");

  // Asking for help prints no bare error line above the usage, yet it still ends with status 1 and
  // leaves standard output empty.
  RunResult help = Run({"info", "-h"});
  EXPECT_EQ(help.exit_code, 1);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, InfoUsage() + "vltwallet: flag: help requested\n");
}

TEST_F(InfoCommandTest, ReceiveAndNewaddressShareTheNewaddressOptionSet) {
  RunResult receive = Run({"receive", "--help"});
  RunResult newaddress = Run({"newaddress", "--help"});
  EXPECT_EQ(receive.exit_code, 1);
  EXPECT_EQ(receive.err, newaddress.err);
  // Equal output alone would also hold if both commands failed in the same way, so the start of
  // the usage and the label option are pinned as well. Searching backwards from position 0 can
  // match only at the very start.
  EXPECT_EQ(receive.err.rfind("Usage of vltwallet newaddress:\n", 0), 0u) << receive.err;
  EXPECT_NE(receive.err.find("  -label string\n    \taddress label\n"), std::string::npos);
}

TEST_F(InfoCommandTest, MissingFileEndsWithThePlatformMessageForItsPath) {
  const std::string dir = Home() + "/elsewhere";
  // The network name becomes a folder below -walletdir, which is why the expected path has
  // "testnet" in it.
  RunResult r = Run({"info", "-walletdir", dir, "-network", "testnet"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "vltwallet: open " + dir + "/testnet/wallet.json: no such file or directory\n");
}

TEST_F(InfoCommandTest, ReportsTheFileAsItStandsIgnoringExtraWords) {
  const std::string dir = Home() + "/d";
  // A mainnet wallet lying in the testnet folder, created at a fractional
  // second, encrypted, without keys.
  ASSERT_TRUE(WriteFileAtomic(dir + "/testnet/wallet.json",
                              R"({"version": 1, "network": "mainnet",
                                  "created_at": "2026-06-01T08:15:00.123456Z",
                                  "encryption": {"kdf": "argon2id"}, "keys": null})")
                  .has_value());
  RunResult r = Run({"info", "-walletdir", dir, "-network", "testnet", "two", "words"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The option selects the folder, while the network line repeats what the file says. The fraction
  // .123456 is dropped, null keys count as 0, and an encryption object holding nothing but a kdf
  // is enough for "enabled".
  EXPECT_EQ(r.out,
            "wallet: " + dir + "/testnet/wallet.json\n"
            "version: 1\n"
            "network: mainnet\n"
            "created_at: 2026-06-01T08:15:00Z\n"
            "encryption: enabled\n"
            "keys: 0\n");
}

TEST_F(InfoCommandTest, DefaultDirectoryAndNetworkAreHomeDotVltwalletAndSimnet) {
  // A mainnet wallet in the simnet folder tells the two sources apart: the path shows the default
  // network, the network line shows the file's content.
  InstallWallet("wallet/plain_mainnet.json", "simnet");
  const std::string before = WalletText();
  RunResult r = Run({"info"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"wallet: " + WalletPath(), "version: 1", "network: mainnet",
                                                    "created_at: 2026-01-01T00:00:00Z", "encryption: disabled",
                                                    "keys: 2"}));
  // The info command must leave the file byte for byte as it was.
  EXPECT_EQ(WalletText(), before);
}

TEST_F(InfoCommandTest, MalformedFileReportsTheDecoderMessage) {
  // The JSON itself is well formed; only the type of version is wrong, so the message has to name
  // the field and the expected type.
  ASSERT_TRUE(WriteFileAtomic(WalletPath(), R"({"version": "one"})").has_value());
  RunResult r = Run({"info"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "vltwallet: json: cannot unmarshal string into field Wallet.version of type int64\n");
}

}  // namespace
}  // namespace vlt::e2e
