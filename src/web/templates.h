// The page templates of the browser interface: "home" and "tx", and the
// fragments they include ("head", "topbar", "banner", "footer"). They are
// mustache files embedded in the program (templates/*.mustache), read and
// checked once at start-up so that a broken template stops the service
// from starting instead of rendering half a page. Rendering escapes every
// value for HTML; templates may not use unescaped tags.
//
// Immutable after Load; Render is thread-safe.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "web/view.h"

namespace vlt::web {

class Templates {
 public:
  // Reads every embedded "templates/*.mustache" file and checks that its
  // sections are balanced, its partials exist and it has no unescaped or
  // delimiter-changing tags.
  [[nodiscard]] static Result<Templates> Load();
  // Same, from the given sources (name without extension -> text).
  [[nodiscard]] static Result<Templates> FromSources(std::map<std::string, std::string> sources);

  bool Has(std::string_view name) const { return sources_.contains(std::string(name)); }

  // The page `name` for the view. The name must be one that Has() knows.
  std::string Render(std::string_view name, const ViewData& view) const;

 private:
  std::map<std::string, std::string> sources_;
};

}  // namespace vlt::web
