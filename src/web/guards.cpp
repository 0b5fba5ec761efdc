/*
 * Decides from a request's headers whether a browser may be acting for another site. HostAllowed
 * checks the name the request was sent to, IsCrossOriginPost compares the claimed sender with that
 * name, and IsCrossSiteFetch reads the browser's own Sec-Fetch marks. The three are independent
 * and keep no state.
 */
#include "web/guards.h"

#include <arpa/inet.h>

#include <optional>
#include <string>

#include "base/text.h"

namespace vlt::web {
namespace {

// Sixteen bytes hold an IPv6 address, the larger of the two results. inet_pton does no name lookup
// and takes only full dotted IPv4, so "127.1" is not a literal.
bool IsIPLiteral(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The host part of a Host header: without port, without IPv6 brackets,
// lower case.
std::string HostOnly(std::string_view host_port) {
  std::string_view host = host_port;
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    // "[::1]:8080" has its bracket at 4, which gives the three characters "::1".
    host = close == std::string_view::npos ? host.substr(1) : host.substr(1, close - 1);
  } else if (auto colon = host.rfind(':');
             colon != std::string_view::npos && host.find(':') == colon) {
    host = host.substr(0, colon);
  }
  return AsciiLower(host);
}

struct Origin {
  std::string scheme;
  std::string host;  // lower case, brackets kept for IPv6
  std::string port;  // the scheme's default when none was written
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> ParseOrigin(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Origin origin{AsciiLower(url.substr(0, sep)), {}, {}};
  std::string_view authority = url.substr(sep + 3);
  // With no path, query or fragment the search returns npos and the whole rest is kept.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos || authority.empty()) return std::nullopt;
  std::string_view port;
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
    authority = authority.substr(0, close + 1);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  origin.host = AsciiLower(authority);
  if (port.empty()) {
    if (origin.scheme == "http") port = "80";
    if (origin.scheme == "https") port = "443";
  }
  origin.port = std::string(port);
  return origin;
}

// A Sec-Fetch-* value, trimmed and lower-cased.
std::string FetchMetadata(const HttpRequest& request, std::string_view name) {
  return AsciiLower(TrimSpace(request.Header(name)));
}

}  // namespace

bool HostAllowed(std::string_view host_header, std::string_view listen_host) {
  host_header = TrimSpace(host_header);
  if (host_header.empty()) return true;
  std::string host = HostOnly(host_header);
  if (host == "localhost" || IsIPLiteral(host)) return true;
  return !listen_host.empty() && host == AsciiLower(listen_host);
}

bool IsCrossOriginPost(const HttpRequest& request) {
  if (request.method != "POST") return false;
  // Origin takes precedence; Referer counts only when Origin is empty.
  std::string claimed = request.Header("Origin");
  if (claimed.empty()) claimed = request.Header("Referer");
  if (claimed.empty()) return false;
  std::string host = std::string(TrimSpace(request.Header("Host")));
  if (host.empty()) return true;
  std::optional<Origin> from = ParseOrigin(TrimSpace(claimed));
  // The service's own origin is built as http, so an https sender never equals it.
  std::optional<Origin> self = ParseOrigin("http://" + host);
  // A sender that does not parse, such as the Origin "null", counts as foreign.
  return !from || !self || *from != *self;
}

bool IsCrossSiteFetch(const HttpRequest& request, bool to_page) {
  if (FetchMetadata(request, "Sec-Fetch-Site") != "cross-site") return false;
  const bool navigation =
      request.method == "GET" && FetchMetadata(request, "Sec-Fetch-Mode") == "navigate";
  return !(navigation && to_page);
}

}  // namespace vlt::web
