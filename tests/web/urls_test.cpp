/*
 * Checks the helpers that decode what a browser sends: escaped text, query strings, paths, form
 * bodies, uploaded files and the target of a redirect. Most tests are tables of input and expected
 * output. The form tests build an HttpRequest by hand and change it step by step, so later checks
 * in a test depend on what earlier lines left in it.
 */
#include "web/urls.h"

#include <gtest/gtest.h>

namespace vlt::web {
namespace {

// Each row is run in both directions. A blank becomes a plus sign, and escaping works on bytes, so
// one character of three UTF-8 bytes gives three escapes with upper-case digits.
TEST(UrlsTest, QueryEscapeRoundTrips) {
  struct Case {
    std::string plain, escaped;
  } cases[] = {
      {"Wallet created.", "Wallet+created."},
      {"Transaction sent: ab12", "Transaction+sent%3A+ab12"},
      {"a&b=c/d?e#f", "a%26b%3Dc%2Fd%3Fe%23f"},
      {"~-_.", "~-_."},
      {"\xe4\xbd\xa0", "%E4%BD%A0"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueryEscape(c.plain), c.escaped);
    Result<std::string> back = QueryUnescape(c.escaped);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.plain);
  }
}

TEST(UrlsTest, QueryUnescapeRefusesBrokenEscapes) {
  // The inputs are a percent sign with nothing after it, with one digit, and with characters that
  // are not hex. In the last one the message must quote from the percent sign on and leave out the
  // leading "ab".
  for (std::string bad : {"%", "%4", "%zz", "ab%g1"}) {
    Result<std::string> out = QueryUnescape(bad);
    ASSERT_FALSE(out) << bad;
    EXPECT_TRUE(out.error().message().starts_with("invalid URL escape \"%"))
        << out.error().message();
  }
}

TEST(UrlsTest, ParseQueryKeepsOrderAndReportsTheFirstProblem) {
  // The plus sign decodes to a blank that is kept, the empty piece in `&&` is skipped, and `Get`
  // returns the first of the two `history` values. `flag` is present with an empty value, which
  // `Has` tells apart from a missing name.
  ParsedQuery q = ParseQuery("history=INCOMING+&q=ab%2Fcd&flag&&history=second");
  EXPECT_FALSE(q.error);
  EXPECT_EQ(q.values.Get("history"), "INCOMING ");
  EXPECT_EQ(q.values.Get("q"), "ab/cd");
  EXPECT_TRUE(q.values.Has("flag"));
  EXPECT_EQ(q.values.Get("flag"), "");
  EXPECT_FALSE(q.values.Has("missing"));

  // Two pieces are bad, an escape and a semicolon, and the error is that of the first. Both are
  // dropped, yet parsing goes on and still delivers `d`.
  ParsedQuery bad = ParseQuery("a=%zz&b=2;c=3&d=4");
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->message(), "invalid URL escape \"%zz\"");
  EXPECT_FALSE(bad.values.Has("a"));
  EXPECT_FALSE(bad.values.Has("b"));
  EXPECT_EQ(bad.values.Get("d"), "4");
}

// A trailing slash is kept, but `/a/b/..` gives `/a` without one. Going above the root stays at
// the root, and a relative path gains a leading slash.
TEST(UrlsTest, CleanURLPath) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "/"},         {"/", "/"},      {"//", "/"},     {"/a//b", "/a/b"}, {"/a/./b/", "/a/b/"},
      {"/a/../b", "/b"}, {"/../..", "/"}, {"a/b", "/a/b"}, {"/tx/", "/tx/"},  {"/a/b/..", "/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanURLPath(c.in), c.out) << c.in;
}

TEST(UrlsTest, RequestFormTakesBodyValuesBeforeQueryValues) {
  HttpRequest request;
  request.method = "POST";
  // The header name is in lower case and the type carries a charset; neither may keep the body
  // from being read as a form.
  request.headers.emplace("content-type", "application/x-www-form-urlencoded; charset=UTF-8");
  request.body = "to=abc&amount=1.5&history=body";
  request.raw_query = "history=query&q=x";
  Result<FormValues> form = ParseRequestForm(request);
  ASSERT_TRUE(form) << form.error().message();
  EXPECT_EQ(form->Get("to"), "abc");
  EXPECT_EQ(form->Get("amount"), "1.5");
  EXPECT_EQ(form->Get("history"), "body");
  EXPECT_EQ(form->Get("q"), "x");

  // One bad escape in the body fails the whole form, unlike ParseQuery, which still returns the
  // good pairs.
  request.body = "to=%zz";
  EXPECT_FALSE(ParseRequestForm(request));

  // Bodies of other types are not forms and are left alone.
  request.headers.clear();
  request.headers.emplace("Content-Type", "application/json");
  request.body = "{\"to\":\"x\"}";
  form = ParseRequestForm(request);
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->Has("to"));
}

TEST(UrlsTest, MultipartFieldsAndFiles) {
  HttpRequest request;
  request.method = "POST";
  request.multipart = true;
  // Each part lists its name, file name, content type and content. The file name decides: a part
  // without one can be a form value, a part with one is a file.
  request.parts = {{"overwrite", "", "", "on"},
                   {"walletfile", "wallet.json", "application/json", "{}"},
                   {"empty", "", "application/octet-stream", ""}};
  Result<FormValues> form = ParseRequestForm(request);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->Get("overwrite"), "on");
  EXPECT_FALSE(form->Has("walletfile"));

  Result<const FormPart*> file = RequestFormFile(request, "walletfile");
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)->content, "{}");
  // A file input left empty arrives without a file name: no file.
  EXPECT_FALSE(RequestFormFile(request, "empty"));
  EXPECT_FALSE(RequestFormFile(request, "other"));

  // The parts are still in the request, but once it is marked malformed neither the fields nor the
  // files may be used.
  request.multipart_malformed = true;
  EXPECT_FALSE(ParseRequestForm(request));
  EXPECT_FALSE(RequestFormFile(request, "walletfile"));
}

// A target is kept, with its query and fragment, if it is a path with a single leading slash. `//`
// and `/\` are refused because browsers read both as the start of a host name, and line breaks
// because they could add a header to the reply.
TEST(UrlsTest, LocalRedirectTargetStaysOnThisSite) {
  struct Case {
    std::string next, target;
  } cases[] = {
      {"/", "/"},
      {"/tx/ab12?x=1", "/tx/ab12?x=1"},
      {"/?receive=Ss%20x#receive", "/?receive=Ss%20x#receive"},
      {"", "/"},
      {"tx/ab12", "/"},
      {"//evil.example/", "/"},
      {"/\\evil.example/", "/"},
      {"http://evil.example/", "/"},
      {"javascript:alert(1)", "/"},
      {"/a\r\nSet-Cookie: x=y", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalRedirectTarget(c.next), c.target) << c.next;
}

}  // namespace
}  // namespace vlt::web
