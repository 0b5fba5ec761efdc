// The commands that work on the wallet file alone and never talk to a node.
// Each loads the file (or creates it), makes one change through the wallet
// store and saves the file once, only after the change succeeded.

#include <fmt/format.h>

#include "base/files.h"
#include "base/secrets.h"
#include "base/text.h"
#include "cli/commands.h"
#include "wallet/key_opener.h"
#include "wallet/keys.h"
#include "wallet/wallet_file.h"

namespace vlt::cli {
namespace {

// The key block without the private key, which needs no passphrase.
void printPublicLines(const wallet::Key& key) {
  fmt::print("label: {}\naddress: {}\npubkey: {}\n", key.Label, key.Address, key.PubKeyHex);
}

// The key block, with the private key when asked for. A failure to read the
// private key is returned after the first three lines have been written;
// they stay written.
Status printKey(bool showPrivate, wallet::KeyOpener& opener, const wallet::Key& key) {
  printPublicLines(key);
  if (!showPrivate) return Ok();
  Result<std::string> privKey = opener.PrivateKeyHex(key);
  if (!privKey) return Fail(privKey.error());
  fmt::print("privkey: {}\n", *privKey);
  SecureWipe(*privKey);
  return Ok();
}

struct LoadedWallet {
  WalletTarget target;
  wallet::Wallet wallet;
};

Result<LoadedWallet> loadWallet(const WalletFlags& wf) {
  Result<WalletTarget> target = walletPathFromFlags(wf.network, wf.walletDir);
  if (!target) return Fail(target.error());
  Result<wallet::Wallet> w = wallet::Load(target->path);
  if (!w) return Fail(w.error());
  return LoadedWallet{std::move(*target), std::move(*w)};
}

// Loads the wallet, applies `change(params, wallet)` and saves the file, only when the
// change succeeded, all under the wallet's lock (wallet::Update). `change`
// runs after the file was read, which is where the commands resolve their
// passphrases.
template <class Change>
Result<LoadedWallet> changeWallet(const WalletFlags& wf, Change&& change) {
  Result<WalletTarget> target = walletPathFromFlags(wf.network, wf.walletDir);
  if (!target) return Fail(target.error());
  Result<wallet::Wallet> saved =
      wallet::Update(target->path, [&](wallet::Wallet& w) { return change(*target->params, w); });
  if (!saved) return Fail(saved.error());
  return LoadedWallet{std::move(*target), std::move(*saved)};
}

}  // namespace

Status create(Args args) {
  FlagSet flags = newFlagSet("create");
  WalletFlags wf = addWalletFlags(flags);
  std::string& passphraseFlag =
      addPassphraseFlag(flags, "wallet encryption passphrase; can also use VLTWALLET_PASSPHRASE");
  if (Status st = flags.Parse(args); !st) return st;

  Result<WalletTarget> target = walletPathFromFlags(wf.network, wf.walletDir);
  if (!target) return Fail(target.error());
  const std::string passphrase = resolvePassphrase(passphraseFlag, kPassphraseEnv);
  Result<wallet::Wallet> w = wallet::create(target->path, *target->params, passphrase);
  if (!w) return Fail(w.error());

  fmt::print("wallet: {}\n", target->path);
  printPublicLines(w->KeyList().front());
  fmt::print("{}\n", w->IsEncrypted() ? "encryption: enabled"
                                      : "warning: wallet file is not encrypted yet; protect this file");
  return Ok();
}

Status encryptWallet(Args args) {
  FlagSet flags = newFlagSet("encrypt");
  WalletFlags wf = addWalletFlags(flags);
  std::string& passphraseFlag = addPassphraseFlag(flags, "new wallet passphrase; can also use VLTWALLET_PASSPHRASE");
  if (Status st = flags.Parse(args); !st) return st;

  Result<LoadedWallet> loaded = changeWallet(wf, [&](const chaincfg::Params&, wallet::Wallet& w) {
    return w.Encrypt(resolvePassphrase(passphraseFlag, kPassphraseEnv));
  });
  if (!loaded) return Fail(loaded.error());

  fmt::print("wallet: {}\nencryption: enabled\n", loaded->target.path);
  return Ok();
}

Status changePassphrase(Args args) {
  FlagSet flags = newFlagSet("changepassphrase");
  WalletFlags wf = addWalletFlags(flags);
  std::string& oldFlag =
      flags.String("old-passphrase", "", "old wallet passphrase; can also use VLTWALLET_OLD_PASSPHRASE");
  std::string& newFlag =
      flags.String("new-passphrase", "", "new wallet passphrase; can also use VLTWALLET_PASSPHRASE");
  if (Status st = flags.Parse(args); !st) return st;

  Result<LoadedWallet> loaded = changeWallet(wf, [&](const chaincfg::Params&, wallet::Wallet& w) {
    return w.ChangePassphrase(resolvePassphrase(oldFlag, kOldPassphraseEnv),
                                     resolvePassphrase(newFlag, kPassphraseEnv));
  });
  if (!loaded) return Fail(loaded.error());

  fmt::print("wallet: {}\npassphrase: changed\n", loaded->target.path);
  return Ok();
}

Status newAddress(Args args) {
  FlagSet flags = newFlagSet("newaddress");
  WalletFlags wf = addWalletFlags(flags);
  std::string& label = flags.String("label", "", "address label");
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<LoadedWallet> loaded = changeWallet(wf, [&](const chaincfg::Params& params, wallet::Wallet& w) {
    return w.AddKeyWithPassphrase(params, label, resolvePassphrase(passphraseFlag, kPassphraseEnv));
  });
  if (!loaded) return Fail(loaded.error());

  fmt::print("wallet: {}\n", loaded->target.path);
  printPublicLines(loaded->wallet.KeyList().back());
  return Ok();
}

Status importPrivKey(Args args) {
  FlagSet flags = newFlagSet("importprivkey");
  WalletFlags wf = addWalletFlags(flags);
  std::string& label = flags.String("label", "", "address label");
  std::string& privKey = flags.String("privkey", "", "32-byte private key hex");
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;
  // The environment keeps the key out of the process list, where every
  // local user can read the command line.
  if (privKey.empty()) privKey = GetEnv(kPrivKeyEnv);
  // Checked before the network name is looked at.
  if (privKey.empty()) return Fail("private key is required");

  Result<LoadedWallet> loaded = changeWallet(wf, [&](const chaincfg::Params& params, wallet::Wallet& w) -> Status {
    Result<wallet::Key> imported = w.ImportPrivateKey(params, label, privKey,
                                                             resolvePassphrase(passphraseFlag, kPassphraseEnv));
    if (!imported) return Fail(imported.error());
    return Ok();
  });
  SecureWipe(privKey);
  if (!loaded) return Fail(loaded.error());

  fmt::print("wallet: {}\n", loaded->target.path);
  printPublicLines(loaded->wallet.KeyList().back());  // the imported key
  return Ok();
}

Status exportPrivKey(Args args) {
  FlagSet flags = newFlagSet("exportprivkey");
  WalletFlags wf = addWalletFlags(flags);
  std::string& address = flags.String("address", "", "wallet address to export");
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;
  if (address.empty()) return Fail("address is required");

  Result<LoadedWallet> loaded = loadWallet(wf);
  if (!loaded) return Fail(loaded.error());
  const wallet::Wallet& w = loaded->wallet;
  for (const wallet::Key& key : w.KeyList()) {
    if (key.Address != address) continue;  // exact, letter case included
    wallet::KeyOpener opener(w, resolvePassphrase(passphraseFlag, kPassphraseEnv));
    return printKey(true, opener, key);
  }
  return Fail(fmt::format("address {} not found in wallet", address));
}

Status list(Args args) {
  FlagSet flags = newFlagSet("list");
  WalletFlags wf = addWalletFlags(flags);
  bool& showPrivate = flags.Bool("show-private", false, "show private keys");
  std::string& passphraseFlag = addPassphraseFlag(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<LoadedWallet> loaded = loadWallet(wf);
  if (!loaded) return Fail(loaded.error());
  // One opener for the whole list: the wallet key is derived at most once,
  // and only when a private key is shown.
  wallet::KeyOpener opener(loaded->wallet, resolvePassphrase(passphraseFlag, kPassphraseEnv));
  for (const wallet::Key& key : loaded->wallet.KeyList()) {
    if (Status st = printKey(showPrivate, opener, key); !st) return st;
  }
  return Ok();
}

Status pubKeys(Args args) {
  FlagSet flags = newFlagSet("pubkeys");
  WalletFlags wf = addWalletFlags(flags);
  if (Status st = flags.Parse(args); !st) return st;

  Result<LoadedWallet> loaded = loadWallet(wf);
  if (!loaded) return Fail(loaded.error());
  for (const wallet::Key& key : loaded->wallet.KeyList()) {
    fmt::print("{} {} {}\n", key.Label, key.Address, key.PubKeyHex);
  }
  return Ok();
}

}  // namespace vlt::cli
