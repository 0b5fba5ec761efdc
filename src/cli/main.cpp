/*
 * Hands the command word to run together with the arguments after it, and sends a missing command
 * or a failed run alike to exit with the error.
 */
#include "cli/main.h"

#include <string>
#include <vector>

#include "cli/commands.h"

namespace vlt::cli {

int Main(int argc, char** argv) {
  if (argc > 0) setProgramName(argv[0]);
  if (argc < 2) {
    exit(Error(
        "command required: info, create, encrypt, changepassphrase, newaddress, receive, "
        "importprivkey, exportprivkey, list, pubkeys, balance, history, drafttx, send, serve"));
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (Status st = run(argv[1], args); !st) exit(st.error());
  return 0;
}

}  // namespace vlt::cli
