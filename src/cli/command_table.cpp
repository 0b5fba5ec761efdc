#include "cli/commands.h"

namespace vlt::cli {

namespace {

// Every command word with its handler. "receive" shares the handler of
// "newaddress", and so its option set and usage heading.
constexpr Command kCommands[] = {
    {"info", info},
    {"create", create},
    {"encrypt", encryptWallet},
    {"changepassphrase", changePassphrase},
    {"newaddress", newAddress},
    {"receive", newAddress},
    {"importprivkey", importPrivKey},
    {"exportprivkey", exportPrivKey},
    {"list", list},
    {"pubkeys", pubKeys},
    {"balance", balance},
    {"history", history},
    {"drafttx", draftTx},
    {"send", send},
    {"serve", serve},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

}  // namespace vlt::cli
