// The backup directory: restore snapshots, their listing and downloads.

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"
#include "service/service.h"

namespace vlt::service {

std::optional<std::vector<BackupInfo>> listBackupInfo(const std::string& dir) {
  Result<std::vector<DirEntry>> entries = ListDir(dir);
  if (!entries) return std::nullopt;
  std::vector<BackupInfo> backups;
  for (const DirEntry& entry : *entries) {
    if (entry.is_dir) continue;
    backups.push_back(BackupInfo{entry.name, JoinPath({dir, entry.name}), entry.size,
                                 Timestamp::FromUnix(entry.mtime_unix, entry.mtime_nanos)});
  }
  std::ranges::sort(backups, [](const BackupInfo& a, const BackupInfo& b) {
    return std::tie(a.CreatedAt, a.Name) > std::tie(b.CreatedAt, b.Name);
  });
  return backups;
}

// Snapshots are named by the second they are taken. A second snapshot in
// the same second gets "-2", "-3", ... before ".json": a snapshot never
// replaces an existing file, since that file may hold the only copy of an
// earlier wallet's keys.
Result<BackupInfo> Service::snapshotExistingWalletLocked() const {
  Result<std::string> data = ReadFile(walletPath_);
  if (!data) return Fail(data.error());
  if (Status s = MakeDirs(backupDir_, 0700); !s) return Fail(s.error());

  const Timestamp now = Timestamp::Now();
  const std::string stem = "wallet-" + FormatCompactStamp(now);
  std::string name = stem + ".json";
  for (int n = 2; PathExists(JoinPath({backupDir_, name})); ++n) name = fmt::format("{}-{}.json", stem, n);

  const std::string path = JoinPath({backupDir_, name});
  if (Status s = WriteFileAtomic(path, *data, 0600); !s) return Fail(s.error());
  return BackupInfo{name, path, static_cast<std::int64_t>(data->size()), now};
}

Result<FileDownload> Service::BackupFile(std::string_view name) {
  if (name.empty()) return Fail("backup name is required");
  if (name.find(PathSeparator()) != std::string_view::npos || BaseName(name) != name) {
    return Fail("invalid backup name");
  }
  std::lock_guard lock(mu_);
  Result<std::string> data = ReadFile(JoinPath({backupDir_, name}));
  if (!data) {
    if (data.error().Is(ErrNotExist)) return Fail(ErrBackupNotFound());
    return Fail(data.error());
  }
  return FileDownload{std::move(*data), std::string(name)};
}

}  // namespace vlt::service
