// The few ways a response of the local web service is written: JSON bodies,
// plain-text errors, redirects. Every handler builds its answer with these,
// so headers and body forms stay the same everywhere. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "web/http.h"

namespace vlt::web {

// Content type "application/json", the value compact with <, > and &
// escaped, one final line feed.
HttpResponse writeJSON(int status, const Json& value);
// The API error shape: {"error": message}.
HttpResponse writeJSONError(int status, std::string_view message);

// "text/plain; charset=utf-8", X-Content-Type-Options nosniff, the message
// and a line feed.
HttpResponse PlainTextError(int status, std::string_view message);
// 404 "404 page not found".
HttpResponse NotFound();
// 405 "method not allowed".
HttpResponse MethodNotAllowed();

// A redirect to `location`. Requests that fetch a page (GET, HEAD) also get
// a short HTML body with the link, as browsers without redirects need it.
HttpResponse Redirect(const HttpRequest& request, int status, std::string_view location);

// A page or file body with its content type.
HttpResponse Content(int status, std::string_view content_type, std::string body);

}  // namespace vlt::web
