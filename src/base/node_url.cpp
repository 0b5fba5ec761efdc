#include "base/node_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <fmt/format.h>

#include "base/text.h"

namespace vlt {
namespace {

// The host of a URL without its scheme: the authority ends at the first
// "/", "?" or "#"; user information ends at the last "@"; a bracketed
// IPv6 literal keeps its colons, and anything after a zone "%" is dropped.
std::string HostOf(std::string_view rest) {
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    host = authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    host = host.substr(0, host.find('%'));
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  return AsciiLower(host);
}

bool IsLoopbackHost(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);  // the fully qualified form
  if (host == "localhost") return true;
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  }
  return false;
}

}  // namespace

bool IsPlainHTTPToOtherHost(std::string_view url) {
  url = TrimSpace(url);
  std::string_view rest = url;
  if (std::size_t sep = url.find("://"); sep != std::string_view::npos) {
    if (AsciiLower(url.substr(0, sep)) != "http") return false;
    rest = url.substr(sep + 3);
  }
  return !IsLoopbackHost(HostOf(rest));
}

std::string PlainHTTPNodeWarning(std::string_view url) {
  return fmt::format(
      "the node {} is reached over plain HTTP on another machine. The wallet trusts the node for the "
      "amounts of its coins, which signatures do not cover: that node, or anyone on the way to it, can "
      "make a payment spend nearly everything as fee. Use an https:// URL or a node on this machine.",
      url);
}

}  // namespace vlt
