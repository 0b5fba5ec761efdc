/*
 * Builds complete responses in memory and sends nothing itself. The JSON and plain-text helpers go
 * through Content, and the fixed 404 and 405 replies go through the plain-text one. Redirect fills
 * its response directly, because it sets a body and content type only for some methods.
 */
#include "web/responses.h"

#include <fmt/format.h>

#include "base/json.h"

namespace vlt::web {
namespace {

// Quotes are escaped too, because Redirect puts the result inside a double-quoted href. Existing
// entities are not recognised, so their ampersand is escaped again.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string_view StatusText(int status) {
  switch (status) {
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    default:
      return "Redirect";
  }
}

}  // namespace

HttpResponse Content(int status, std::string_view content_type, std::string body) {
  HttpResponse response;
  response.status = status;
  response.SetHeader("Content-Type", std::string(content_type));
  response.body = std::move(body);
  return response;
}

HttpResponse writeJSON(int status, const Json& value) {
  return Content(status, "application/json", EncodeJsonCompact(value));
}

HttpResponse writeJSONError(int status, std::string_view message) {
  Json body = Json::object();
  body["error"] = std::string(message);
  return writeJSON(status, body);
}

HttpResponse PlainTextError(int status, std::string_view message) {
  HttpResponse response = Content(status, "text/plain; charset=utf-8", std::string(message) + "\n");
  // Stops browsers from guessing that a message containing markup is HTML.
  response.SetHeader("X-Content-Type-Options", "nosniff");
  return response;
}

HttpResponse NotFound() { return PlainTextError(404, "404 page not found"); }

HttpResponse MethodNotAllowed() { return PlainTextError(405, "method not allowed"); }

HttpResponse Redirect(const HttpRequest& request, int status, std::string_view location) {
  HttpResponse response;
  response.status = status;
  // The header takes the location as it is, since HTML escaping belongs only to the body. Callers
  // do any percent-encoding first, as Router does with PathEscape.
  response.SetHeader("Location", std::string(location));
  if (request.method == "GET" || request.method == "HEAD") {
    response.SetHeader("Content-Type", "text/html; charset=utf-8");
    response.body =
        fmt::format("<a href=\"{}\">{}</a>.\n\n", HtmlEscape(location), StatusText(status));
  }
  return response;
}

}  // namespace vlt::web
