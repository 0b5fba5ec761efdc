/*
 * Picks one handler per request from a table that stays fixed after construction. Dispatch first
 * redirects unclean paths, so lookup sees only the clean form, then tries the missing-slash
 * redirect, and checks the method last.
 */
#include "web/router.h"

#include "web/responses.h"
#include "web/urls.h"

namespace vlt::web {
namespace {

std::string WithQuery(std::string location, const HttpRequest& request) {
  if (!request.raw_query.empty()) location += "?" + request.raw_query;
  return location;
}

}  // namespace

Router::Router(std::vector<Route> routes) : routes_(std::move(routes)) {}

// An exact match returns at once and so beats any prefix, whatever the table order. Between equal
// prefixes the earlier row wins. The pointer refers into routes_; null means no route covers the
// path.
const Route* Router::Find(std::string_view path) const {
  const Route* best = nullptr;
  for (const Route& route : routes_) {
    if (route.match == PathMatch::kExact) {
      if (route.path == path) return &route;
    } else if (path.starts_with(route.path) &&
               (best == nullptr || route.path.size() > best->path.size())) {
      best = &route;
    }
  }
  return best;
}

HttpResponse Router::Dispatch(const HttpRequest& request) const {
  // A CONNECT target is a host and port, not a path to clean.
  if (request.method != "CONNECT") {
    std::string clean = CleanURLPath(request.path);
    if (clean != request.path) {
      return Redirect(request, 301, WithQuery(PathEscape(clean), request));
    }
  }
  const Route* route = Find(request.path);
  if (route == nullptr || route->match == PathMatch::kPrefix) {
    // "/tx" names the "/tx/" tree; send the browser there.
    std::string with_slash = request.path + "/";
    for (const Route& candidate : routes_) {
      if (candidate.match == PathMatch::kPrefix && candidate.path == with_slash &&
          (route == nullptr || route->path.size() < with_slash.size())) {
        return Redirect(request, 301, WithQuery(PathEscape(with_slash), request));
      }
    }
  }
  if (route == nullptr) return NotFound();
  if (!route->method.empty() && route->method != request.method) {
    HttpResponse response = MethodNotAllowed();
    response.SetHeader("Allow", route->method);
    return response;
  }
  // For "/tx/abc" under "/tx/" this is "abc". It views request.path, so a handler must copy what
  // it keeps.
  std::string_view rest;
  if (route->match == PathMatch::kPrefix)
    rest = std::string_view(request.path).substr(route->path.size());
  return route->handler(request, rest);
}

}  // namespace vlt::web
