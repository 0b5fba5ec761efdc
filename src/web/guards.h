// Request checks that keep other web sites from using the local service
// through the user's own browser: the service listens on the loopback
// interface, but any page the browser shows may try to reach it.
//
// - DNS rebinding: a foreign name made to resolve to 127.0.0.1 arrives with
//   that name in its Host header; only IP literals, "localhost" and the host
//   of the listen address are answered.
// - Cross-site form and API posts: a POST whose Origin (or, without one,
//   Referer) names another origin than the one the request was sent to is
//   refused. Requests with neither header (command-line tools, the desktop
//   client) pass.
// - Cross-site loads: a request a browser marks "Sec-Fetch-Site: cross-site"
//   (an image, script or fetch that another site's page makes) is refused,
//   so such a page cannot tell from a 200 or a 404 whether the visitor's
//   wallet holds an address or runs at all. Only a top-level navigation to
//   a page passes, as a link from elsewhere makes one.
// Pure functions; thread-safe.
#pragma once

#include <string_view>

#include "web/http.h"

namespace vlt::web {

// True when the Host header value (with or without port) may be answered by
// a service listening on `listen_host`. An absent Host header passes.
bool HostAllowed(std::string_view host_header, std::string_view listen_host);

// True when the request is a POST that another origin sent.
bool IsCrossOriginPost(const HttpRequest& request);

// True when a browser says another site made the request, unless it is a
// GET navigation ("Sec-Fetch-Mode: navigate") and `to_page` says the path
// is a page. Requests without the header (other clients, older browsers)
// pass; the cross-origin and host checks still apply to them.
bool IsCrossSiteFetch(const HttpRequest& request, bool to_page);

}  // namespace vlt::web
