// Command line of vltsimd. Options are written with one dash (two are
// accepted too) and take their value as the next argument or after "=".
// Pure; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace vlt::simd {

struct Options {
  std::string Network = "simnet";
  std::string ListenHost = "127.0.0.1";
  int ListenPort = 19556;  // 0 picks a free port
  std::string StateFile;
  std::string MineTo;
  std::uint32_t Premine = 0;
  double AutomineSeconds = 0;  // 0: off
  bool AddressIndex = true;
  bool NetworkInfo = true;
  std::uint32_t LatencyMs = 0;
  std::uint32_t Threads = 4;
  // Benchmark chain generator (not in the usage text).
  std::uint32_t BenchChain = 0;
  std::uint32_t BenchTxPerBlock = 3;
  bool Help = false;
};

// Parses the arguments after the program name. Fails with a message that
// names the option ("flag provided but not defined: -x", "invalid value
// %q for flag -premine: ...", "-premine needs -mine-to").
[[nodiscard]] Result<Options> ParseOptions(std::span<const std::string> args);

std::string Usage();

}  // namespace vlt::simd
