/*
 * Drives the option parser through a small option set and checks the values it stores, the
 * arguments it leaves over and the text it writes. Declaring an option returns a reference that
 * Parse later writes through, so a test declares options first, parses once and then reads the
 * references. Output goes to an in-memory stream, which lets the tests compare messages and usage
 * text exactly.
 */
#include "cli/flags.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlt::cli {
namespace {

// Collects what an option set writes.
class CapturedOutput {
 public:
  // open_memstream allocates the buffer itself and updates buf_ and size_ when the stream is
  // flushed or closed.
  CapturedOutput() : file_(open_memstream(&buf_, &size_)) {}
  ~CapturedOutput() {
    // The stream has to be closed before the buffer is freed, because closing still writes to it.
    std::fclose(file_);
    std::free(buf_);
  }
  std::FILE* file() { return file_; }
  std::string Text() {
    // Without the flush, buf_ and size_ may lag behind what was written.
    std::fflush(file_);
    return std::string(buf_, size_);
  }

 private:
  // Members are initialised in declaration order, so these two stay ahead of file_; otherwise
  // their initialisers could overwrite what open_memstream stored.
  char* buf_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// The options of the "list" command, as a command declares them.
struct ListFlags {
  explicit ListFlags(std::FILE* output)
      : set("vltwallet list"),
        network(set.String("network", "simnet", "network to use: mainnet, testnet, simnet")),
        passphrase(set.String("passphrase", "", "wallet passphrase; can also use VLTWALLET_PASSPHRASE")),
        showPrivate(set.Bool("show-private", false, "show private keys")) {
    set.SetOutput(output);
  }
  // Declared before the references, since they are bound to what calls on set return.
  FlagSet set;
  std::string& network;
  std::string& passphrase;
  bool& showPrivate;
};

const char kListUsage[] =
    "Usage of vltwallet list:\n"
    "  -network string\n"
    "    \tnetwork to use: mainnet, testnet, simnet (default \"simnet\")\n"
    "  -passphrase string\n"
    "    \twallet passphrase; can also use VLTWALLET_PASSPHRASE\n"
    "  -show-private\n"
    "    \tshow private keys\n";

TEST(FlagSetTest, UsageListsOptionsByNameWithDefaults) {
  CapturedOutput out;
  ListFlags flags(out.file());
  EXPECT_EQ(flags.set.Usage(), kListUsage);
}

TEST(FlagSetTest, UsageShowsTrueBooleanDefaultAndQuotesTextDefaults) {
  FlagSet flags("vltwallet x");
  // A true default is shown in the usage, while the false default of show-private in kListUsage is
  // not; an empty text default is left out too.
  flags.Bool("b", true, "a flag");
  flags.String("dir", "C:\\Users\\\"me\"", "a dir");
  EXPECT_EQ(flags.Usage(),
            "Usage of vltwallet x:\n"
            "  -b\n    \ta flag (default true)\n"
            "  -dir string\n    \ta dir (default \"C:\\\\Users\\\\\\\"me\\\"\")\n");
}

// One command line with the option values and the leftover arguments expected after a successful
// parse.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::string network;
  std::string passphrase;
  bool showPrivate;
  std::vector<std::string> rest;
};

TEST(FlagSetTest, AcceptsEveryWrittenForm) {
  const std::vector<ParseCase> cases = {
      {"nothing", {}, "simnet", "", false, {}},
      {"value as next argument", {"-network", "testnet"}, "testnet", "", false, {}},
      {"value after equals", {"-network=mainnet"}, "mainnet", "", false, {}},
      {"two dashes", {"--network", "testnet", "--passphrase=a=b"}, "testnet", "a=b", false, {}},
      {"empty value after equals", {"-network="}, "", "", false, {}},
      {"value that looks like an option", {"-passphrase", "-network"}, "simnet", "-network", false, {}},
      {"boolean by name", {"-show-private"}, "simnet", "", true, {}},
      {"boolean set false", {"--show-private=false"}, "simnet", "", false, {}},
      {"boolean set true", {"-show-private=true", "x"}, "simnet", "", true, {"x"}},
      {"boolean does not take the next word", {"-show-private", "false"}, "simnet", "", true, {"false"}},
      {"last value wins", {"-network", "testnet", "-network", "mainnet"}, "mainnet", "", false, {}},
      {"stops at first non-option", {"word", "-network", "testnet"}, "simnet", "", false,
       {"word", "-network", "testnet"}},
      {"single dash is a non-option", {"-", "-show-private"}, "simnet", "", false, {"-", "-show-private"}},
      {"double dash ends options and is dropped", {"-network", "testnet", "--", "-x"}, "testnet", "", false,
       {"-x"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedOutput out;
    // Every case gets a new option set, since parsed values stay in the set and would leak into
    // the next case.
    ListFlags flags(out.file());
    ASSERT_TRUE(flags.set.Parse(c.args).has_value());
    EXPECT_EQ(flags.network, c.network);
    EXPECT_EQ(flags.passphrase, c.passphrase);
    EXPECT_EQ(flags.showPrivate, c.showPrivate);
    EXPECT_EQ(std::vector<std::string>(flags.set.Args().begin(), flags.set.Args().end()), c.rest);
    // A successful parse writes nothing.
    EXPECT_EQ(out.Text(), "");
  }
}

TEST(FlagSetTest, ErrorsArePrintedWithTheUsageAndReturned) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--address=P1"}, "flag provided but not defined: -address"},
      {{"-network"}, "flag needs an argument: -network"},
      {{"-show-private=yes"}, "invalid boolean value \"yes\" for -show-private: parse error"},
      {{"---network"}, "bad flag syntax: ---network"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  // An unknown option is named with one dash and without its value, so "--address=P1" is reported
  // as "-address", while a syntax error quotes the whole argument.
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    CapturedOutput out;
    ListFlags flags(out.file());
    Status st = flags.set.Parse(args);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), message);
    EXPECT_EQ(out.Text(), message + "\n" + kListUsage);
  }
}

TEST(FlagSetTest, HelpPrintsOnlyTheUsageAndFails) {
  for (std::string arg : {"-h", "-help", "--help", "--h"}) {
    SCOPED_TRACE(arg);
    CapturedOutput out;
    ListFlags flags(out.file());
    // The network option after the help request is not applied, so network keeps its default
    // below.
    Status st = flags.set.Parse(std::vector<std::string>{arg, "-network", "testnet"});
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "flag: help requested");
    // ErrHelp lets a caller tell a request for help from a real mistake.
    EXPECT_TRUE(st.error().Is(ErrHelp));
    EXPECT_EQ(flags.network, "simnet");
    EXPECT_EQ(out.Text(), kListUsage);
  }
}

TEST(FlagSetTest, DeclaredHelpOptionIsAnOrdinaryOption) {
  FlagSet flags("vltwallet x");
  // Declaring "help" takes away its special meaning, so Parse succeeds and sets the value.
  bool& help = flags.Bool("help", false, "h");
  ASSERT_TRUE(flags.Parse(std::vector<std::string>{"-help"}).has_value());
  EXPECT_TRUE(help);
}

TEST(FlagSetTest, ParsingStopsAtTheFirstErrorKeepingEarlierValues) {
  CapturedOutput out;
  ListFlags flags(out.file());
  // There is no rollback: "-network mainnet" is stored before "-nope" fails, and "-show-private"
  // after it is not applied.
  Status st = flags.set.Parse(std::vector<std::string>{"-network", "mainnet", "-nope", "-show-private"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(flags.network, "mainnet");
  EXPECT_FALSE(flags.showPrivate);
}

}  // namespace
}  // namespace vlt::cli
