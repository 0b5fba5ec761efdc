/*
 * Converts node profiles, settings and status to JSON, and reads and writes the stored profile
 * file. Decoding goes from text to a JSON value, then field by field through a reader, and stops
 * at the first error. The helpers at the end give URLs one comparable form and turn profile names
 * into unique ids: profileIDFromName makes the id, ensureUniqueProfileID settles clashes.
 */
#include "service/upstream.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"
#include "build_settings.h"

namespace vlt::service {

namespace {

Result<Timestamp> readTime(const ObjectReader& reader, std::string_view key) {
  std::string text;
  if (Status s = reader.Read(key, text); !s) return Fail(s.error());
  // Empty text means the zero time, not a parse error, so a profile without a recorded use still
  // loads.
  if (text.empty()) return Timestamp{};
  Result<Timestamp> t = ParseRFC3339(text);
  if (!t) return Fail(Error::Wrap(fmt::format("parsing time field {}", reader.FieldName(key)), t.error()));
  return *t;
}

Result<UpstreamProfile> decodeProfile(const Json& value, std::string_view field) {
  Result<ObjectReader> reader = ObjectReader::Open(value, field);
  if (!reader) return Fail(reader.error());
  UpstreamProfile p;
  for (auto [key, out] : {std::pair{"id", &p.ID}, std::pair{"name", &p.Name}, std::pair{"url", &p.URL},
                          std::pair{"source", &p.Source}}) {
    if (Status s = reader->Read(key, *out); !s) return Fail(s.error());
  }
  Result<Timestamp> lastUsed = readTime(*reader, "last_used_at");
  if (!lastUsed) return Fail(lastUsed.error());
  p.LastUsedAt = *lastUsed;
  return p;
}

}  // namespace

// Serves both the API answer and the stored file. A field added here must also be read in
// decodeProfile, or it is lost when the file is next loaded and saved.
Json UpstreamProfile::ToJson() const {
  Json out = Json::object();
  out["id"] = ID;
  out["name"] = Name;
  out["url"] = URL;
  out["source"] = Source;
  out["last_used_at"] = FormatRFC3339Nano(LastUsedAt);
  return out;
}

Json UpstreamSettings::ToJson() const {
  Json out = Json::object();
  out["config_path"] = ConfigPath;
  out["active_id"] = ActiveID;
  out["active_url"] = ActiveURL;
  out["profiles"] = ListOrNull(Profiles, [](const UpstreamProfile& p) { return p.ToJson(); });
  return out;
}

Json NodeStatus::ToJson() const {
  Json out = Json::object();
  out["online"] = Online;
  out["endpoint"] = Endpoint;
  out["network"] = Network;
  out["best_height"] = BestHeight;
  out["best_hash"] = BestHash;
  out["mempool_size"] = MempoolSize;
  out["peer_count"] = PeerCount;
  out["scanned_at"] = FormatRFC3339Nano(ScannedAt);
  // The one key that may be absent: it is written only when there is an error text.
  if (!Error.empty()) out["error"] = Error;
  return out;
}

// Neither the uniqueness of ids nor whether active_id names a listed profile is checked here.
Result<upstreamFile> decodeUpstreamFile(std::string_view text) {
  Result<Json> value = ParseJson(text);
  if (!value) return Fail(value.error());
  Result<ObjectReader> reader = ObjectReader::Open(*value, "upstreamFile");
  if (!reader) return Fail(reader.error());
  upstreamFile file;
  if (Status s = reader->Read("active_id", file.ActiveID); !s) return Fail(s.error());
  if (Status s = reader->ReadList("profiles", file.Profiles, decodeProfile); !s) return Fail(s.error());
  if (file.Profiles) {
    for (UpstreamProfile& p : *file.Profiles) p.URL = normalizeRPCURL(p.URL);
  }
  return file;
}

std::string encodeUpstreamFile(const upstreamFile& file) {
  Json out = Json::object();
  out["active_id"] = file.ActiveID;
  out["profiles"] = ListOrNull(file.Profiles, [](const UpstreamProfile& p) { return p.ToJson(); });
  return EncodeJsonIndented(out);
}

std::string_view officialRPCURL() { return build::kOfficialRPCURL; }

// The argument must already be normalised; only the built-in list is normalised here, and the
// match is exact.
bool isLegacyRPCURL(std::string_view normalizedURL) {
  return std::ranges::any_of(build::kLegacyRPCURLs, [&](std::string_view legacy) {
    return normalizeRPCURL(legacy) == normalizedURL;
  });
}

std::string normalizeRPCURL(std::string_view value) {
  const std::string trimmed = TrimBaseURL(value);
  // The view points into the local string above, so each return makes its own copy.
  value = TrimSpace(trimmed);
  if (value.empty()) return {};
  if (value.find("://") == std::string_view::npos) return "http://" + std::string(value);
  return std::string(value);
}

// Each run of other characters becomes one dash: "My Node #2" gives "my-node-2". A name without
// ASCII letters or digits gives an empty id.
std::string profileIDFromName(std::string_view value) {
  const std::string lowered = AsciiLower(TrimSpace(value));
  std::string out;
  bool inRun = false;
  for (char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      // Bytes of a multi-byte character all fall in here, so the whole
      // letter joins the run.
      out += '-';
      inRun = true;
    }
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  // For "-home-", first is 1 and the last kept position 4, so the length is 4 - 1 + 1 = 4: "home".
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

std::string ensureUniqueProfileID(const std::vector<UpstreamProfile>& existing, std::string_view id) {
  const std::string base = id.empty() ? std::string("upstream") : std::string(id);
  auto taken = [&](const std::string& candidate) {
    return std::ranges::any_of(existing, [&](const UpstreamProfile& p) { return p.ID == candidate; });
  };
  if (!taken(base)) return base;
  // With "home" and "home-2" taken, "home" becomes "home-3". The list is finite, so a free number
  // turns up.
  for (int n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", base, n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace vlt::service
