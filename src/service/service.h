// The wallet service: the long-lived object behind `vltwallet serve`, one
// per process, shared by every HTTP request.
//
// It owns the paths of one network's wallet directory (the wallet file, the
// upstream profile file and the backup directory), the node URL in use, the
// connector that makes node clients (chain/node_client.h) and one mutex. It
// keeps no wallet in memory: every operation loads "wallet.json" afresh,
// works on it and saves it when it changed.
//
// Thread safety: every operation may be called from any thread at any time.
// Against other programs (the console program, a second service) every
// rewrite of "wallet.json" or "upstreams.json" holds that file's lock
// (base/files.h LockForRewrite) from load to save, waiting up to 30 s for
// it. The mutex serialises all file work in the wallet directory and every read
// or write of the node URL. It is never held during a node request: the
// overview, payments and transaction lookup take it only to load the wallet
// and copy the URL and settings, then talk to the node without it, so a slow
// node never holds up other requests' file operations. It is not
// re-entrant; member functions whose names end in "Locked" expect it held.
//
// The records it returns are in service/records.h, service/upstream.h,
// service/overview.h and chain/records.h. The operations are defined in
// files named for their concern: service.cpp (the object, the wallet file,
// loading for node work), backups.cpp, upstream_profiles.cpp (profiles and
// the node probe), overview.cpp (the overview and the transaction lookup),
// payments.cpp and multisig.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json_fwd.h"
#include "chaincfg/params.h"
#include "service/records.h"
#include "service/shared_scans.h"
#include "service/upstream.h"
#include "wallet/wallet_file.h"

namespace vlt::chain {
class NodeConnector;
struct PaymentOutput;
struct TransactionDetail;
}  // namespace vlt::chain

namespace vlt::service {

// Defined in service/overview.h.
struct Overview;

// Named errors; the HTTP layer recognises them with `Error::Is`.
extern const ErrorKind ErrWalletNotFound;       // "wallet not found"
extern const ErrorKind ErrWalletAlreadyExists;  // "wallet already exists"
extern const ErrorKind ErrBackupNotFound;       // "backup not found"

// A file handed out for download.
struct FileDownload {
  std::string Data;
  std::string Name;
};

// One recipient of a payment to several addresses; the amount is decimal VLT
// text.
struct PaymentRequest {
  std::string To;
  std::string Amount;
};

class Service {
 public:
  // Fixes the paths D/N/"wallet.json", D/N/"upstreams.json" and
  // D/N/"wallet-backups" for the wallet directory D and the network's name
  // N, removes trailing "/" from `rpcURL`, then settles the node URL from
  // "upstreams.json" (writing that file when it is missing or out of date;
  // a failure to write it does not stop the service). A file that cannot be
  // parsed is first copied to "upstreams.json.broken-<UTC time>", and a
  // line on standard error says so; when no copy can be made, the file is
  // left alone and the default node is used. Every talk with the node goes
  // through a client `node` makes for the URL in use at the time.
  static std::unique_ptr<Service> New(const chaincfg::Params& params, std::string_view walletDir,
                                      std::string_view rpcURL,
                                      std::shared_ptr<const chain::NodeConnector> node);

  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const chaincfg::Params& Params() const { return params_; }
  const std::string& WalletPath() const { return walletPath_; }
  const std::string& UpstreamsPath() const { return endpointsPath_; }
  const std::string& BackupDir() const { return backupDir_; }
  // The node URL in use (it changes when a profile is added or selected).
  std::string RPCURL() const;

  // --- Wallet file operations. Each holds the mutex for its whole run.
  // Errors of the wallet store pass through unchanged.

  // An empty passphrase (after trimming) makes an unencrypted wallet;
  // otherwise the passphrase is passed on untrimmed, so one with white space
  // at either end is refused by the wallet store.
  [[nodiscard]] Result<WalletSummary> CreateWallet(std::string_view passphrase);
  // The passphrase seals the new key in an encrypted wallet; used as given.
  [[nodiscard]] Result<KeySummary> CreateAddress(std::string_view label, std::string_view passphrase);
  // The passphrase is trimmed; empty fails with "passphrase is required".
  [[nodiscard]] Result<WalletSummary> EncryptWallet(std::string_view passphrase);
  // Both passphrases are trimmed.
  [[nodiscard]] Result<WalletSummary> ChangePassphrase(std::string_view oldPassphrase,
                                                       std::string_view newPassphrase);
  [[nodiscard]] Result<KeySummary> ImportPrivateKey(std::string_view label, std::string_view privKeyHex,
                                                    std::string_view passphrase);
  // Replaces the wallet file with uploaded content after checking that it
  // parses, belongs to this network, holds a key, and that every key's
  // address follows from its public key and, when not encrypted, its public
  // key from its private key (wallet::CheckKeyDerivation; the error names
  // the key by its label). An existing file is refused with
  // ErrWalletAlreadyExists unless `overwrite` is set; then it is first
  // copied unchanged into the backup directory.
  [[nodiscard]] Result<WalletSummary> RestoreWallet(std::string_view data, bool overwrite);

  // "wallet.json" as stored.
  [[nodiscard]] Result<FileDownload> WalletFile();
  // One line "label address pubkey" per key, named "pubkeys.txt".
  [[nodiscard]] Result<FileDownload> PubKeysFile();
  // The key whose address equals the trimmed `address`.
  [[nodiscard]] Result<KeySummary> KeyByAddress(std::string_view address);
  // A file of the backup directory; names holding a path separator are
  // refused.
  [[nodiscard]] Result<FileDownload> BackupFile(std::string_view name);

  // --- Upstream profiles, under the mutex. The node in use changes only
  // after "upstreams.json" was saved; a failed save changes neither.
  [[nodiscard]] Result<UpstreamSettings> AddUpstream(std::string_view name, std::string_view url,
                                                     bool makeActive);
  [[nodiscard]] Result<UpstreamSettings> SelectUpstream(std::string_view id);

  // --- Operations that talk to the node (the mutex only around file reads
  // and copies).

  // A missing wallet or an offline node is no failure: the overview then
  // reports an empty summary or the node's error. The node probe runs on
  // the calling thread while the wallet scan runs beside it; concurrent
  // overviews of the same wallet keys and node share one scan in flight
  // (shared_scans.h). When `cancel` is requested first (the client went
  // away), the overview fails with ErrScanAbandoned and the scan stops
  // unless another overview still waits for it.
  [[nodiscard]] Result<struct Overview> Overview(std::stop_token cancel = {});
  // `amount` and `fee` are decimal VLT texts; an empty fee means 0.0001.
  [[nodiscard]] Result<SendResponse> Send(std::string_view to, std::string_view amount, std::string_view fee,
                                          std::string_view change, std::string_view passphrase);
  [[nodiscard]] Result<SendResponse> SendMany(const std::vector<PaymentRequest>& payments, std::string_view fee,
                                              std::string_view change, std::string_view passphrase);
  [[nodiscard]] Result<chain::TransactionDetail> TransactionDetail(std::string_view txHash);

  // Needs neither the wallet nor the node. `required` 0 means 3; blank
  // entries of `pubKeys` are skipped.
  [[nodiscard]] Result<MultiSigPreviewResult> PreviewMultiSig(std::int64_t required,
                                                              const std::vector<std::string>& pubKeys) const;

 private:
  Service(const chaincfg::Params& params, std::string walletDir, std::string rpcURL,
          std::shared_ptr<const chain::NodeConnector> node);

  // A wallet loaded for a node operation, with the node URL copied under
  // the same lock.
  struct LoadedForNode {
    wallet::Wallet Wallet;
    std::string RPCURL;
  };
  [[nodiscard]] Result<LoadedForNode> loadForNode();
  // Scans, builds, signs and submits. `destination` replaces the draft's
  // own (the first recipient) in the response when given.
  [[nodiscard]] Result<SendResponse> pay(const std::vector<chain::PaymentOutput>& outputs, std::int64_t fee,
                                         std::string_view change, std::string_view passphrase,
                                         std::optional<std::string> destination);

  [[nodiscard]] Result<wallet::Wallet> loadWalletLocked() const;
  // wallet::Update on the wallet file (which takes the file's lock, shared
  // with other programs); a missing wallet is ErrWalletNotFound.
  [[nodiscard]] Result<wallet::Wallet> updateWalletLocked(
      const std::function<Status(wallet::Wallet&)>& change) const;
  // The lock on "upstreams.json" that every program rewriting it holds.
  [[nodiscard]] Result<FileLock> lockUpstreamFileLocked() const;
  [[nodiscard]] Result<std::pair<wallet::Wallet, WalletSummary>> loadWalletSummaryLocked() const;
  [[nodiscard]] Result<std::string> validateWalletDataLocked(std::string_view data) const;
  [[nodiscard]] Result<BackupInfo> snapshotExistingWalletLocked() const;

  void bootstrapUpstreams();
  [[nodiscard]] Result<upstreamFile> loadUpstreamFileLocked() const;
  [[nodiscard]] Status saveUpstreamFileLocked(const upstreamFile& file) const;
  UpstreamSettings upstreamSettingsLocked() const;
  UpstreamSettings settingsFromFileLocked(const upstreamFile& file) const;
  // Takes no lock: the caller passes a URL it copied under the lock.
  NodeStatus probeNode(const std::string& url, std::stop_token cancel = {}) const;

  const chaincfg::Params params_;
  const std::string walletPath_;
  const std::string endpointsPath_;
  const std::string backupDir_;
  const std::shared_ptr<const chain::NodeConnector> node_;

  mutable std::mutex mu_;
  std::string rpcURL_;  // guarded by mu_

  // Last, so that scans still running are stopped and waited for before
  // anything they use goes away.
  SharedScans scans_;
};

// The summary of a loaded wallet. Keys sorted by creation time then
// address; backups as listBackupInfo gives them.
WalletSummary summarizeWallet(const chaincfg::Params& params, const std::string& walletPath,
                              const wallet::Wallet& wallet, const std::string& backupDir);
// The files of `dir` (not its folders), newest first, then by name
// descending; nullopt when the directory cannot be read.
std::optional<std::vector<BackupInfo>> listBackupInfo(const std::string& dir);

}  // namespace vlt::service
