// The command line: value forms, defaults, and the errors that name the
// option.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vltsimd/options.h"

namespace vlt::simd {
namespace {

Result<Options> Parse(std::vector<std::string> args) { return ParseOptions(args); }

TEST(OptionsTest, DefaultsServeSimnetOnLoopback) {
  auto o = Parse({});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->Network, "simnet");
  EXPECT_EQ(o->ListenHost, "127.0.0.1");
  EXPECT_EQ(o->ListenPort, 19556);
  EXPECT_TRUE(o->AddressIndex);
  EXPECT_TRUE(o->NetworkInfo);
  // Both mining options have to default to 0, since a non-zero value without -mine-to is refused
  // and the empty command line must parse.
  EXPECT_EQ(o->Premine, 0u);
  EXPECT_EQ(o->AutomineSeconds, 0);
}

TEST(OptionsTest, AcceptsValueFormsAndSwitches) {
  // Mixes one and two dashes, and values after "=" with values in the next argument. The two -no-
  // switches take no value, so the argument after each is read as a new option.
  auto o = Parse({"--network=testnet", "-listen", "[::1]:0", "-state=/tmp/s.json", "-mine-to", "Sabc", "--premine",
                  "7", "-automine=0.25", "-no-address-index", "--no-networkinfo", "-latency-ms", "30"});
  ASSERT_TRUE(o.has_value()) << o.error().message();
  EXPECT_EQ(o->Network, "testnet");
  // The brackets only separate an IPv6 address from the port and are not part of the stored host.
  EXPECT_EQ(o->ListenHost, "::1");
  EXPECT_EQ(o->ListenPort, 0);
  EXPECT_EQ(o->StateFile, "/tmp/s.json");
  EXPECT_EQ(o->MineTo, "Sabc");
  EXPECT_EQ(o->Premine, 7u);
  EXPECT_EQ(o->AutomineSeconds, 0.25);
  EXPECT_FALSE(o->AddressIndex);
  EXPECT_FALSE(o->NetworkInfo);
  EXPECT_EQ(o->LatencyMs, 30u);

  // An empty host before the colon keeps the default host and changes just the port.
  auto port_only = Parse({"-listen", ":8080"});
  ASSERT_TRUE(port_only.has_value());
  EXPECT_EQ(port_only->ListenHost, "127.0.0.1");
  EXPECT_EQ(port_only->ListenPort, 8080);
}

TEST(OptionsTest, RefusedCommandLinesNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Messages are compared in full. 65536 is one past the highest port, and "-1" after -automine is
  // read as its value, not as another option. "nan" needs a check of its own kind, because NaN < 0
  // is false. The bad mining values come with -mine-to, so that the error about the number is the
  // one expected and not "needs -mine-to".
  const std::vector<Case> cases = {
      {{"stray"}, "unexpected argument \"stray\""},
      {{"-"}, "unexpected argument \"-\""},
      {{"-bogus=1"}, "flag provided but not defined: -bogus"},
      {{"-no-address-index=false"}, "flag -no-address-index takes no value"},
      {{"-state"}, "flag needs an argument: -state"},
      {{"-listen", "127.0.0.1:65536"}, "invalid value \"127.0.0.1:65536\" for flag -listen: port must be a number from 0 to 65535"},
      {{"-automine", "-1", "-mine-to", "S"}, "invalid value \"-1\" for flag -automine: want a number of seconds of 0 or more"},
      {{"-automine", "nan", "-mine-to", "S"}, "invalid value \"nan\" for flag -automine: want a number of seconds of 0 or more"},
      {{"-premine", "-2", "-mine-to", "S"}, "invalid value \"-2\" for flag -premine: want a whole number from 0 to 4294967295"},
      {{"-automine", "1"}, "-automine needs -mine-to"},
      {{"-threads", "0"}, "-threads must be at least 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto o = Parse(c.args);
    ASSERT_FALSE(o.has_value());
    EXPECT_EQ(o.error().message(), c.message);
  }
}

}  // namespace
}  // namespace vlt::simd
