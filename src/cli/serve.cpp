#include <fmt/format.h>

#include <cstdio>

#include "base/files.h"
#include "chain/http_node_client.h"
#include "cli/commands.h"
#include "service/service.h"
#include "web/server.h"

namespace vlt::cli {

namespace {

constexpr char kAPITokenEnv[] = "VLTWALLET_API_TOKEN";

}  // namespace

// Runs the local wallet service: the browser interface, the JSON API and
// the downloads over one plain-HTTP listener, until the process is ended.
// The three start-up lines are printed before the listener binds, so a
// listen failure follows them as the command's error. A listen address
// other machines can reach needs a token and earns a warning on standard
// error, and so does a node reached over plain HTTP on another machine.
Status serve(Args args) {
  FlagSet flags = newFlagSet("serve");
  WalletFlags wf = addWalletFlags(flags);
  std::string& rpc = addRPCFlag(flags);
  std::string& listen = flags.String("listen", "127.0.0.1:19709", "wallet service listen address");
  // The token's default comes from the environment, but it is read after
  // parsing rather than declared as the default, so that the usage text
  // never prints the secret.
  std::string& apiToken =
      flags.String("apitoken", "", "optional token required for sensitive wallet API calls");
  if (Status st = flags.Parse(args); !st) return st;
  if (apiToken.empty()) apiToken = GetEnv(kAPITokenEnv);

  Result<const chaincfg::Params*> params = selectParams(wf.network);
  if (!params) return Fail(params.error());
  std::unique_ptr<service::Service> service =
      service::Service::New(**params, wf.walletDir, rpc, std::make_shared<chain::HttpNodeConnector>());
  Result<std::unique_ptr<web::Server>> server =
      web::Server::NewWithOptions(*service, {apiToken, listen});
  if (!server) return Fail(server.error());

  fmt::print("wallet service listening on http://{}\n", listen);
  fmt::print("wallet file: {}\n", service->WalletPath());
  fmt::print("upstream vltd: {}\n", rpc);
  std::fflush(stdout);
  // The node in use may come from the active profile rather than -rpc.
  warnAboutNode(service->RPCURL());

  if (Status st = (*server)->Listen(); !st) return st;
  if ((*server)->ReachableFromOtherMachines()) {
    fmt::print(stderr,
               "vltwallet: warning: {} can be reached from other machines and speaks plain HTTP: "
               "the API token, the session cookie, passphrases and wallet data cross the network "
               "unencrypted\n",
               listen);
  }
  return (*server)->Serve();
}

}  // namespace vlt::cli
