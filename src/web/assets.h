// The files compiled into the program: the page templates (templates/) and
// the static folder served under /static/ (style sheet and branding icons).
// The generated source embedded_assets.cpp holds the bytes; this header is
// how the rest of the module finds them. Immutable and thread-safe.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vlt::web {

struct EmbeddedFile {
  std::string_view path;  // relative to src/web, "static/style.css"
  std::string_view data;
};

// Every embedded file, sorted by path.
std::span<const EmbeddedFile> EmbeddedFiles();

// The bytes of the file at `path`, or nullopt when there is none.
std::optional<std::string_view> FindEmbeddedFile(std::string_view path);

// Content type chosen by the file name's extension, as a file server does;
// "application/octet-stream" for extensions it does not know.
std::string_view ContentTypeForFile(std::string_view path);

}  // namespace vlt::web
