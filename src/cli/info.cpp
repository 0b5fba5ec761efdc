#include <fmt/format.h>

#include "base/timeutil.h"
#include "cli/commands.h"
#include "wallet/wallet_file.h"

namespace vlt::cli {

// Reports on the wallet file without a passphrase and without writing it.
// The file's own network is shown as it stands; -network only chooses which
// file is read.
Status info(Args args) {
  FlagSet flags = newFlagSet("info");
  WalletFlags wf = addWalletFlags(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<WalletTarget> target = walletPathFromFlags(wf.network, wf.walletDir);
  if (!target) return Fail(target.error());
  Result<wallet::Wallet> w = wallet::Load(target->path);
  if (!w) return Fail(w.error());

  fmt::print("wallet: {}\n", target->path);
  fmt::print("version: {}\n", w->Version);
  fmt::print("network: {}\n", w->Network);
  fmt::print("created_at: {}\n", FormatRFC3339Seconds(w->CreatedAt));
  fmt::print("encryption: {}\n", w->IsEncrypted() ? "enabled" : "disabled");
  fmt::print("keys: {}\n", w->KeyList().size());
  return Ok();
}

}  // namespace vlt::cli
