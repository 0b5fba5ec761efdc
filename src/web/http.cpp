// The one translation unit that includes cpp-httplib.
#include "web/http.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstring>

#include "base/files.h"
#include "base/text.h"

namespace vlt::web {
namespace {

// The request line is limited by the library (8 KiB); longer decoded paths
// than this are refused before routing, which matches paths with std::regex
// and would otherwise recurse deeply on very long ones.
constexpr std::size_t kMaxPathBytes = 4096;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void SetPlainText(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string(message) + "\n", "text/plain; charset=utf-8");
}

// Texts for the errors the library answers by itself (bad request lines,
// oversized bodies), which otherwise go out with an empty body.
std::string_view LibraryErrorText(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "404 page not found";
    case 413:
      return "request body too large";
    case 414:
      return "request URI too long";
    case 416:
      return "range not satisfiable";
    default:
      return "request failed";
  }
}

HttpRequest ToRequest(const httplib::Request& req) {
  HttpRequest out;
  out.method = req.method;
  out.path = req.path;
  if (auto q = req.target.find('?'); q != std::string::npos)
    out.raw_query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) out.headers.emplace(name, value);
  return out;
}

void FromResponse(HttpResponse&& from, httplib::Response& res) {
  res.status = from.status;
  for (auto& [name, value] : from.headers) res.headers.emplace(name, std::move(value));
  res.body = std::move(from.body);
}

}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

std::string HttpRequest::Header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void HttpResponse::SetHeader(std::string_view name, std::string value) {
  auto range = headers.equal_range(name);
  headers.erase(range.first, range.second);
  headers.emplace(std::string(name), std::move(value));
}

std::string HttpResponse::Header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

Result<HostPort> SplitHostPort(std::string_view address) {
  auto fail = [&](std::string_view why) {
    return Fail(fmt::format("address {}: {}", address, why));
  };
  std::string_view host;
  std::string_view port;
  if (!address.empty() && address.front() == '[') {
    auto close = address.find(']');
    if (close == std::string_view::npos) return fail("missing ']' in address");
    host = address.substr(1, close - 1);
    std::string_view rest = address.substr(close + 1);
    if (rest.empty() || rest.front() != ':') return fail("missing port in address");
    port = rest.substr(1);
  } else {
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return fail("missing port in address");
    host = address.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
    port = address.substr(colon + 1);
  }
  int number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 0 ||
      number > 65535) {
    return fail("invalid port");
  }
  return HostPort{std::string(host), number};
}

struct HttpListener::Impl {
  httplib::Server server;
  HttpHandler handler;
  std::string address;
  int port = -1;

  void Respond(HttpRequest request, httplib::Response& res) { FromResponse(handler(request), res); }
};

HttpListener::HttpListener(HttpHandler handler, ListenerOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  httplib::Server& server = impl_->server;
  const std::size_t workers = std::max<std::size_t>(options.worker_threads, 1);
  server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(options.max_body_bytes);
  server.set_keep_alive_max_count(1000);
  // The library's default also sets SO_REUSEPORT, which would let a second
  // service bind the same port and silently share its connections.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });

  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.size() > kMaxPathBytes) {
      SetPlainText(res, 414, LibraryErrorText(414));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        SetPlainText(res, res.status, LibraryErrorText(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        SetPlainText(res, 500, "internal error");
      });

  Impl* impl = impl_.get();
  auto without_body = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->Respond(ToRequest(req), res);
  };
  auto with_body = [impl](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
    HttpRequest request = ToRequest(req);
    bool complete;
    if (req.is_multipart_form_data()) {
      request.multipart = true;
      complete = reader(
          [&](const httplib::MultipartFormData& part) {
            request.parts.push_back({part.name, part.filename, part.content_type, {}});
            return true;
          },
          [&](const char* data, std::size_t size) {
            if (request.parts.empty()) return false;
            request.parts.back().content.append(data, size);
            return true;
          });
      request.multipart_malformed = !complete;
    } else {
      complete = reader([&](const char* data, std::size_t size) {
        request.body.append(data, size);
        return true;
      });
    }
    if (!complete && res.status == 413) {
      SetPlainText(res, 413, LibraryErrorText(413));
      return;
    }
    if (!complete && !request.multipart) {
      SetPlainText(res, 400, "malformed request body");
      return;
    }
    res.status = -1;
    impl->Respond(std::move(request), res);
  };
  const std::string all = ".*";
  server.Get(all, without_body);
  server.Options(all, without_body);
  server.Post(all, with_body);
  server.Post(all, without_body);
  server.Put(all, with_body);
  server.Put(all, without_body);
  server.Patch(all, with_body);
  server.Patch(all, without_body);
  server.Delete(all, with_body);
  server.Delete(all, without_body);
}

HttpListener::~HttpListener() {
  if (impl_->server.is_running()) impl_->server.stop();
}

Status HttpListener::Bind(std::string_view address) {
  impl_->address = std::string(address);
  auto fail = [&](std::string_view why) {
    return Fail(fmt::format("listen tcp {}: {}", address, why));
  };
  Result<HostPort> split = SplitHostPort(address);
  if (!split) return fail(split.error().message());
  std::string host = split->host.empty() ? "0.0.0.0" : split->host;
  errno = 0;
  int port = split->port;
  bool bound = port == 0 ? (port = impl_->server.bind_to_any_port(host)) > 0
                         : impl_->server.bind_to_port(host, port);
  if (!bound) {
    int err = errno;
    if (err == 0) return fail("bind: cannot listen on this address");
    return fail("bind: " + SystemReason(err));
  }
  impl_->port = port;
  return Ok();
}

int HttpListener::port() const { return impl_->port; }

Status HttpListener::Serve() {
  if (impl_->port < 0) return Fail("listen: not bound");
  // A client that hangs up mid-reply must not end the process: the library
  // writes without MSG_NOSIGNAL.
  std::signal(SIGPIPE, SIG_IGN);
  if (!impl_->server.listen_after_bind()) {
    return Fail(fmt::format("serve {}: listener stopped unexpectedly", impl_->address));
  }
  return Ok();
}

void HttpListener::Stop() { impl_->server.stop(); }

}  // namespace vlt::web
