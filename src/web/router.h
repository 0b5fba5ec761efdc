// The request router of the local web service: one table of routes, each a
// method, a path that is matched exactly or as a prefix, and a named
// handler. Dispatch applies the usual path rules before any handler runs:
// an unclean path is redirected to its clean form, a prefix route's bare
// name to the form with the slash, an unknown path gets 404 and a wrong
// method 405. Immutable after construction; Dispatch is thread-safe when the
// handlers are.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http.h"

namespace vlt::web {

enum class PathMatch {
  kExact,   // only this path
  kPrefix,  // this path (ending in "/") and every path below it
};

// `rest` is the part of the path after a prefix route's path ("" for exact
// routes).
using RouteHandler = std::function<HttpResponse(const HttpRequest&, std::string_view rest)>;

struct Route {
  std::string method;  // "GET", "POST", or "" for any method
  std::string path;
  PathMatch match = PathMatch::kExact;
  RouteHandler handler;
};

class Router {
 public:
  explicit Router(std::vector<Route> routes);

  HttpResponse Dispatch(const HttpRequest& request) const;

 private:
  // The exact route for `path`, else the longest prefix route covering it.
  const Route* Find(std::string_view path) const;

  std::vector<Route> routes_;
};

}  // namespace vlt::web
