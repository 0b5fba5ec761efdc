// The upstream profile file ("upstreams.json") on arbitrary bytes: a record
// or an error, never a crash, an overread or undefined behaviour. A file that
// decodes is written back by `encodeUpstreamFile` as text that decodes to the
// same profiles (URLs normalised once more, as every load does), and the
// identifier helpers give identifiers made only of a-z, 0-9 and "-".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/upstream.h"

namespace {

bool IsProfileID(std::string_view id) {
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return id.empty() || (id.front() != '-' && id.back() != '-');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt::service;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = decodeUpstreamFile(text);
  if (!file) return 0;

  auto again = decodeUpstreamFile(encodeUpstreamFile(*file));
  if (!again || again->ActiveID != file->ActiveID) std::abort();
  if (again->Profiles.has_value() != file->Profiles.has_value()) std::abort();
  if (!file->Profiles) return 0;
  if (again->Profiles->size() != file->Profiles->size()) std::abort();
  for (std::size_t i = 0; i < file->Profiles->size(); ++i) {
    const UpstreamProfile& a = (*file->Profiles)[i];
    const UpstreamProfile& b = (*again->Profiles)[i];
    if (a.ID != b.ID || a.Name != b.Name || a.Source != b.Source || a.LastUsedAt != b.LastUsedAt) {
      std::abort();
    }
    if (b.URL != normalizeRPCURL(a.URL)) std::abort();
    if (!IsProfileID(profileIDFromName(a.Name))) std::abort();
  }
  const std::string unique = ensureUniqueProfileID(*file->Profiles, profileIDFromName(file->ActiveID));
  for (const UpstreamProfile& p : *file->Profiles) {
    if (p.ID == unique) std::abort();
  }
  return 0;
}
