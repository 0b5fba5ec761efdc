/*
 * Turns command-line arguments into Options by way of a table that maps each flag name to a
 * setter. ParseOptions splits an argument into name and value, looks the name up and lets the
 * setter check and store the value, adding the flag's name to any error. Rules that involve
 * several options are checked after the loop, so the order of flags does not matter to them. When
 * a flag is repeated, the last value wins.
 */
#include "vltsimd/options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "base/text.h"

namespace vlt::simd {
namespace {

// The whole text must be consumed: "12x" stops at the x and fails, as do signs, spaces and an
// empty text. 4294967296 is out of range for the type and sets ec.
Result<std::uint32_t> parseCount(std::string_view text) {
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return Fail("want a whole number from 0 to 4294967295");
  }
  return v;
}

Result<double> parseSeconds(std::string_view text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also accepts "inf" and "nan", hence the isfinite test. Fractions and exponents
  // pass, so "1e1" is 10 seconds.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0) {
    return Fail("want a number of seconds of 0 or more");
  }
  return v;
}

// "host:port", "[v6host]:port" or ":port" (loopback).
Status parseListen(std::string_view text, Options& o) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return Fail("want host:port");
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  auto port = parseCount(text.substr(colon + 1));
  if (!port || *port > 65535) return Fail("port must be a number from 0 to 65535");
  o.ListenHost = host.empty() ? "127.0.0.1" : std::string(host);
  o.ListenPort = static_cast<int>(*port);
  return Ok();
}

using Setter = std::function<Status(std::string_view, Options&)>;

// A setter for a flag with takes_value false must not fail, because ParseOptions quotes the value
// in its error text and there is none for such a flag.
struct Flag {
  bool takes_value;
  Setter set;
};

// The member pointer lets one setter serve each count option; the field keeps its old value when
// parsing fails.
Setter countFlag(std::uint32_t Options::*field) {
  return [field](std::string_view v, Options& o) -> Status {
    auto n = parseCount(v);
    if (!n) return Fail(n.error());
    o.*field = *n;
    return Ok();
  };
}

Setter textFlag(std::string Options::*field) {
  return [field](std::string_view v, Options& o) -> Status {
    o.*field = std::string(v);
    return Ok();
  };
}

// A flag without a value that sets `field` to `value`.
Setter switchFlag(bool Options::*field, bool value) {
  return [field, value](std::string_view, Options& o) -> Status {
    o.*field = value;
    return Ok();
  };
}

// Built on the first call and shared afterwards. The transparent std::less<> lets find take a
// string_view without building a string.
const std::map<std::string, Flag, std::less<>>& flags() {
  static const std::map<std::string, Flag, std::less<>> table = {
      {"network", {true, [](std::string_view v, Options& o) -> Status {
                     if (v != "mainnet" && v != "testnet" && v != "simnet") {
                       return Fail("want mainnet, testnet or simnet");
                     }
                     o.Network = std::string(v);
                     return Ok();
                   }}},
      {"listen", {true, parseListen}},
      {"state", {true, textFlag(&Options::StateFile)}},
      {"mine-to", {true, textFlag(&Options::MineTo)}},
      {"premine", {true, countFlag(&Options::Premine)}},
      {"automine", {true, [](std::string_view v, Options& o) -> Status {
                      auto s = parseSeconds(v);
                      if (!s) return Fail(s.error());
                      o.AutomineSeconds = *s;
                      return Ok();
                    }}},
      {"no-address-index", {false, switchFlag(&Options::AddressIndex, false)}},
      {"no-networkinfo", {false, switchFlag(&Options::NetworkInfo, false)}},
      {"latency-ms", {true, countFlag(&Options::LatencyMs)}},
      {"threads", {true, countFlag(&Options::Threads)}},
      {"bench-chain", {true, countFlag(&Options::BenchChain)}},
      {"bench-tx-per-block", {true, countFlag(&Options::BenchTxPerBlock)}},
      {"help", {false, switchFlag(&Options::Help, true)}},
      {"h", {false, switchFlag(&Options::Help, true)}},
  };
  return table;
}

}  // namespace

Result<Options> ParseOptions(std::span<const std::string> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" is refused here, while "--" passes and fails below as a flag with an empty name.
    if (arg.size() < 2 || arg[0] != '-') return Fail(fmt::format("unexpected argument {}", Quote(arg)));
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Only the first "=" splits, so "-state=a=b" has the value "a=b". "-state=" counts as having a
    // value, an empty one.
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    auto flag = flags().find(name);
    if (flag == flags().end()) return Fail(fmt::format("flag provided but not defined: -{}", name));
    if (flag->second.takes_value && !value) {
      if (i + 1 >= args.size()) return Fail(fmt::format("flag needs an argument: -{}", name));
      // Takes the next argument whatever it looks like, even with a leading dash, and moves i on
      // so that it is not parsed as a flag.
      value = args[++i];
    }
    if (!flag->second.takes_value && value) {
      return Fail(fmt::format("flag -{} takes no value", name));
    }
    if (Status st = flag->second.set(value.value_or(""), o); !st) {
      return Fail(fmt::format("invalid value {} for flag -{}: {}", Quote(*value), name, st.error().message()));
    }
  }
  // Help skips the checks between options, but a bad flag anywhere on the line has already failed
  // by now.
  if (o.Help) return o;
  if (o.Premine > 0 && o.MineTo.empty()) return Fail("-premine needs -mine-to");
  if (o.AutomineSeconds > 0 && o.MineTo.empty()) return Fail("-automine needs -mine-to");
  if (o.Threads == 0) return Fail("-threads must be at least 1");
  return o;
}

// The defaults in this text are written by hand and must be changed together with the initial
// values in Options.
std::string Usage() {
  return R"(usage: vltsimd [options]

A validating node for demos and tests: one chain in memory, served over
plain HTTP with the endpoints the wallet uses.

  -network NAME       mainnet, testnet or simnet (default simnet)
  -listen HOST:PORT   address to serve on (default 127.0.0.1:19556);
                      port 0 picks a free port
  -state FILE         load the chain from FILE at start and save it after
                      every change
  -mine-to ADDRESS    miner address for -premine and -automine
  -premine N          mine N blocks at start
  -automine SECONDS   mine a block every SECONDS seconds
  -no-address-index   answer 404 to /getaddressutxos/
  -no-networkinfo     answer 404 to /getnetworkinfo
  -latency-ms N       delay every reply by N milliseconds
  -threads N          event-loop threads serving connections (default 4)
)";
}

}  // namespace vlt::simd
