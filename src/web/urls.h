// URL text helpers of the local web service: query and form decoding,
// escaping for redirects, and the path cleaning the router applies. They
// follow the usual rules of web servers ("+" is a blank in queries, "%41"
// is "A", doubled slashes and dot segments are removed). Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "web/http.h"

namespace vlt::web {

// Decoded name/value pairs in the order they were given.
class FormValues {
 public:
  void Add(std::string name, std::string value);
  // The first value for `name`, or "" when there is none.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Appends every pair of `other` after this one's.
  void Append(const FormValues& other);

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// Decodes "a=1&b=two+words". Pairs that cannot be decoded are skipped and
// the first such problem is reported in `error`, as the query of a page
// request is read leniently while a posted form must be well formed.
struct ParsedQuery {
  FormValues values;
  std::optional<Error> error;
};
ParsedQuery ParseQuery(std::string_view raw);

// Percent-decoding with "+" as a blank; fails with
// "invalid URL escape "%zz"".
[[nodiscard]] Result<std::string> QueryUnescape(std::string_view text);
// Escapes a query value: letters, digits and "-_.~" stay, a blank becomes
// "+", every other byte "%XX".
std::string QueryEscape(std::string_view text);
// Escapes a path for a Location header: bytes that may stand in a path
// segment stay, the rest become "%XX".
std::string PathEscape(std::string_view path);

// Where to send the browser after signing in: `next` when it is a path of
// this site ("/" followed by anything but a second "/" or a backslash, no
// control characters), else "/", so the sign-in page cannot be made to
// send the user to another site.
std::string LocalRedirectTarget(std::string_view next);

// The canonical form of a request path: a leading "/", no doubled slashes,
// no "." or ".." segments; a trailing slash is kept.
std::string CleanURLPath(std::string_view path);

// The form values of a request: those of a url-encoded or multipart body
// first, then those of the query. Fails when the body or the query is not
// a well-formed form; other body types contribute nothing.
[[nodiscard]] Result<FormValues> ParseRequestForm(const HttpRequest& request);

// The uploaded file of a multipart field, or an error naming the problem.
[[nodiscard]] Result<const FormPart*> RequestFormFile(const HttpRequest& request, std::string_view name);

}  // namespace vlt::web
