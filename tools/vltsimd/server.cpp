/*
 * Answers HTTP requests about a Node through libmicrohttpd and can hold replies back for a set
 * latency. Bind opens the socket; Serve hands it to the library's daemon and blocks until Stop.
 * OnRequest gathers a request into an Exchange over several calls, then Answer runs dispatch,
 * which picks a handler from kRoutes. The reply is queued at once, or its connection is parked;
 * after ResumeWhenDue wakes it, the library calls OnRequest again and the stored reply goes out.
 * The event loops, the timer thread and Serve share `due` and the two stop flags under `mu`.
 */
#include "vltsimd/server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <microhttpd.h>

#include "base/json.h"
#include "base/text.h"
#include "vltsimd/replies.h"

namespace vlt::simd {
namespace {

struct Context {
  Node& node;
  const ServerOptions& options;
};

struct Request {
  std::string method;
  std::string path;
  std::string body;
};

struct Reply {
  int status = 200;
  std::shared_ptr<const std::string> body;
};

Reply ok(std::shared_ptr<const std::string> body) { return Reply{200, std::move(body)}; }
Reply ok(std::string body) { return ok(std::make_shared<const std::string>(std::move(body))); }
Reply failure(int status, std::string_view message) {
  return Reply{status, std::make_shared<const std::string>(RenderError(message))};
}

// Reads the one JSON object of a request body.
Result<Json> readBodyObject(const Request& req) {
  auto json = ParseJson(req.body);
  if (!json) return Fail(Error::Wrap("invalid JSON body", json.error()));
  if (!json->is_object()) return Fail("invalid JSON body: want an object");
  return json;
}

// --- Handlers: parse, ask the node once, render. `rest` is the path after
// the route's prefix. ---

Reply handleBestBlock(const Context& ctx, const Request&, std::string_view) {
  return ok(ctx.node.BestBlockBody());
}

Reply handleBlock(const Context& ctx, const Request&, std::string_view rest) {
  std::uint32_t height = 0;
  // from_chars takes no sign, blank or base prefix, and `end` shows where it stopped: "12ab"
  // parses as 12 but stops early, and 4294967296 does not fit 32 bits, so both answer 400.
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), height);
  if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) {
    return failure(400, fmt::format("invalid block height {}", Quote(rest)));
  }
  auto body = ctx.node.BlockBody(height);
  if (body == nullptr) {
    return failure(404, fmt::format("block height {} is above the tip {}", height, ctx.node.Tip().Height));
  }
  return ok(std::move(body));
}

Reply handleMempool(const Context& ctx, const Request&, std::string_view) {
  return ok(ctx.node.MempoolBody());
}

Reply handleAddressUtxos(const Context& ctx, const Request&, std::string_view address) {
  if (!ctx.options.AddressIndex) return failure(404, "address index is disabled");
  auto utxos = ctx.node.AddressUtxos(address);
  if (!utxos) return failure(400, fmt::format("address {}: {}", Quote(address), utxos.error().message()));
  return ok(RenderAddressUtxos(address, *utxos));
}

Reply handleNetworkInfo(const Context& ctx, const Request&, std::string_view) {
  if (!ctx.options.NetworkInfo) return failure(404, "network info is disabled");
  return ok(ctx.node.NetworkInfoBody());
}

Reply handleSubmit(const Context& ctx, const Request& req, std::string_view) {
  auto body = readBodyObject(req);
  if (!body) return failure(400, body.error().message());
  auto reader = ObjectReader::Open(*body, "request");
  if (!reader) return failure(400, reader.error().message());
  std::string txhex;
  if (Status st = reader->Read("txhex", txhex); !st) return failure(400, st.error().message());
  if (txhex.empty()) return failure(400, "missing txhex");
  auto result = ctx.node.SubmitHex(txhex);
  if (!result) return failure(400, result.error().message());
  return ok(RenderSubmitResult(*result));
}

Reply handleAdminMine(const Context& ctx, const Request& req, std::string_view) {
  auto body = readBodyObject(req);
  if (!body) return failure(400, body.error().message());
  auto reader = ObjectReader::Open(*body, "request");
  if (!reader) return failure(400, reader.error().message());
  // These defaults stand unless Read overwrites them. `blocks` is read as 64 bits so that the
  // range check sees the number as sent: 4294967297 is refused, where a 32-bit value would have
  // wrapped to 1.
  std::int64_t blocks = 1;
  std::string address = ctx.options.MineTo;
  if (Status st = reader->Read("blocks", blocks); !st) return failure(400, st.error().message());
  if (Status st = reader->Read("address", address); !st) return failure(400, st.error().message());
  if (blocks < 1 || blocks > ctx.options.MaxMineBlocks) {
    return failure(400, fmt::format("blocks must be between 1 and {}", ctx.options.MaxMineBlocks));
  }
  if (address.empty()) return failure(400, "missing address (the node has no -mine-to address)");
  auto tip = ctx.node.MineToAddress(static_cast<std::uint32_t>(blocks), address);
  if (!tip) return failure(400, fmt::format("address {}: {}", Quote(address), tip.error().message()));
  return ok(RenderChainTip(*tip));
}

using Handler = Reply (*)(const Context&, const Request&, std::string_view);

struct Route {
  std::string_view method;
  std::string_view path;
  bool prefix;  // the path continues with an argument
  Handler handler;
};

constexpr Route kRoutes[] = {
    {"GET", "/getbestblock", false, handleBestBlock},
    {"GET", "/getblock/", true, handleBlock},
    {"GET", "/getrawmempool", false, handleMempool},
    {"GET", "/getaddressutxos/", true, handleAddressUtxos},
    {"GET", "/getnetworkinfo", false, handleNetworkInfo},
    {"POST", "/submitrawtransaction", false, handleSubmit},
    {"POST", "/admin/mine", false, handleAdminMine},
};

// Takes the first route that fits both path and method. A path match with the wrong method only
// sets known_path and the search goes on, which tells 405 from 404 at the end. GET /getblock/120
// strips the 10 characters of "/getblock/" and hands "120" to handleBlock; a POST to the same path
// gives 405, and /getblock without the last slash gives 404.
Reply dispatch(const Context& ctx, const Request& req) {
  const std::string_view path = req.path;
  bool known_path = false;
  for (const Route& route : kRoutes) {
    const bool match = route.prefix ? path.starts_with(route.path) : path == route.path;
    if (!match) continue;
    known_path = true;
    if (req.method != route.method) continue;
    return route.handler(ctx, req, path.substr(route.path.size()));
  }
  if (known_path) return failure(405, fmt::format("method {} is not allowed for {}", req.method, Quote(path)));
  return failure(404, fmt::format("unknown path {}", Quote(path)));
}

// One request on its way through the library's callbacks: collected
// first, answered at once or, with a latency set, held on a suspended
// connection until its time comes.
struct Exchange {
  Request request;
  bool tooLarge = false;
  bool answered = false;  // the reply is computed and waits in `reply`
  Reply reply;
};

}  // namespace

// Replies are sent from the library's event loops (each serving many
// connections); a delayed reply parks its connection (suspended, costing no
// thread) in `due` until the timer thread resumes it.
struct Server::Impl {
  // The parameter has a name of its own so that `options` in the initialiser means the member:
  // context keeps a reference to it, and the parameter is gone after construction.
  Impl(Node& node, ServerOptions opts) : options(std::move(opts)), context{node, options} {}

  ServerOptions options;
  Context context;
  int listen_fd = -1;

  std::mutex mu;
  // Serve and the timer thread both wait on this, for different conditions, so wake-ups use
  // notify_all; notify_one could reach the wrong waiter.
  std::condition_variable changed;
  bool stop_requested = false;  // guarded by mu
  bool draining = false;        // guarded by mu: no more connections are parked
  std::multimap<std::chrono::steady_clock::time_point, MHD_Connection*> due;  // guarded by mu

  static MHD_Result Queue(MHD_Connection* connection, const Reply& reply) {
    // The body is shared with the node's reply cache; the response keeps
    // its own reference until the library is done with it.
    auto* keep = new std::shared_ptr<const std::string>(reply.body);
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        reply.body->size(), const_cast<char*>(reply.body->data()),
        [](void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }, keep);
    // No response was made, so its free callback will not run and the copy is released by hand.
    // MHD_NO makes the library close the connection.
    if (response == nullptr) {
      delete keep;
      return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    // Drops only this function's reference. A queued response is held by its connection until it
    // is sent; if queueing failed, this frees it and, through the callback, the hold on the body.
    MHD_destroy_response(response);
    return queued;
  }

  // Parks the connection until `latency` has passed; false when the server
  // is stopping and the reply should go out at once.
  bool Park(MHD_Connection* connection) {
    // The lock covers both suspending and filing the connection, so the timer cannot miss it:
    // draining cannot begin in between and leave it suspended for good.
    std::lock_guard lock(mu);
    if (draining) return false;
    MHD_suspend_connection(connection);
    due.emplace(std::chrono::steady_clock::now() + options.Latency, connection);
    changed.notify_all();
    return true;
  }

  // The timer thread: resumes parked connections when their time comes,
  // and all of them at once when the server stops.
  void ResumeWhenDue() {
    std::unique_lock lock(mu);
    for (;;) {
      if (draining) {
        for (auto& [when, connection] : due) MHD_resume_connection(connection);
        due.clear();
        return;
      }
      if (due.empty()) {
        changed.wait(lock);
        continue;
      }
      const auto first = due.begin()->first;
      // Sleeps until the earliest entry and then starts over, as a wake-up may also come from
      // Park, a stop or nothing at all. With a latency of 50 ms and replies parked at 0 and 20 ms,
      // it wakes at 50, resumes the first, then sleeps until 70.
      if (std::chrono::steady_clock::now() < first) {
        changed.wait_until(lock, first);
        continue;
      }
      while (!due.empty() && due.begin()->first <= std::chrono::steady_clock::now()) {
        MHD_resume_connection(due.begin()->second);
        due.erase(due.begin());
      }
    }
  }

  MHD_Result Answer(MHD_Connection* connection, Exchange& ex) {
    if (!ex.answered) {
      ex.reply = ex.tooLarge ? failure(413, "request body is too large") : dispatch(context, ex.request);
      // Set before parking: once the connection is resumed, the library calls in again with the
      // same Exchange, and the flag sends that call straight to Queue. Without it a submit or mine
      // request would run twice.
      ex.answered = true;
      if (options.Latency.count() > 0 && Park(connection)) return MHD_YES;
    }
    return Queue(connection, ex.reply);
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* data, std::size_t* size, void** context) {
    auto* impl = static_cast<Impl*>(cls);
    auto* ex = static_cast<Exchange*>(*context);
    // The first call for a request brings only its method and path; later calls bring body chunks,
    // and one with a size of 0 marks the end. `context` hands the Exchange from call to call.
    if (ex == nullptr) {
      ex = new Exchange;
      ex->request.method = method;
      ex->request.path = url;
      *context = ex;
      return MHD_YES;
    }
    if (*size > 0) {
      // A body of exactly MaxBodyBytes passes. Beyond that the rest is still consumed but not
      // stored, and Answer sends the 413 at the end. Setting the size to 0 below tells the library
      // that the chunk was used up.
      if (ex->request.body.size() + *size > impl->options.MaxBodyBytes) {
        ex->tooLarge = true;
        ex->request.body.clear();
      } else if (!ex->tooLarge) {
        ex->request.body.append(data, *size);
      }
      *size = 0;
      return MHD_YES;
    }
    return impl->Answer(connection, *ex);
  }

  // Runs when a request ends for whatever reason, a dropped client included, so it is the one
  // place that frees an Exchange.
  static void OnCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    delete static_cast<Exchange*>(*context);
    *context = nullptr;
  }
};

Server::Server(Node& node, ServerOptions options) : impl_(std::make_unique<Impl>(node, std::move(options))) {}

Server::~Server() {
  Stop();
  // Still set only if Serve never passed the socket to the library.
  if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
}

Result<int> Server::Bind(const std::string& host, int port) {
  const std::string failed = fmt::format("cannot listen on {}:{}", host, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) return Fail(failed);
  int fd = -1;
  for (addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // The queue of connections not yet accepted holds a walk's worth of
    // simultaneous connects (up to 64) with room to spare.
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return Fail(failed);
  // Asks the socket for its real port, since port 0 lets the system choose; where the port sits
  // depends on the address family.
  sockaddr_storage bound{};
  socklen_t length = sizeof(bound);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  impl_->listen_fd = fd;
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

Status Server::Serve() {
  Impl& impl = *impl_;
  {
    // A Stop that came before Serve is honoured, and since the flag is never cleared, a stopped
    // server does not serve again.
    std::lock_guard lock(impl.mu);
    if (impl.stop_requested) return Ok();
  }
  if (impl.listen_fd < 0) return Fail("server is not bound");
  // Writing to a client that has gone raises SIGPIPE, which would end the process; where the
  // library cannot suppress it, the signal is ignored process-wide.
  if (MHD_is_feature_supported(MHD_FEATURE_AUTOSUPPRESS_SIGPIPE) != MHD_YES) std::signal(SIGPIPE, SIG_IGN);
  const auto threads = static_cast<unsigned>(std::max<std::size_t>(impl.options.Threads, 1));
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &Impl::OnRequest, &impl,
      MHD_OPTION_LISTEN_SOCKET, impl.listen_fd, MHD_OPTION_THREAD_POOL_SIZE, threads,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, &impl, MHD_OPTION_CONNECTION_LIMIT, 4096u,
      MHD_OPTION_CONNECTION_TIMEOUT, 120u, MHD_OPTION_END);
  if (daemon == nullptr) return Fail("server stopped with an error: cannot start the HTTP server");
  // The library closes the listening socket when it stops.
  impl.listen_fd = -1;
  std::thread timer([&impl] { impl.ResumeWhenDue(); });
  {
    std::unique_lock lock(impl.mu);
    impl.changed.wait(lock, [&] { return impl.stop_requested; });
    // Every parked connection is resumed before the library stops, as it
    // requires.
    impl.draining = true;
    impl.changed.notify_all();
  }
  // After the join `due` is empty and Park refuses new entries, so no connection is left suspended
  // when the daemon stops.
  timer.join();
  MHD_stop_daemon(daemon);
  return Ok();
}

// Only raises the flag and wakes Serve, which does the shutdown on its own thread; this call does
// not wait for it.
void Server::Stop() {
  std::lock_guard lock(impl_->mu);
  impl_->stop_requested = true;
  impl_->changed.notify_all();
}

}  // namespace vlt::simd
