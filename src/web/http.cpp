// The one translation unit that includes libmicrohttpd.
//
// The library runs one event loop (epoll) on a thread of its own: it
// accepts, reads request heads and bodies, and writes replies for every
// connection. A request whose body has been read is suspended and handed to
// the worker pool; the worker runs the handler, queues the reply and
// resumes the connection. So a client that sends its request slowly, or
// keeps an idle connection open, never holds a worker.
#include "web/http.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/files.h"
#include "base/text.h"

namespace vlt::web {
namespace {

// Longer decoded paths than this are refused before routing, which
// matches paths with string searches whose cost grows with their length.
constexpr std::size_t kMaxPathBytes = 4096;
// Buffer of the multipart parser; part headers must fit in it.
constexpr std::size_t kMultipartBufferBytes = 64 * 1024;
// Descriptors kept free for the wallet files, the node client and the
// library's own needs when sizing the connection limit.
constexpr rlim_t kReservedDescriptors = 256;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

HttpResponse PlainText(int status, std::string_view message) {
  HttpResponse response;
  response.status = status;
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.body = std::string(message) + "\n";
  return response;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Percent-decoding of a path: "%41" is "A", a "+" stays, and a "%" not
// followed by two hex digits is kept as it is.
std::string DecodePath(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int hi = HexValue(raw[i + 1]);
      int lo = HexValue(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

// Tells running handlers when their client has gone. A suspended
// connection is not watched by the library, so a client that gives up on a
// slow answer would otherwise go unnoticed until the handler ends. Every
// 100 ms this thread looks at the sockets of the requests being handled and
// requests stop on the token of each whose peer has closed its end.
class HangupWatcher {
 public:
  HangupWatcher() : thread_([this] { Run(); }) {}
  ~HangupWatcher() {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  HangupWatcher(const HangupWatcher&) = delete;
  HangupWatcher& operator=(const HangupWatcher&) = delete;

  // Watches `fd` until Release(id); `source` is asked to stop when the
  // peer hangs up.
  std::uint64_t Watch(int fd, std::stop_source source) {
    std::lock_guard lock(mu_);
    const std::uint64_t id = nextId_++;
    watched_.emplace(id, Watched{fd, std::move(source)});
    changed_.notify_all();
    return id;
  }
  void Release(std::uint64_t id) {
    std::lock_guard lock(mu_);
    watched_.erase(id);
  }

 private:
  struct Watched {
    int fd;
    std::stop_source source;
  };

  void Run() {
    std::unique_lock lock(mu_);
    while (!quit_) {
      if (watched_.empty()) {
        changed_.wait(lock, [this] { return quit_ || !watched_.empty(); });
        continue;
      }
      std::vector<std::uint64_t> ids;
      std::vector<pollfd> fds;
      for (const auto& [id, w] : watched_) {
        if (w.source.stop_requested()) continue;
        ids.push_back(id);
        fds.push_back(pollfd{w.fd, kHangupEvents, 0});
      }
      lock.unlock();
      const int ready = fds.empty() ? 0 : ::poll(fds.data(), fds.size(), 0);
      lock.lock();
      for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        if ((fds[i].revents & (kHangupEvents | POLLNVAL)) == 0) continue;
        // A request answered meanwhile has been released; its descriptor
        // may already belong to someone else.
        if (auto it = watched_.find(ids[i]); it != watched_.end()) it->second.source.request_stop();
      }
      changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return quit_; });
    }
  }

#ifdef POLLRDHUP
  static constexpr short kHangupEvents = POLLRDHUP | POLLHUP | POLLERR;
#else
  static constexpr short kHangupEvents = POLLHUP | POLLERR;
#endif

  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::uint64_t, Watched> watched_;
  std::uint64_t nextId_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

// The handler pool: a fixed set of threads taking work in arrival order.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~WorkerPool() { Shutdown(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False once the pool is shutting down; the work is then not run.
  bool Submit(std::function<void()> work) {
    std::lock_guard lock(mu_);
    if (closing_) return false;
    queue_.push_back(std::move(work));
    ready_.notify_one();
    return true;
  }

  // Runs the work already queued, then joins the threads.
  void Shutdown() {
    {
      std::lock_guard lock(mu_);
      closing_ = true;
      ready_.notify_all();
    }
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mu_);
        ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// One request from its first line to its reply; the library keeps a
// pointer to it for the connection and hands it back on every call.
struct Exchange {
  std::string raw_target;  // as the client wrote it, "/tx/a%20b?q=1"
  bool started = false;    // headers read and checked
  bool refused = false;    // answered before the handler; the rest of the body is dropped
  bool too_large = false;  // the body passed the limit; it is dropped as it arrives
  bool dispatched = false;
  std::size_t body_bytes = 0;
  MHD_PostProcessor* multipart = nullptr;
  HttpRequest request;

  ~Exchange() {
    if (multipart != nullptr) MHD_destroy_post_processor(multipart);
  }
};

MHD_Result AddHeader(void* cls, MHD_ValueKind, const char* name, const char* value) {
  static_cast<HttpRequest*>(cls)->headers.emplace(name, value != nullptr ? value : "");
  return MHD_YES;
}

// A part of a multipart body arrives in pieces; a piece at offset 0 starts
// a new part.
MHD_Result AddPartData(void* cls, MHD_ValueKind, const char* name, const char* filename,
                       const char* content_type, const char*, const char* data, std::uint64_t off,
                       std::size_t size) {
  auto* request = static_cast<HttpRequest*>(cls);
  if (off == 0 || request->parts.empty()) {
    request->parts.push_back({name != nullptr ? name : "",
                              filename != nullptr ? filename : "",
                              content_type != nullptr ? content_type : "",
                              {}});
  }
  if (size > 0) request->parts.back().content.append(data, size);
  return MHD_YES;
}

std::optional<std::uint64_t> ParseLength(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view v = TrimSpace(text);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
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

namespace {

// The socket addresses a listen address stands for, in the resolver's
// order; an empty host is every IPv4 interface.
struct ResolvedAddresses {
  addrinfo* list = nullptr;
  ~ResolvedAddresses() {
    if (list != nullptr) freeaddrinfo(list);
  }
};

Status Resolve(std::string_view address, ResolvedAddresses& out) {
  auto fail = [&](std::string_view why) {
    return Fail(fmt::format("listen tcp {}: {}", address, why));
  };
  Result<HostPort> split = SplitHostPort(address);
  if (!split) return fail(split.error().message());
  const std::string host = split->host.empty() ? "0.0.0.0" : split->host;
  const std::string port = std::to_string(split->port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &out.list);
  if (rc != 0) return fail(fmt::format("lookup {}: {}", host, AsciiLower(gai_strerror(rc))));
  return Ok();
}

bool IsLoopback(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(addr);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (addr->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

// The connection limit the descriptor limit allows, after raising the soft
// limit as far as `wanted` needs and the hard limit permits.
unsigned ConnectionLimit(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return static_cast<unsigned>(std::min<std::size_t>(wanted, 1000));
  const rlim_t needed = static_cast<rlim_t>(wanted) + kReservedDescriptors;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<unsigned>(wanted);
  const rlim_t usable = limit.rlim_cur > 2 * kReservedDescriptors
                            ? limit.rlim_cur - kReservedDescriptors
                            : limit.rlim_cur / 2;
  return static_cast<unsigned>(std::min<rlim_t>(wanted, usable));
}

}  // namespace

Result<bool> IsLoopbackListenAddress(std::string_view address) {
  ResolvedAddresses resolved;
  if (Status st = Resolve(address, resolved); !st) return Fail(st.error());
  for (const addrinfo* ai = resolved.list; ai != nullptr; ai = ai->ai_next) {
    if (!IsLoopback(ai->ai_addr)) return false;
  }
  return resolved.list != nullptr;
}

struct HttpListener::Impl {
  HttpHandler handler;
  ListenerOptions options;
  std::string address;
  int listen_fd = -1;
  int port = -1;
  std::unique_ptr<WorkerPool> workers;
  std::unique_ptr<HangupWatcher> hangups;

  std::mutex mu;
  std::condition_variable stopped;
  bool stop_requested = false;

  ~Impl() {
    if (listen_fd >= 0) ::close(listen_fd);
  }

  // The reply as it goes out: the handler's headers with the common ones
  // over them.
  MHD_Result Queue(MHD_Connection* connection, const HttpResponse& reply) const {
    HeaderMap headers = reply.headers;
    for (const auto& [name, value] : options.reply_headers) {
      auto range = headers.equal_range(name);
      headers.erase(range.first, range.second);
    }
    for (const auto& [name, value] : options.reply_headers) headers.emplace(name, value);

    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    bool ok = true;
    for (const auto& [name, value] : headers) {
      ok = ok && MHD_add_response_header(response, name.c_str(), value.c_str()) == MHD_YES;
    }
    MHD_Result queued = MHD_NO;
    if (ok) {
      queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    }
    MHD_destroy_response(response);
    // A header the library refuses (a line break in a value) is our own
    // fault; the client still gets an answer.
    if (!ok) return Queue(connection, PlainText(500, "internal error"));
    return queued;
  }

  HttpResponse Run(const HttpRequest& request) const {
    try {
      return handler(request);
    } catch (const std::exception&) {
      return PlainText(500, "internal error");
    }
  }

  // The first call for a request: its head has been read.
  MHD_Result Start(MHD_Connection* connection, const char* method, Exchange& ex) {
    ex.started = true;
    HttpRequest& request = ex.request;
    request.method = method;
    std::string_view target = ex.raw_target;
    auto q = target.find('?');
    request.path = DecodePath(target.substr(0, q));
    if (q != std::string_view::npos) request.raw_query = std::string(target.substr(q + 1));
    MHD_get_connection_values(connection, MHD_HEADER_KIND, AddHeader, &request);

    if (request.path.size() > kMaxPathBytes)
      return Refuse(connection, ex, 414, "request URI too long");
    std::optional<std::uint64_t> length =
        ParseLength(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length"));
    if (length && *length > options.max_body_bytes) {
      // A client waiting for "100 Continue" reads the answer before it
      // sends; a body far above the limit is not worth reading. Other
      // clients send the body first and read after, and would lose an
      // answer sent before it was read.
      const bool waits = AsciiLower(TrimSpace(request.Header("Expect"))) == "100-continue";
      if (waits || *length > 2 * options.max_body_bytes) {
        return Refuse(connection, ex, 413, "request body too large");
      }
      ex.too_large = true;
    }
    std::string type = AsciiLower(TrimSpace(request.Header("Content-Type")));
    if (type.starts_with("multipart/form-data")) {
      request.multipart = true;
      ex.multipart =
          MHD_create_post_processor(connection, kMultipartBufferBytes, AddPartData, &request);
      request.multipart_malformed = ex.multipart == nullptr;
    }
    return MHD_YES;
  }

  MHD_Result Refuse(MHD_Connection* connection, Exchange& ex, int status, std::string_view why) {
    ex.refused = true;
    return Queue(connection, PlainText(status, why));
  }

  // A piece of the body, already freed of its chunked framing.
  MHD_Result Receive(Exchange& ex, const char* data, std::size_t size) {
    if (ex.refused) return MHD_YES;
    ex.body_bytes += size;
    if (ex.too_large || ex.body_bytes > options.max_body_bytes) {
      // The library takes a reply only before the body or after all of it:
      // the rest is read and dropped, and answered 413 when it ends. A
      // body that goes on for as long again is not worth reading.
      ex.too_large = true;
      ex.request.body.clear();
      ex.request.parts.clear();
      return ex.body_bytes > 2 * options.max_body_bytes ? MHD_NO : MHD_YES;
    }
    HttpRequest& request = ex.request;
    if (!request.multipart) {
      request.body.append(data, size);
    } else if (!request.multipart_malformed &&
               MHD_post_process(ex.multipart, data, size) != MHD_YES) {
      request.multipart_malformed = true;
    }
    return MHD_YES;
  }

  // The whole request has been read: the handler runs on a worker while
  // the connection is suspended.
  MHD_Result Dispatch(MHD_Connection* connection, Exchange& ex) {
    if (ex.dispatched || ex.refused) return MHD_YES;
    if (ex.too_large) return Refuse(connection, ex, 413, "request body too large");
    ex.dispatched = true;
    if (ex.multipart != nullptr) {
      if (MHD_destroy_post_processor(ex.multipart) != MHD_YES)
        ex.request.multipart_malformed = true;
      ex.multipart = nullptr;
    }
    MHD_suspend_connection(connection);
    Exchange* exchange = &ex;
    std::optional<std::uint64_t> watch;
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
      std::stop_source source;
      ex.request.cancel = source.get_token();
      watch = hangups->Watch(info->connect_fd, std::move(source));
    }
    bool submitted = workers->Submit([this, connection, exchange, watch] {
      // A suspended connection may be given its reply from any thread.
      HttpResponse reply = Run(exchange->request);
      if (watch) hangups->Release(*watch);
      if (Queue(connection, reply) != MHD_YES) {
        (void)Queue(connection, PlainText(500, "internal error"));
      }
      MHD_resume_connection(connection);
    });
    if (!submitted) {
      if (watch) hangups->Release(*watch);
      MHD_resume_connection(connection);
      return Queue(connection, PlainText(503, "service stopping"));
    }
    return MHD_YES;
  }

  static void* OnTarget(void*, const char* uri, MHD_Connection*) {
    auto* ex = new Exchange;
    ex->raw_target = uri != nullptr ? uri : "";
    return ex;
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*,
                              const char* method, const char*, const char* data, std::size_t* size,
                              void** context) {
    auto* impl = static_cast<Impl*>(cls);
    auto* ex = static_cast<Exchange*>(*context);
    if (ex == nullptr) {
      ex = new Exchange;
      *context = ex;
    }
    if (!ex->started) return impl->Start(connection, method, *ex);
    if (*size != 0) {
      MHD_Result result = impl->Receive(*ex, data, *size);
      *size = 0;
      return result;
    }
    return impl->Dispatch(connection, *ex);
  }

  static void OnCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    delete static_cast<Exchange*>(*context);
    *context = nullptr;
  }
};

HttpListener::HttpListener(HttpHandler handler, ListenerOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = std::move(options);
}

HttpListener::~HttpListener() = default;

Status HttpListener::Bind(std::string_view address) {
  impl_->address = std::string(address);
  auto fail = [&](std::string_view why) {
    return Fail(fmt::format("listen tcp {}: {}", address, why));
  };
  ResolvedAddresses resolved;
  if (Status st = Resolve(address, resolved); !st) return st;
  int err = 0;
  for (const addrinfo* ai = resolved.list; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    // SO_REUSEADDR only: SO_REUSEPORT would let a second service bind the
    // same port and silently share its connections.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (ai->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof(yes));
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      err = errno;
      ::close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    impl_->port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    impl_->listen_fd = fd;
    return Ok();
  }
  if (err == 0) return fail("bind: cannot listen on this address");
  return fail("bind: " + SystemReason(err));
}

int HttpListener::port() const { return impl_->port; }

Status HttpListener::Serve() {
  Impl& impl = *impl_;
  if (impl.listen_fd < 0) return Fail("listen: not bound");
  if (MHD_is_feature_supported(MHD_FEATURE_AUTOSUPPRESS_SIGPIPE) != MHD_YES) {
    // A client that hangs up mid-reply must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
  }
  impl.hangups = std::make_unique<HangupWatcher>();
  impl.workers =
      std::make_unique<WorkerPool>(std::max<std::size_t>(impl.options.worker_threads, 1));
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
      &Impl::OnRequest, &impl, MHD_OPTION_LISTEN_SOCKET, impl.listen_fd,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnTarget, &impl, MHD_OPTION_NOTIFY_COMPLETED,
      &Impl::OnCompleted, &impl, MHD_OPTION_CONNECTION_LIMIT,
      ConnectionLimit(impl.options.max_connections), MHD_OPTION_CONNECTION_TIMEOUT,
      impl.options.idle_timeout_seconds, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
  if (daemon == nullptr) {
    impl.workers.reset();
    impl.hangups.reset();
    return Fail(fmt::format("serve {}: cannot start the HTTP server", impl.address));
  }
  // The library closes the listening socket when it stops.
  impl.listen_fd = -1;
  {
    std::unique_lock lock(impl.mu);
    impl.stopped.wait(lock, [&] { return impl.stop_requested; });
  }
  // Every suspended request gets its reply and is resumed before the
  // library stops, as it requires.
  impl.workers->Shutdown();
  MHD_stop_daemon(daemon);
  impl.workers.reset();
  impl.hangups.reset();
  return Ok();
}

void HttpListener::Stop() {
  std::lock_guard lock(impl_->mu);
  impl_->stop_requested = true;
  impl_->stopped.notify_all();
}

}  // namespace vlt::web
