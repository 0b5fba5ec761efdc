// The service object, its paths, the operations on the wallet file, and
// loading the wallet for the operations that talk to the node.

#include "service/service.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"
#include "chain/node_client.h"
#include "wallet/keys.h"

namespace vlt::service {

const ErrorKind ErrWalletNotFound("wallet not found");
const ErrorKind ErrWalletAlreadyExists("wallet already exists");
const ErrorKind ErrBackupNotFound("backup not found");

namespace {

// Copies four public fields by name, so a secret field of the key cannot slip into a record that
// is sent out.
KeySummary summarizeKey(const wallet::Key& key) {
  return KeySummary{key.Label, key.Address, key.PubKeyHex, key.CreatedAt};
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// backupDir_ is derived from walletPath_, so walletPath_ must stay declared before it. With
// directory "/w" and network "main", the wallet is "/w/main/wallet.json" and the backups go to
// "/w/main/wallet-backups".
Service::Service(const chaincfg::Params& params, std::string walletDir, std::string rpcURL,
                 std::shared_ptr<const chain::NodeConnector> node)
    : params_(params),
      walletPath_(JoinPath({walletDir, params.Name, "wallet.json"})),
      endpointsPath_(JoinPath({walletDir, params.Name, "upstreams.json"})),
      backupDir_(JoinPath({DirName(walletPath_), "wallet-backups"})),
      node_(std::move(node)),
      rpcURL_(TrimBaseURL(rpcURL)) {}

std::unique_ptr<Service> Service::New(const chaincfg::Params& params, std::string_view walletDir,
                                      std::string_view rpcURL, std::shared_ptr<const chain::NodeConnector> node) {
  // The constructor is private, which std::make_unique cannot reach, hence the plain new handed
  // straight to its owner.
  std::unique_ptr<Service> service(
      new Service(params, std::string(walletDir), std::string(rpcURL), std::move(node)));
  // Runs before the pointer is returned, so no request can see the node URL before the stored
  // profiles have settled it.
  service->bootstrapUpstreams();
  return service;
}

// Returns a copy: a reference would outlive the lock and could be read while a profile change
// rewrites the string.
std::string Service::RPCURL() const {
  std::lock_guard lock(mu_);
  return rpcURL_;
}

// Builds the summary from a wallet already in memory, but lists the backup directory on disk at
// each call. It takes no lock itself; the member functions here call it with the mutex held.
WalletSummary summarizeWallet(const chaincfg::Params& params, const std::string& walletPath,
                              const wallet::Wallet& wallet, const std::string& backupDir) {
  WalletSummary summary;
  summary.Exists = true;
  summary.Path = walletPath;
  summary.BackupDir = backupDir;
  summary.Network = wallet.Network;
  summary.Encrypted = wallet.IsEncrypted();
  summary.CreatedAt = wallet.CreatedAt;
  std::vector<KeySummary> keys;
  for (const wallet::Key& key : wallet.KeyList()) keys.push_back(summarizeKey(key));
  // Sorts the copied summaries, not the wallet. The wallet's own key order matters elsewhere:
  // CreateAddress and ImportPrivateKey take the last key as the new one.
  std::ranges::stable_sort(keys, [](const KeySummary& a, const KeySummary& b) {
    return std::tie(a.CreatedAt, a.Address) < std::tie(b.CreatedAt, b.Address);
  });
  // The count has to be read before the next line moves the vector away.
  summary.KeyCount = static_cast<std::int64_t>(keys.size());
  summary.Keys = std::move(keys);
  summary.AddressHint = params.AddressPrefix + "...";
  summary.Backups = listBackupInfo(backupDir);
  return summary;
}

// Only a missing file is turned into ErrWalletNotFound; a file that exists but fails to load keeps
// its own error, so damage is not mistaken for absence.
Result<wallet::Wallet> Service::loadWalletLocked() const {
  Result<wallet::Wallet> loaded = wallet::Load(walletPath_);
  if (!loaded && loaded.error().Is(ErrNotExist)) return Fail(ErrWalletNotFound());
  return loaded;
}

// Wallet and URL are taken under one lock, so a profile change cannot fall between the two. The
// caller then works on its own copies, and a later change does not affect a request already under
// way.
Result<Service::LoadedForNode> Service::loadForNode() {
  std::lock_guard lock(mu_);
  Result<wallet::Wallet> w = loadWalletLocked();
  if (!w) return Fail(w.error());
  return LoadedForNode{std::move(*w), rpcURL_};
}

Result<std::pair<wallet::Wallet, WalletSummary>> Service::loadWalletSummaryLocked() const {
  Result<wallet::Wallet> loaded = loadWalletLocked();
  if (!loaded) return Fail(loaded.error());
  // The summary must be built before the wallet is moved into the pair.
  WalletSummary summary = summarizeWallet(params_, walletPath_, *loaded, backupDir_);
  return std::pair{std::move(*loaded), std::move(summary)};
}

Result<WalletSummary> Service::CreateWallet(std::string_view passphrase) {
  // Only the emptiness test trims. A passphrase with blanks around it is
  // refused by the wallet store rather than trimmed here, so the caller
  // learns that the text typed is not the one that would seal the wallet.
  const std::string_view used = TrimSpace(passphrase).empty() ? std::string_view() : passphrase;
  std::lock_guard lock(mu_);
  Result<wallet::Wallet> created = wallet::create(walletPath_, params_, used);
  if (!created) return Fail(created.error());
  return summarizeWallet(params_, walletPath_, *created, backupDir_);
}

// The change runs inside wallet::Update, between load and save under the file's lock. Loading
// first and saving later by separate calls would let another program's new key be overwritten by a
// stale copy.
Result<wallet::Wallet> Service::updateWalletLocked(const std::function<Status(wallet::Wallet&)>& change) const {
  Result<wallet::Wallet> updated = wallet::Update(walletPath_, change);
  if (!updated && updated.error().Is(ErrNotExist)) return Fail(ErrWalletNotFound());
  return updated;
}

Result<KeySummary> Service::CreateAddress(std::string_view label, std::string_view passphrase) {
  std::lock_guard lock(mu_);
  Result<wallet::Wallet> w = updateWalletLocked(
      [&](wallet::Wallet& record) { return record.AddKeyWithPassphrase(params_, label, passphrase); });
  if (!w) return Fail(w.error());
  // Relies on the wallet store adding new keys at the end of the list. The list cannot be empty
  // here, as the add has succeeded.
  return summarizeKey(w->KeyList().back());
}

Result<WalletSummary> Service::EncryptWallet(std::string_view passphrase) {
  // Unlike CreateWallet, the trimmed text is what seals the wallet: "  abc " encrypts with "abc".
  // A blank passphrase is refused before the lock is taken or the file touched.
  const std::string_view trimmed = TrimSpace(passphrase);
  if (trimmed.empty()) return Fail("passphrase is required");
  std::lock_guard lock(mu_);
  Result<wallet::Wallet> w = updateWalletLocked([&](wallet::Wallet& record) { return record.Encrypt(trimmed); });
  if (!w) return Fail(w.error());
  return summarizeWallet(params_, walletPath_, *w, backupDir_);
}

// Trimming the old passphrase matches EncryptWallet, so text typed there with blanks around it
// works here again. Blank values are not refused here; they reach the wallet store as empty text.
Result<WalletSummary> Service::ChangePassphrase(std::string_view oldPassphrase, std::string_view newPassphrase) {
  std::lock_guard lock(mu_);
  Result<wallet::Wallet> w = updateWalletLocked([&](wallet::Wallet& record) {
    return record.ChangePassphrase(TrimSpace(oldPassphrase), TrimSpace(newPassphrase));
  });
  if (!w) return Fail(w.error());
  return summarizeWallet(params_, walletPath_, *w, backupDir_);
}

Result<KeySummary> Service::ImportPrivateKey(std::string_view label, std::string_view privKeyHex,
                                             std::string_view passphrase) {
  std::lock_guard lock(mu_);
  // The import yields a key, but an update step may only report a status, so the lambda drops the
  // key and it is read back from the updated wallet below.
  Result<wallet::Wallet> w = updateWalletLocked([&](wallet::Wallet& record) -> Status {
    Result<wallet::Key> key = record.ImportPrivateKey(params_, label, privKeyHex, passphrase);
    if (!key) return Fail(key.error());
    return Ok();
  });
  if (!w) return Fail(w.error());
  return summarizeKey(w->KeyList().back());  // the imported key
}

// Checks uploaded text without touching the disk and returns the wallet encoded afresh, so what
// gets stored is the store's own form rather than the uploaded bytes.
Result<std::string> Service::validateWalletDataLocked(std::string_view data) const {
  Result<wallet::Wallet> parsed = wallet::DecodeWallet(data);
  if (!parsed) return Fail(Error::Wrap("wallet restore parse", parsed.error()));
  // Comes before the key checks, which derive addresses with this network's parameters: a wallet
  // of another network gets this clear message instead of an address mismatch.
  if (parsed->Network != params_.Name) {
    return Fail(fmt::format("wallet restore network {} does not match {}", Quote(parsed->Network),
                            Quote(params_.Name)));
  }
  if (parsed->KeyList().empty()) return Fail("wallet restore contains no keys");
  // A key whose address is not the one of its own public and private key
  // would become the receive address and QR while nothing in the wallet can
  // spend from it.
  for (const wallet::Key& key : parsed->KeyList()) {
    if (Status s = wallet::CheckKeyDerivation(params_, *parsed, key); !s) {
      return Fail(Error::Wrap(fmt::format("wallet restore key {}", Quote(key.Label)), s.error()));
    }
  }
  return wallet::EncodeWallet(*parsed);
}

// The order of steps protects the current wallet: lock, look, validate, snapshot, and only then
// replace. A failure before the write leaves the current wallet file as it was.
Result<WalletSummary> Service::RestoreWallet(std::string_view data, bool overwrite) {
  if (TrimSpace(data).empty()) return Fail("wallet restore data is empty");
  std::lock_guard lock(mu_);
  // The wallet's lock is taken for a path in this directory, which may not exist yet on a first
  // restore.
  if (Status s = MakeDirs(DirName(walletPath_), 0700); !s) return Fail(s.error());
  // Held until the function returns, so the file that is inspected, copied and replaced is the
  // same one even with other programs running.
  Result<FileLock> walletLock = wallet::LockWallet(walletPath_);
  if (!walletLock) return Fail(walletLock.error());
  // Snapshots are written only under the wallet's lock, so any temporary
  // file there is a killed snapshot's, holding a copy of a wallet's keys.
  if (Status s = RemoveStaleTempFilesIn(backupDir_); !s) return Fail(s.error());

  // Reading tells a missing file apart from one that cannot be inspected.
  Result<std::string> existing = ReadFile(walletPath_);
  // An unreadable wallet must stop the restore; treated as absent, it would be replaced without
  // the overwrite check or a snapshot.
  if (!existing && !existing.error().Is(ErrNotExist)) return Fail(existing.error());
  const bool exists = existing.has_value();
  if (exists && !overwrite) return Fail(ErrWalletAlreadyExists());

  // Validated before the snapshot, so a rejected upload does not leave a needless backup behind.
  Result<std::string> normalized = validateWalletDataLocked(data);
  if (!normalized) return Fail(normalized.error());
  if (exists) {
    // A failed snapshot ends the restore, since the write below would then destroy keys that have
    // no copy.
    if (Result<BackupInfo> snapshot = snapshotExistingWalletLocked(); !snapshot) return Fail(snapshot.error());
  }
  if (Status s = WriteFileAtomic(walletPath_, *normalized, 0600); !s) return Fail(s.error());

  // Reads the file back, so the summary describes what was really stored. An error at this point
  // does not undo the replacement.
  Result<std::pair<wallet::Wallet, WalletSummary>> restored = loadWalletSummaryLocked();
  if (!restored) return Fail(restored.error());
  return std::move(restored->second);
}

// Hands out the raw bytes without parsing them, so even a wallet file that no longer loads can be
// downloaded.
Result<FileDownload> Service::WalletFile() {
  std::lock_guard lock(mu_);
  Result<std::string> data = ReadFile(walletPath_);
  if (!data) {
    if (data.error().Is(ErrNotExist)) return Fail(ErrWalletNotFound());
    return Fail(data.error());
  }
  return FileDownload{std::move(*data), BaseName(walletPath_)};
}

Result<FileDownload> Service::PubKeysFile() {
  std::lock_guard lock(mu_);
  Result<wallet::Wallet> w = loadWalletLocked();
  if (!w) return Fail(w.error());
  std::string text;
  for (const wallet::Key& key : w->KeyList()) {
    // Lines follow the wallet's key order, not the sorted order of the summary. A label may hold
    // spaces, as in "my key ADDRESS PUBKEY", so a reader must split off the last two fields from
    // the right.
    text += fmt::format("{} {} {}\n", TrimSpace(key.Label), key.Address, key.PubKeyHex);
  }
  return FileDownload{std::move(text), "pubkeys.txt"};
}

Result<KeySummary> Service::KeyByAddress(std::string_view address) {
  std::lock_guard lock(mu_);
  Result<wallet::Wallet> w = loadWalletLocked();
  if (!w) return Fail(w.error());
  const std::string_view wanted = TrimSpace(address);
  for (const wallet::Key& key : w->KeyList()) {
    // The comparison is exact, including letter case; only white space around the wanted address
    // is forgiven.
    if (key.Address == wanted) return summarizeKey(key);
  }
  return Fail(fmt::format("wallet address {} not found", Quote(wanted)));
}

}  // namespace vlt::service
