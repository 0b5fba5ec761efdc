// The command table of vltwallet and what every command handler shares:
// the option sets with the common options, the choice of network, the
// wallet path, passphrase resolution and the one way a failure ends the
// process.
//
// A handler takes the arguments after the command word, writes its results
// to standard output and returns an error on failure; `Main` passes the
// error to `exit`. To add a command, write its handler in a file of its own,
// declare it below and add one row to the table in command_table.cpp.
//
// A command runs on one thread from start to end; nothing here is shared
// between threads.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "chaincfg/params.h"
#include "cli/flags.h"

namespace vlt::cli {

using Args = std::span<const std::string>;
using Handler = Status (*)(Args args);

struct Command {
  std::string_view word;  // matched exactly, lower case
  Handler handler;
};

// Every command, in the order of the table.
std::span<const Command> Commands();

// Looks the command word up and runs its handler with `args`; a word that
// is not in the table gives "unknown command %q".
[[nodiscard]] Status run(std::string_view command, Args args);

// Writes "NAME: MESSAGE" to standard error, NAME being the last element of
// the program path as invoked, and ends the process with status 1.
[[noreturn]] void exit(const Error& err);
// The program name `exit` writes; set by Main from argv[0].
void setProgramName(std::string_view argv0);

// The option set of a command: "vltwallet " followed by `command`.
FlagSet newFlagSet(std::string_view command);

// -network and -walletdir, which every command declares first.
struct WalletFlags {
  std::string& network;
  std::string& walletDir;
};
WalletFlags addWalletFlags(FlagSet& flags);

inline constexpr char kPassphraseEnv[] = "VLTWALLET_PASSPHRASE";
inline constexpr char kOldPassphraseEnv[] = "VLTWALLET_OLD_PASSPHRASE";
// importprivkey's key when -privkey is absent.
inline constexpr char kPrivKeyEnv[] = "VLTWALLET_PRIVKEY";
inline constexpr std::string_view kPassphraseHelp =
    "wallet passphrase; can also use VLTWALLET_PASSPHRASE";

// -passphrase with the given help text (the common one by default).
std::string& addPassphraseFlag(FlagSet& flags, std::string_view help = kPassphraseHelp);
// -rpc, defaulting to the official public node endpoint of this build.
std::string& addRPCFlag(FlagSet& flags);
// Writes "NAME: warning: " and the plain-HTTP node warning to standard error
// when `rpcURL` is plain HTTP to another machine (base/node_url.h); nothing
// otherwise.
void warnAboutNode(std::string_view rpcURL);

// The option's value if not empty, else the environment variable's value
// (possibly empty).
std::string resolvePassphrase(std::string_view option, const char* envName);

// "mainnet", "testnet" and "simnet" (exact) give their parameter sets;
// anything else "unknown network %q". The sets live for the whole process.
[[nodiscard]] Result<const chaincfg::Params*> selectParams(std::string_view network);

struct WalletTarget {
  const chaincfg::Params* params;
  std::string path;  // walletDir/<network name>/wallet.json, cleaned
};
// selectParams, then the wallet path under `walletDir`.
[[nodiscard]] Result<WalletTarget> walletPathFromFlags(std::string_view network,
                                                       std::string_view walletDir);

// --- Handlers.

// Reports on the wallet file.
[[nodiscard]] Status info(Args args);

// Wallet-file commands.
[[nodiscard]] Status create(Args args);
[[nodiscard]] Status encryptWallet(Args args);
[[nodiscard]] Status changePassphrase(Args args);
[[nodiscard]] Status newAddress(Args args);  // "newaddress" and "receive"
[[nodiscard]] Status importPrivKey(Args args);
[[nodiscard]] Status exportPrivKey(Args args);
[[nodiscard]] Status list(Args args);
[[nodiscard]] Status pubKeys(Args args);

// Chain commands (chain_commands.cpp).
[[nodiscard]] Status balance(Args args);
[[nodiscard]] Status history(Args args);
[[nodiscard]] Status draftTx(Args args);
[[nodiscard]] Status send(Args args);

// The local wallet service (serve.cpp).
[[nodiscard]] Status serve(Args args);

}  // namespace vlt::cli
