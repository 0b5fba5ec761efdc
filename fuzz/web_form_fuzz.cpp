// The browser interface's form decoding on arbitrary bytes: the text up to
// the first line feed is a request's query, the rest its url-encoded body.
// Decoding gives values or an error, never a crash or undefined behaviour.
// Around it, the URL text rules keep their promises on the same bytes:
// escaping round-trips, a cleaned path is canonical, the sign-in redirect
// stays on this site, and the multisig form's key list holds only words
// that start like public keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/http.h"
#include "web/urls.h"
#include "web/view.h"

namespace {

void CheckCleanPath(std::string_view path) {
  const std::string clean = vlt::web::CleanURLPath(path);
  if (clean.empty() || clean.front() != '/') std::abort();
  if (clean.find("//") != std::string::npos) std::abort();
  if (clean.find("/./") != std::string::npos || clean.find("/../") != std::string::npos) std::abort();
  if (clean.ends_with("/.") || clean.ends_with("/..")) std::abort();
  if (vlt::web::CleanURLPath(clean) != clean) std::abort();
}

void CheckRedirect(std::string_view next) {
  const std::string target = vlt::web::LocalRedirectTarget(next);
  if (target != "/" && target != next) std::abort();
  if (target.starts_with("//") || target.starts_with("/\\")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt::web;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view query = input.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  HttpRequest request;
  request.method = "POST";
  request.path = "/multisig";
  request.raw_query = std::string(query);
  request.headers.emplace("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
  request.body = std::string(body);
  auto form = ParseRequestForm(request);
  // A form that decodes as a whole decodes pair by pair as well.
  if (form && (ParseQuery(body).error || ParseQuery(query).error)) std::abort();
  if (!form && !ParseQuery(body).error && !ParseQuery(query).error) std::abort();
  if (form) {
    for (const std::string& key : parseMultiSigPubKeys(form->Get("pubkeys"))) {
      if (!key.starts_with("02") && !key.starts_with("03") && !key.starts_with("04")) std::abort();
    }
    (void)parseMultiSigRequired(form->Get("required"));
  }

  auto unescaped = QueryUnescape(QueryEscape(input));
  if (!unescaped || *unescaped != input) std::abort();
  (void)QueryUnescape(input);
  const std::string escaped_path = PathEscape(input);
  for (unsigned char c : escaped_path) {
    if (c <= 0x20 || c >= 0x7f || c == '?' || c == '#') std::abort();
  }
  CheckCleanPath(query);
  CheckRedirect(query);
  return 0;
}
