/*
 * Looks up embedded files by path and picks a content type from a file name. Both functions work
 * on constant data and return views, so nothing is copied.
 */
#include "web/assets.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vlt::web {

std::optional<std::string_view> FindEmbeddedFile(std::string_view path) {
  auto files = EmbeddedFiles();
  // The binary search relies on EmbeddedFiles being sorted by path in the same byte order as this
  // comparison.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // lower_bound gives the first path not less than the one sought, which may be a different file
  // or the end.
  if (it == files.end() || it->path != path) return std::nullopt;
  return it->data;
}

std::string_view ContentTypeForFile(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".css", "text/css; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/x-icon"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string_view ext = path.substr(dot);
  for (const auto& [known, type] : kTypes) {
    if (ext.size() == known.size() &&
        std::equal(ext.begin(), ext.end(), known.begin(), [](char a, char b) {
          // Only the path's side is lower-cased, so "A.CSS" matches ".css" and new table entries
          // have to be in lower case.
          return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
        })) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace vlt::web
