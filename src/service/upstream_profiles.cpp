// The service's upstream profiles: "upstreams.json", the start-up choice of
// the node, adding and selecting profiles, and the node probe.

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"
#include "chain/node_client.h"
#include "service/service.h"

namespace vlt::service {

namespace {

constexpr std::string_view kDefaultProfileID = "local-node";

// A user-typed or stored URL, with the endpoints of older releases replaced
// by the official one.
std::string upgradeLegacy(std::string url) {
  if (isLegacyRPCURL(url)) return std::string(officialRPCURL());
  return url;
}

// A profile file that cannot be parsed may still hold profiles the user
// typed by hand, so its bytes are kept beside it as
// "upstreams.json.broken-<UTC time>" before the default profile replaces
// it. A name already taken gets "-2", "-3", ...: an earlier copy is never
// overwritten. Returns the copy's path.
Result<std::string> keepBrokenCopy(const std::string& path, std::string_view text) {
  const std::string stem = path + ".broken-" + FormatCompactStamp(Timestamp::Now());
  std::string copy = stem;
  for (int n = 2; PathExists(copy); ++n) copy = fmt::format("{}-{}", stem, n);
  if (Status s = WriteFileAtomic(copy, text, 0600); !s) return Fail(s.error());
  return copy;
}

}  // namespace

Result<upstreamFile> Service::loadUpstreamFileLocked() const {
  Result<std::string> text = ReadFile(endpointsPath_);
  if (!text) {
    if (text.error().Is(ErrNotExist)) return Fail(ErrNotExist());
    return Fail(text.error());
  }
  return decodeUpstreamFile(*text);
}

Status Service::saveUpstreamFileLocked(const upstreamFile& file) const {
  return WriteFileAtomic(endpointsPath_, encodeUpstreamFile(file), 0600);
}

Result<FileLock> Service::lockUpstreamFileLocked() const {
  if (Status s = MakeDirs(DirName(endpointsPath_), 0700); !s) return Fail(s.error());
  return LockForRewrite(endpointsPath_, "the node profiles", wallet::kWalletLockWait);
}

void Service::bootstrapUpstreams() {
  std::lock_guard lock(mu_);
  // Without the file's lock the service still starts, on what it can read,
  // but writes nothing. A folder that cannot be written is no news: no
  // write could have succeeded there either.
  Result<FileLock> fileLock = lockUpstreamFileLocked();
  if (!fileLock && fileLock.error().Is(ErrLockBusy)) {
    fmt::print(stderr, "warning: {}; {} is left as it is\n", fileLock.error().message(), endpointsPath_);
  }
  Result<std::string> text = ReadFile(endpointsPath_);
  Result<upstreamFile> loaded = text ? decodeUpstreamFile(*text) : Result<upstreamFile>(Fail(text.error()));
  // A broken file is replaced only once a copy of it is safe.
  bool writeDefault = fileLock.has_value();
  if (text && !loaded && fileLock) {
    Result<std::string> copy = keepBrokenCopy(endpointsPath_, *text);
    if (copy) {
      fmt::print(stderr, "warning: cannot parse {}: {}; kept a copy as {} before writing the default profile\n",
                 endpointsPath_, loaded.error().message(), *copy);
    } else {
      writeDefault = false;
      fmt::print(stderr,
                 "warning: cannot parse {}: {}; no copy could be kept ({}), so it is left as it is "
                 "and the default node is used\n",
                 endpointsPath_, loaded.error().message(), copy.error().message());
    }
  }
  std::vector<UpstreamProfile> kept;
  if (loaded && loaded->Profiles && !loaded->Profiles->empty()) {
    bool changed = false;
    for (UpstreamProfile& p : *loaded->Profiles) {
      std::string upgraded = upgradeLegacy(p.URL);
      if (upgraded != p.URL) {
        p.URL = std::move(upgraded);
        changed = true;
      }
    }
    for (const UpstreamProfile& p : *loaded->Profiles) {
      if (p.ID == loaded->ActiveID && !p.URL.empty()) {
        rpcURL_ = normalizeRPCURL(p.URL);
        if (changed && fileLock) (void)saveUpstreamFileLocked(*loaded);
        return;
      }
    }
    if (changed && fileLock) (void)saveUpstreamFileLocked(*loaded);
    // The user's other profiles stay selectable behind the default one.
    for (const UpstreamProfile& p : *loaded->Profiles) {
      if (p.ID != kDefaultProfileID) kept.push_back(p);
    }
  }

  std::string url = normalizeRPCURL(rpcURL_);
  if (url.empty() || isLegacyRPCURL(url)) url = std::string(officialRPCURL());
  upstreamFile file;
  file.ActiveID = std::string(kDefaultProfileID);
  file.Profiles.emplace();
  file.Profiles->push_back(UpstreamProfile{std::string(kDefaultProfileID), "Official RPC", url, "official", {}});
  file.Profiles->insert(file.Profiles->end(), kept.begin(), kept.end());
  rpcURL_ = url;
  // The service starts whether or not the file could be written.
  if (writeDefault) (void)saveUpstreamFileLocked(file);
}

UpstreamSettings Service::settingsFromFileLocked(const upstreamFile& file) const {
  UpstreamSettings settings;
  settings.ConfigPath = endpointsPath_;
  settings.ActiveID = file.ActiveID;
  settings.ActiveURL = rpcURL_;
  if (file.Profiles) {
    for (const UpstreamProfile& p : *file.Profiles) {
      if (p.ID == file.ActiveID) {
        settings.ActiveURL = p.URL;
        break;
      }
    }
    std::vector<UpstreamProfile> sorted = *file.Profiles;
    std::ranges::stable_sort(sorted, {}, &UpstreamProfile::Name);
    settings.Profiles = std::move(sorted);
  }
  return settings;
}

UpstreamSettings Service::upstreamSettingsLocked() const {
  Result<upstreamFile> file = loadUpstreamFileLocked();
  if (!file) return UpstreamSettings{endpointsPath_, "", rpcURL_, std::nullopt};
  return settingsFromFileLocked(*file);
}

Result<UpstreamSettings> Service::AddUpstream(std::string_view name, std::string_view url, bool makeActive) {
  const std::string normalized = upgradeLegacy(normalizeRPCURL(url));
  if (normalized.empty()) return Fail("upstream URL is required");
  const std::string_view trimmedName = TrimSpace(name);

  std::lock_guard lock(mu_);
  Result<FileLock> fileLock = lockUpstreamFileLocked();
  if (!fileLock) return Fail(fileLock.error());
  Result<upstreamFile> file = loadUpstreamFileLocked();
  if (!file) return Fail(file.error());
  if (!file->Profiles) file->Profiles.emplace();

  const std::string displayName = trimmedName.empty() ? normalized : std::string(trimmedName);
  std::string id = profileIDFromName(displayName);
  if (id.empty()) id = profileIDFromName(normalized);
  id = ensureUniqueProfileID(*file->Profiles, id);
  file->Profiles->push_back(UpstreamProfile{id, displayName, normalized, "custom", {}});
  const bool activate = makeActive || file->ActiveID.empty();
  if (activate) file->ActiveID = id;
  // The node is switched only once the file says so: a failed save leaves
  // both the file and the node in use as they were.
  if (Status s = saveUpstreamFileLocked(*file); !s) return Fail(s.error());
  if (activate) rpcURL_ = normalized;
  return settingsFromFileLocked(*file);
}

Result<UpstreamSettings> Service::SelectUpstream(std::string_view id) {
  std::lock_guard lock(mu_);
  Result<FileLock> fileLock = lockUpstreamFileLocked();
  if (!fileLock) return Fail(fileLock.error());
  Result<upstreamFile> file = loadUpstreamFileLocked();
  if (!file) return Fail(file.error());
  const std::string_view wanted = TrimSpace(id);
  UpstreamProfile* found = nullptr;
  if (file->Profiles) {
    auto it = std::ranges::find(*file->Profiles, wanted, &UpstreamProfile::ID);
    if (it != file->Profiles->end()) found = &*it;
  }
  if (found == nullptr) return Fail(fmt::format("upstream profile {} not found", Quote(wanted)));
  found->LastUsedAt = Timestamp::Now();
  file->ActiveID = std::string(wanted);
  // As in AddUpstream: save first, switch after.
  if (Status s = saveUpstreamFileLocked(*file); !s) return Fail(s.error());
  rpcURL_ = found->URL;
  return settingsFromFileLocked(*file);
}

NodeStatus Service::probeNode(const std::string& url, std::stop_token cancel) const {
  NodeStatus status;
  status.Endpoint = url;
  status.Network = params_.Name;
  status.ScannedAt = Timestamp::Now();
  const std::string base = normalizeRPCURL(url);
  if (base.empty()) {
    status.Error = "upstream RPC URL is empty";
    return status;
  }

  const std::unique_ptr<chain::NodeClient> node = node_->Connect(base, std::move(cancel));
  if (Result<chain::upstreamNetworkInfo> info = node->NetworkInfo()) {
    status.Online = true;
    status.Network = info->Network;
    status.BestHeight = info->BestHeight;
    status.BestHash = info->BestHash;
    status.MempoolSize = info->MempoolSize;
    status.PeerCount = info->PeerCount;
    return status;
  }
  // Nodes without "/getnetworkinfo" still answer the chain endpoints; only
  // this fallback's error is worth showing.
  Result<chain::chainTip> tip = node->BestBlock();
  if (!tip) {
    status.Error = tip.error().message();
    return status;
  }
  status.Online = true;
  status.BestHeight = tip->Height;
  status.BestHash = tip->Hash;
  if (Result<chain::rpcMempool> mempool = node->Mempool()) status.MempoolSize = mempool->Size;
  return status;
}

}  // namespace vlt::service
