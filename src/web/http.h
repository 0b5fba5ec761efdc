// The HTTP layer of the local web service: plain request and response
// values, and a listener that serves them over plain HTTP on one address.
//
// Only http.cpp sees cpp-httplib; everything else in the module works on
// these values, so handlers can be called directly in tests. The listener
// runs every request on a worker thread of its own pool: the handler it is
// given must be safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vlt::web {

// Header names compare without regard to ASCII letter case.
struct HeaderNameLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};
using HeaderMap = std::multimap<std::string, std::string, HeaderNameLess>;

// One part of a multipart/form-data body: a plain field when `filename` is
// empty, an uploaded file otherwise.
struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct HttpRequest {
  std::string method;     // "GET", "POST", ...
  std::string path;       // percent-decoded path, "/api/tx/ab12"
  std::string raw_query;  // the text after "?", still encoded
  HeaderMap headers;
  // The body as received, except for multipart/form-data bodies, whose parts
  // the listener has already split into `parts`.
  std::string body;
  bool multipart = false;
  std::vector<FormPart> parts;
  // Set when a multipart body could not be split into parts.
  bool multipart_malformed = false;

  // The first value of a header, or "" when it is absent.
  std::string Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  HeaderMap headers;
  std::string body;

  // Replaces every value of the header with this one.
  void SetHeader(std::string_view name, std::string value);
  std::string Header(std::string_view name) const;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct ListenerOptions {
  // Bodies above this many bytes are refused with 413 before any handler
  // sees them.
  std::size_t max_body_bytes = 16 << 20;
  // Worker threads; an idle keep-alive connection holds one while it waits.
  std::size_t worker_threads = 64;
};

class HttpListener {
 public:
  HttpListener(HttpHandler handler, ListenerOptions options = {});
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds to "host:port" (port 0 picks a free port; an empty host means all
  // interfaces). Fails with "listen tcp ADDRESS: REASON".
  [[nodiscard]] Status Bind(std::string_view address);
  // The bound port; valid after a successful Bind.
  int port() const;
  // Serves requests until Stop() is called from another thread.
  [[nodiscard]] Status Serve();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Splits "host:port" as the listener reads it: the host may be bracketed
// ("[::1]:80") and may be empty; the port must be a decimal number up to
// 65535.
struct HostPort {
  std::string host;
  int port = 0;
};
[[nodiscard]] Result<HostPort> SplitHostPort(std::string_view address);

}  // namespace vlt::web
