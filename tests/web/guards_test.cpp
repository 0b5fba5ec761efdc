/*
 * Runs tables of request headers through three checks: whether the Host is one the service may
 * answer to, whether a POST comes from another origin, and whether a browser's fetch metadata
 * marks a request from another site. The last two tests turn each row into an HttpRequest, where
 * an empty string means the header is left out rather than sent empty. Failure messages print the
 * inputs, as the rows have no names.
 */
#include "web/guards.h"

#include <gtest/gtest.h>

namespace vlt::web {
namespace {

// IP literals and localhost pass with or without a port; another name passes when it equals the
// listen host, ignoring case. An empty Host passes too. The whole name is compared:
// 127.0.0.1.nip.example starts like an address but is a DNS name, so it is refused.
TEST(GuardsTest, HostAllowedOnlyForAddressesThatCannotBeRebound) {
  struct Case {
    std::string host, listen;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:19709", "127.0.0.1", true},
      {"localhost:19709", "127.0.0.1", true},
      {"LOCALHOST", "127.0.0.1", true},
      {"[::1]:19709", "127.0.0.1", true},
      {"192.168.1.20:19709", "", true},
      {"", "127.0.0.1", true},
      {"wallet.home.arpa:19709", "wallet.home.arpa", true},
      {"Wallet.Home.Arpa", "wallet.home.arpa", true},
      {"attacker.example:19709", "127.0.0.1", false},
      {"attacker.example", "", false},
      {"localhost.attacker.example", "127.0.0.1", false},
      {"127.0.0.1.nip.example", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostAllowed(c.host, c.listen), c.allowed) << c.host << " / " << c.listen;
  }
}

// Origin decides when present, and Referer counts only without it: a foreign Origin is refused
// although the Referer is the service's own. Scheme, host and port must agree, with port 80
// implied for http, so Host localhost matches an Origin of localhost with port 80. With neither
// header the POST passes.
TEST(GuardsTest, CrossOriginPostsAreRecognised) {
  struct Case {
    std::string method, host, origin, referer;
    bool cross;
  } cases[] = {
      {"POST", "127.0.0.1:19709", "", "", false},
      {"POST", "127.0.0.1:19709", "http://127.0.0.1:19709", "", false},
      {"POST", "127.0.0.1:19709", "HTTP://127.0.0.1:19709", "", false},
      {"POST", "localhost", "http://localhost:80", "", false},
      {"POST", "127.0.0.1:19709", "", "http://127.0.0.1:19709/?notice=x", false},
      {"POST", "127.0.0.1:19709", "http://127.0.0.1:8080", "", true},
      {"POST", "127.0.0.1:19709", "https://127.0.0.1:19709", "", true},
      {"POST", "127.0.0.1:19709", "http://evil.example", "http://127.0.0.1:19709/", true},
      {"POST", "127.0.0.1:19709", "null", "", true},
      {"POST", "127.0.0.1:19709", "", "http://evil.example/page", true},
      {"POST", "127.0.0.1:19709", "", "not a url", true},
      {"POST", "", "http://127.0.0.1:19709", "", true},
      {"GET", "127.0.0.1:19709", "http://evil.example", "", false},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.method = c.method;
    if (!c.host.empty()) request.headers.emplace("Host", c.host);
    if (!c.origin.empty()) request.headers.emplace("Origin", c.origin);
    if (!c.referer.empty()) request.headers.emplace("Referer", c.referer);
    EXPECT_EQ(IsCrossOriginPost(request), c.cross)
        << c.method << " host=" << c.host << " origin=" << c.origin << " referer=" << c.referer;
  }
}

TEST(GuardsTest, CrossSiteFetchesAreRefusedExceptNavigationsToPages) {
  struct Case {
    std::string method, site, mode;
    // Whether the requested path is a page, which the caller has to say; a cross-site navigation
    // passes only as a GET to a page.
    bool to_page;
    bool refused;
  } cases[] = {
      // An image, script or fetch from another site's page.
      {"GET", "cross-site", "no-cors", false, true},
      {"GET", "cross-site", "no-cors", true, true},
      {"GET", "cross-site", "cors", true, true},
      {"GET", " Cross-Site ", "no-cors", false, true},
      // A link followed from another site opens a page, but nothing else.
      {"GET", "cross-site", "navigate", true, false},
      {"GET", "cross-site", "NAVIGATE", true, false},
      {"GET", "cross-site", "navigate", false, true},
      {"POST", "cross-site", "navigate", true, true},
      // The service's own pages, the user typing the address, other clients.
      {"GET", "same-origin", "no-cors", false, false},
      {"POST", "same-origin", "navigate", true, false},
      {"GET", "none", "navigate", false, false},
      {"GET", "same-site", "no-cors", false, false},
      {"GET", "", "", false, false},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.method = c.method;
    if (!c.site.empty()) request.headers.emplace("Sec-Fetch-Site", c.site);
    if (!c.mode.empty()) request.headers.emplace("Sec-Fetch-Mode", c.mode);
    EXPECT_EQ(IsCrossSiteFetch(request, c.to_page), c.refused)
        << c.method << " site=" << c.site << " mode=" << c.mode << " page=" << c.to_page;
  }
}

}  // namespace
}  // namespace vlt::web
