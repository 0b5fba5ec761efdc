/*
 * Checks how the command line turns words into things to act on: a network name into its
 * parameters, a network and a directory into a wallet path, and a command word into a handler from
 * the command table. Refusals come back as values whose message quotes the word, so the tests
 * assert that a result is present or absent before they read its value or its error.
 */
#include "cli/commands.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vlt::cli {
namespace {

TEST(SelectParamsTest, KnowsExactlyTheThreeNetworkNames) {
  for (std::string name : {"mainnet", "testnet", "simnet"}) {
    Result<const chaincfg::Params*> p = selectParams(name);
    ASSERT_TRUE(p.has_value()) << name;
    EXPECT_EQ((*p)->Name, name);
  }
  // Matching is exact: a capital letter, a leading space or an empty name is refused, and the
  // message quotes the name unchanged.
  for (std::string name : {"regtest", "Mainnet", "", " simnet"}) {
    Result<const chaincfg::Params*> p = selectParams(name);
    ASSERT_FALSE(p.has_value()) << name;
    EXPECT_EQ(p.error().message(), "unknown network \"" + name + "\"");
  }
}

TEST(WalletPathTest, JoinsDirectoryNetworkAndFileNameCleaned) {
  struct Case {
    std::string network, dir, path;
  };
  for (const Case& c : {Case{"testnet", "/tmp/d", "/tmp/d/testnet/wallet.json"},
                        Case{"mainnet", "/tmp//d/./", "/tmp/d/mainnet/wallet.json"},
                        Case{"simnet", "rel", "rel/simnet/wallet.json"},
                        Case{"simnet", "", "simnet/wallet.json"}}) {
    Result<WalletTarget> t = walletPathFromFlags(c.network, c.dir);
    ASSERT_TRUE(t.has_value()) << c.dir;
    EXPECT_EQ(t->path, c.path);
    EXPECT_EQ(t->params->Name, c.network);
  }
  Result<WalletTarget> bad = walletPathFromFlags("regtest", "/tmp/d");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "unknown network \"regtest\"");
}

TEST(CommandTableTest, WordsAreUniqueLowerCaseAndUnknownWordsAreRefused) {
  std::set<std::string_view> seen;
  for (const Command& c : Commands()) {
    // insert reports false in second when the word is already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(seen.insert(c.word).second) << c.word;
    for (char ch : c.word) EXPECT_TRUE(ch >= 'a' && ch <= 'z') << c.word;
  }
  EXPECT_TRUE(seen.contains("info"));
  // A prefix such as "inf" must not select "info".
  for (std::string word : {"Info", "INFO", "inf", "", "help"}) {
    Status st = run(word, {});
    ASSERT_FALSE(st.has_value()) << word;
    EXPECT_EQ(st.error().message(), "unknown command \"" + word + "\"");
  }
}

TEST(CommandTableTest, ReceiveSharesTheHandlerOfNewaddress) {
  Handler receive = nullptr, newaddress = nullptr;
  for (const Command& c : Commands()) {
    if (c.word == "receive") receive = c.handler;
    if (c.word == "newaddress") newaddress = c.handler;
  }
  // Two missing words would leave both handlers null and so equal; this check rules that out.
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(receive, newaddress);
}

}  // namespace
}  // namespace vlt::cli
