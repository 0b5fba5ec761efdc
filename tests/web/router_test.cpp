/*
 * Checks how Router picks a handler, refuses a request or redirects it, by calling Dispatch
 * directly with hand-built requests and no server. The tests share one route table, whose handlers
 * echo the route's name and the unmatched rest of the path. Each test runs a list of cases through
 * one router, and SCOPED_TRACE names the failing method and path.
 */
#include "web/router.h"

#include <gtest/gtest.h>

namespace vlt::web {
namespace {

// Each handler answers with its own name and the rest of the path, so a
// test sees which route took the request.
RouteHandler Echo(std::string name) {
  // The name is captured by value because the handler outlives this call. A request for /tx/abc
  // yields "tx|abc"; an exact route leaves nothing after the bar.
  return [name](const HttpRequest&, std::string_view rest) {
    HttpResponse response;
    response.body = name + "|" + std::string(rest);
    return response;
  };
}

// An empty method accepts any method, which the GET and POST cases for "/" rely on. The table
// mixes exact and prefix routes, with and without a method, so the expectations below depend on
// these entries; changing one means revisiting the cases.
Router TestRouter() {
  return Router({
      {"", "/", PathMatch::kExact, Echo("home")},
      {"", "/static/", PathMatch::kPrefix, Echo("static")},
      {"GET", "/tx/", PathMatch::kPrefix, Echo("tx")},
      {"GET", "/api/tx/", PathMatch::kPrefix, Echo("apiTx")},
      {"GET", "/api/overview", PathMatch::kExact, Echo("overview")},
      {"POST", "/api/send", PathMatch::kExact, Echo("send")},
  });
}

HttpRequest Request(std::string method, std::string path, std::string query = "") {
  HttpRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.raw_query = std::move(query);
  return request;
}

// The rest excludes the matched prefix, so /static/branding/a.png gives "branding/a.png" and /tx/
// itself gives an empty rest. A space in the path reaches the handler unchanged. Echo sets no
// status, so the 200 is the response's default.
TEST(RouterTest, SendsEachPathToItsRoute) {
  struct Case {
    std::string method, path, body;
  } cases[] = {
      {"GET", "/", "home|"},
      {"POST", "/", "home|"},
      {"GET", "/api/overview", "overview|"},
      {"POST", "/api/send", "send|"},
      {"GET", "/static/style.css", "static|style.css"},
      {"GET", "/static/branding/a.png", "static|branding/a.png"},
      {"GET", "/tx/abc", "tx|abc"},
      {"GET", "/tx/", "tx|"},
      {"GET", "/tx/a b", "tx|a b"},
      // The longest prefix wins.
      {"GET", "/api/tx/ff00", "apiTx|ff00"},
  };
  Router router = TestRouter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    HttpResponse response = router.Dispatch(Request(c.method, c.path));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
  }
}

// A path no route matches gives 404, while a path that matches under another method gives 405 and
// names the accepted method in Allow. The trailing slash in /api/overview/ makes it a different
// path from the exact route, hence 404 rather than 405. The 404 cases expect an empty Allow.
TEST(RouterTest, AnswersUnknownPathsAndWrongMethodsInPlainText) {
  struct Case {
    std::string method, path;
    int status;
    std::string body, allow;
  } cases[] = {
      {"GET", "/nothing-here", 404, "404 page not found\n", ""},
      {"POST", "/api/overview/", 404, "404 page not found\n", ""},
      {"GET", "/api/send", 405, "method not allowed\n", "POST"},
      {"POST", "/tx/abc", 405, "method not allowed\n", "GET"},
      {"DELETE", "/api/overview", 405, "method not allowed\n", "GET"},
  };
  Router router = TestRouter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    HttpResponse response = router.Dispatch(Request(c.method, c.path));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response.Header("Allow"), c.allow);
  }
}

// Two kinds of redirect are covered: paths with doubled slashes or dot segments go to their
// cleaned form, and a prefix route requested without its final slash gains it. Climbing above the
// root stops at "/". The query is carried over as it was, so x=%20 is not escaped again, whereas a
// space in the path becomes %20 in Location.
TEST(RouterTest, RedirectsToTheCleanPathAndToThePrefixWithSlash) {
  struct Case {
    std::string method, path, query, location;
  } cases[] = {
      {"GET", "//api//overview", "", "/api/overview"},
      {"GET", "/static/./style.css", "", "/static/style.css"},
      {"GET", "/tx/../api/overview", "a=1", "/api/overview?a=1"},
      {"POST", "/api/send/.", "", "/api/send"},
      {"GET", "/static/../../..", "", "/"},
      {"GET", "/tx", "", "/tx/"},
      {"GET", "/api/tx", "x=%20", "/api/tx/?x=%20"},
      {"GET", "/static", "", "/static/"},
      {"GET", "/tx//a b", "", "/tx/a%20b"},
  };
  Router router = TestRouter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    HttpResponse response = router.Dispatch(Request(c.method, c.path, c.query));
    EXPECT_EQ(response.status, 301);
    EXPECT_EQ(response.Header("Location"), c.location);
    // Only a GET redirect carries a small HTML page; the POST case expects the same status and
    // Location with an empty body.
    if (c.method == "GET") {
      EXPECT_EQ(response.Header("Content-Type"), "text/html; charset=utf-8");
      EXPECT_NE(response.body.find("Moved Permanently"), std::string::npos);
    } else {
      EXPECT_EQ(response.body, "");
    }
  }
}

}  // namespace
}  // namespace vlt::web
