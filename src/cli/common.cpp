/*
 * Supplies the pieces shared by the command handlers. run picks a handler from the table; the
 * handler declares its options through the add functions, parses them, and then turns the network
 * and directory values into a parameter set and wallet path. Warnings and the final error line
 * share one program name, which starts as "vltwallet" until setProgramName replaces it.
 */
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "base/files.h"
#include "base/node_url.h"
#include "base/text.h"
#include "build_settings.h"
#include "cli/commands.h"
#include "wallet/wallet_file.h"

namespace vlt::cli {
namespace {

std::string& ProgramName() {
  static std::string name = "vltwallet";
  return name;
}

}  // namespace

Status run(std::string_view command, Args args) {
  for (const Command& c : Commands()) {
    if (c.word == command) return c.handler(args);
  }
  return Fail(fmt::format("unknown command {}", Quote(command)));
}

void setProgramName(std::string_view argv0) {
  // An empty argv[0] keeps the default name, so messages always have a prefix.
  if (!argv0.empty()) ProgramName() = BaseName(argv0);
}

void exit(const Error& err) {
  // Flushed first so that buffered results come out ahead of the error line when both streams go
  // to the same place.
  std::fflush(stdout);
  fmt::print(stderr, "{}: {}\n", ProgramName(), err.message());
  std::exit(1);
}

FlagSet newFlagSet(std::string_view command) { return FlagSet(fmt::format("vltwallet {}", command)); }

WalletFlags addWalletFlags(FlagSet& flags) {
  // The default is simnet, so mainnet must be named explicitly.
  std::string& network = flags.String("network", "simnet", "network to use: mainnet, testnet, simnet");
  std::string& walletDir = flags.String("walletdir", wallet::DefaultDir(), "base wallet directory");
  return {network, walletDir};
}

std::string& addPassphraseFlag(FlagSet& flags, std::string_view help) {
  return flags.String("passphrase", "", std::string(help));
}

std::string& addRPCFlag(FlagSet& flags) {
  return flags.String("rpc", std::string(build::kOfficialRPCURL), "vltd RPC URL");
}

void warnAboutNode(std::string_view rpcURL) {
  if (!IsPlainHTTPToOtherHost(rpcURL)) return;
  fmt::print(stderr, "{}: warning: {}\n", ProgramName(), PlainHTTPNodeWarning(rpcURL));
  std::fflush(stderr);
}

std::string resolvePassphrase(std::string_view option, const char* envName) {
  // An empty option counts as absent, so passing -passphrase "" still falls back to the
  // environment.
  if (!option.empty()) return std::string(option);
  return GetEnv(envName);
}

Result<const chaincfg::Params*> selectParams(std::string_view network) {
  if (network == "mainnet") return &chaincfg::MainNetParams();
  if (network == "testnet") return &chaincfg::TestNetParams();
  if (network == "simnet") return &chaincfg::SimNetParams();
  return Fail(fmt::format("unknown network {}", Quote(network)));
}

Result<WalletTarget> walletPathFromFlags(std::string_view network, std::string_view walletDir) {
  Result<const chaincfg::Params*> params = selectParams(network);
  if (!params) return Fail(params.error());
  // Uses the record's own name as the directory: "w" with testnet gives w/testnet/wallet.json,
  // which keeps the networks' wallets apart.
  return WalletTarget{*params, JoinPath({walletDir, (*params)->Name, "wallet.json"})};
}

}  // namespace vlt::cli
