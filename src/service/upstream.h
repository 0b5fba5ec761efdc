// Upstream node profiles: the endpoints the user keeps in "upstreams.json"
// beside the wallet file, the record the service reports about them, the
// status line of a node probe, and the text rules for user-typed URLs and
// profile identifiers.
//
// The records are plain values. The functions here are pure and thread-safe;
// reading and writing the profile file is done by `Service` under its mutex
// (service.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_fwd.h"
#include "base/timeutil.h"

namespace vlt::service {

// One node endpoint the user can switch to.
struct UpstreamProfile {
  std::string ID;      // unique, made from the name
  std::string Name;    // display name
  std::string URL;     // normalised base URL
  std::string Source;  // "official" for the built-in profile, "custom" otherwise
  Timestamp LastUsedAt;  // zero when never selected

  Json ToJson() const;
};

// What the service reports about its profiles.
struct UpstreamSettings {
  std::string ConfigPath;  // full path of "upstreams.json"
  std::string ActiveID;    // empty when the file cannot be read
  std::string ActiveURL;   // the active profile's URL, else the URL in use
  // Sorted by Name (byte order); nullopt (JSON null) when the file cannot be
  // read.
  std::optional<std::vector<UpstreamProfile>> Profiles;

  Json ToJson() const;
};

// The result of probing a node. A probe never fails: a dead node gives
// Online false with Error set.
struct NodeStatus {
  bool Online = false;
  std::string Endpoint;  // the URL probed, as passed in
  std::string Network;   // the node's network name, else the service's
  std::uint32_t BestHeight = 0;
  std::string BestHash;
  std::int64_t MempoolSize = 0;
  std::int64_t PeerCount = 0;  // 0 when not known
  Timestamp ScannedAt;         // when the probe started
  std::string Error;           // left out of the JSON when empty

  Json ToJson() const;
};

// The content of "upstreams.json". Written with keys in this order:
// {"active_id": ..., "profiles": [...]} indented by two blanks, one final
// line feed.
struct upstreamFile {
  std::string ActiveID;
  std::optional<std::vector<UpstreamProfile>> Profiles;
};

// Parses the profile file's text. Profile URLs are normalised in memory.
[[nodiscard]] Result<upstreamFile> decodeUpstreamFile(std::string_view text);
std::string encodeUpstreamFile(const upstreamFile& file);

// The official endpoint and the legacy set come from the build settings.
std::string_view officialRPCURL();
// Whether a normalised URL is one of the endpoints older releases used.
bool isLegacyRPCURL(std::string_view normalizedURL);

// Trailing "/" removed, then blanks trimmed (so "x/ " keeps its slash);
// "http://" prefixed when there is no "://". Empty stays empty.
std::string normalizeRPCURL(std::string_view value);

// Lower-case a-z and 0-9 kept, every run of other characters turned into
// one "-", leading and trailing "-" removed: "My Node #2" gives
// "my-node-2". May be empty.
std::string profileIDFromName(std::string_view value);

// The id (or "upstream" when empty), else id-2, id-3, ...: the first that
// none of `existing` has.
std::string ensureUniqueProfileID(const std::vector<UpstreamProfile>& existing, std::string_view id);

}  // namespace vlt::service
