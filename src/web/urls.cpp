/*
 * Decodes and builds the query strings, form bodies, paths and redirect targets of the web layer.
 * A request's form becomes one FormValues list: body fields go in first, the query string is
 * appended, and Get returns the first match, so the body wins. Query text is split on its
 * separators before it is unescaped, so an escaped "&" or "=" stays part of a value.
 */
#include "web/urls.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vlt::web {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void AppendPercent(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // Upper half of the byte first: 0x2F gives "%2F". The byte is unsigned, so both indexes stay
  // within 0 to 15.
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string MediaType(std::string_view content_type) {
  auto semi = content_type.find(';');
  return AsciiLower(TrimSpace(content_type.substr(0, semi)));
}

}  // namespace

void FormValues::Add(std::string name, std::string value) {
  pairs_.emplace_back(std::move(name), std::move(value));
}

// An absent name and an empty value both give an empty string; Has tells them apart.
std::string FormValues::Get(std::string_view name) const {
  for (const auto& [key, value] : pairs_) {
    if (key == name) return value;
  }
  return {};
}

bool FormValues::Has(std::string_view name) const {
  for (const auto& pair : pairs_) {
    if (pair.first == name) return true;
  }
  return false;
}

void FormValues::Append(const FormValues& other) {
  pairs_.insert(pairs_.end(), other.pairs_.begin(), other.pairs_.end());
}

Result<std::string> QueryUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A digit past the end counts as invalid, so a final "%4" fails instead of reading out of
      // range. "%41" gives 4 * 16 + 1 = 65, the letter A.
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        return Fail(fmt::format("invalid URL escape {}", Quote(text.substr(i, 3))));
      }
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

ParsedQuery ParseQuery(std::string_view raw) {
  ParsedQuery parsed;
  // Keeps only the first error; later pairs are still parsed, so the caller gets the good values
  // along with it.
  auto note = [&](Error e) {
    if (!parsed.error) parsed.error = std::move(e);
  };
  while (!raw.empty()) {
    auto amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.find(';') != std::string_view::npos) {
      note(Error("invalid semicolon separator in query"));
      continue;
    }
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    // Only the first "=" splits: "a=b=c" gives "b=c" for "a", and a bare "a" gives an empty value.
    Result<std::string> name = QueryUnescape(pair.substr(0, eq));
    if (!name) {
      note(name.error());
      continue;
    }
    Result<std::string> value =
        QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!value) {
      note(value.error());
      continue;
    }
    parsed.values.Add(std::move(*name), std::move(*value));
  }
  return parsed;
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string PathEscape(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  for (unsigned char c : path) {
    // A "/" in the input is kept and still separates segments. A space becomes "%20", not the "+"
    // of QueryEscape.
    if (IsUnreserved(c) || c == '/' || c == '$' || c == '&' || c == '+' || c == ',' || c == ':' ||
        c == ';' || c == '=' || c == '@') {
      out += static_cast<char>(c);
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string LocalRedirectTarget(std::string_view next) {
  // Browsers read a target starting with "//" or "/\" as another host, so both fall back to the
  // home page.
  if (!next.starts_with('/') || next.starts_with("//") || next.starts_with("/\\")) return "/";
  for (unsigned char c : next) {
    // Browsers drop tabs and line breaks from URLs, so a tab between two slashes would turn into
    // "//"; a line break could also split the response header.
    if (c < 0x20 || c == 0x7f) return "/";
  }
  return std::string(next);
}

std::string CleanURLPath(std::string_view path) {
  bool trailing_slash = !path.empty() && path.back() == '/';
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    // A ".." with nothing left to remove is dropped, so the result never climbs above the root:
    // "/a/../../b/" gives "/b/".
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  if (out.empty() || trailing_slash) out += '/';
  return out;
}

Result<FormValues> ParseRequestForm(const HttpRequest& request) {
  FormValues values;
  std::optional<Error> error;
  const std::string type = MediaType(request.Header("Content-Type"));
  if (request.multipart) {
    if (request.multipart_malformed) return Fail("malformed multipart form body");
    for (const FormPart& part : request.parts) {
      // Uploaded files stay out of the values; RequestFormFile finds them.
      if (part.filename.empty()) values.Add(part.name, part.content);
    }
  } else if (type == "application/x-www-form-urlencoded") {
    ParsedQuery body = ParseQuery(request.body);
    values = std::move(body.values);
    error = std::move(body.error);
  }
  // Any other content type leaves the body unread, and only the query counts. An error in either
  // part fails the whole form, with the body's error reported first.
  ParsedQuery query = ParseQuery(request.raw_query);
  if (!error) error = std::move(query.error);
  if (error) return Fail(*error);
  values.Append(query.values);
  return values;
}

Result<const FormPart*> RequestFormFile(const HttpRequest& request, std::string_view name) {
  if (!request.multipart) return Fail("request is not a multipart form");
  if (request.multipart_malformed) return Fail("malformed multipart form body");
  for (const FormPart& part : request.parts) {
    // The pointer leads into request.parts, so it is valid only while the request lives.
    if (part.name == name && !part.filename.empty()) return &part;
  }
  return Fail(fmt::format("no file was uploaded in field {}", Quote(name)));
}

}  // namespace vlt::web
