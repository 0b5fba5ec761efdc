// The HTTP layer of the local web service: plain request and response
// values, and a listener that serves them over plain HTTP on one address.
//
// Only http.cpp sees the HTTP library (libmicrohttpd); everything else in
// the module works on these values, so handlers can be called directly in
// tests. The listener reads and writes every connection on one event-driven
// thread, so a slow or idle client costs a socket and a little memory but
// never a thread; only complete requests reach the handler, each on a
// worker thread of a fixed pool. The handler must therefore be safe to call
// from several threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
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
  // Requested by the listener when the client closes its connection before
  // the reply is ready; a slow handler may give up then (its reply goes
  // nowhere). Never requested for requests built by hand.
  std::stop_token cancel;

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
  // Bodies above this many bytes are refused with 413 and never reach the
  // handler, whatever their framing, and no more than this is ever held.
  // The answer comes before the body when the client waits for "100
  // Continue" or announces more than twice the limit (the connection is
  // then closed); otherwise the body is read and dropped from where it
  // passes the limit and answered when it ends, and a chunked body that
  // goes on past twice the limit has its connection closed.
  std::size_t max_body_bytes = 16 << 20;
  // Threads that run the handler; requests beyond them wait in a queue.
  std::size_t worker_threads = 64;
  // Open connections at most. Serve raises the process's soft limit of
  // open files towards the hard limit when this needs it, and lowers the
  // number when the hard limit is too small, keeping descriptors for the
  // wallet files and the node client.
  std::size_t max_connections = 4096;
  // A connection on which nothing arrives for this long is closed; one
  // whose request is being handled does not time out.
  unsigned idle_timeout_seconds = 60;
  // Headers set on every reply, those of the listener's own errors
  // included; they replace a handler's headers of the same name.
  HeaderMap reply_headers;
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
  // Serves requests until Stop() is called from another thread. Requests
  // already handed to the handler are answered before it returns.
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

// Whether every address the listen address's host resolves to is a
// loopback address (127.0.0.0/8, ::1). An empty host means every
// interface and is not. Fails when the address does not split or resolve,
// with the errors Bind would give.
[[nodiscard]] Result<bool> IsLoopbackListenAddress(std::string_view address);

}  // namespace vlt::web
