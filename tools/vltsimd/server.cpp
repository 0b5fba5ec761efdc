#include "vltsimd/server.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "base/json.h"
#include "base/text.h"
#include "vltsimd/replies.h"

namespace vlt::simd {
namespace {

struct Context {
  Node& node;
  const ServerOptions& options;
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
Result<Json> readBodyObject(const httplib::Request& req) {
  auto json = ParseJson(req.body);
  if (!json) return Fail(Error::Wrap("invalid JSON body", json.error()));
  if (!json->is_object()) return Fail("invalid JSON body: want an object");
  return json;
}

// --- Handlers: parse, ask the node once, render. `rest` is the path after
// the route's prefix. ---

Reply handleBestBlock(const Context& ctx, const httplib::Request&, std::string_view) {
  return ok(ctx.node.BestBlockBody());
}

Reply handleBlock(const Context& ctx, const httplib::Request&, std::string_view rest) {
  std::uint32_t height = 0;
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

Reply handleMempool(const Context& ctx, const httplib::Request&, std::string_view) {
  return ok(ctx.node.MempoolBody());
}

Reply handleAddressUtxos(const Context& ctx, const httplib::Request&, std::string_view address) {
  if (!ctx.options.AddressIndex) return failure(404, "address index is disabled");
  auto utxos = ctx.node.AddressUtxos(address);
  if (!utxos) return failure(400, fmt::format("address {}: {}", Quote(address), utxos.error().message()));
  return ok(RenderAddressUtxos(address, *utxos));
}

Reply handleNetworkInfo(const Context& ctx, const httplib::Request&, std::string_view) {
  if (!ctx.options.NetworkInfo) return failure(404, "network info is disabled");
  return ok(ctx.node.NetworkInfoBody());
}

Reply handleSubmit(const Context& ctx, const httplib::Request& req, std::string_view) {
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

Reply handleAdminMine(const Context& ctx, const httplib::Request& req, std::string_view) {
  auto body = readBodyObject(req);
  if (!body) return failure(400, body.error().message());
  auto reader = ObjectReader::Open(*body, "request");
  if (!reader) return failure(400, reader.error().message());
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

using Handler = Reply (*)(const Context&, const httplib::Request&, std::string_view);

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

void writeReply(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_content(*reply.body, "application/json");
}

void dispatch(const Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string_view path = req.path;
  bool known_path = false;
  for (const Route& route : kRoutes) {
    const bool match = route.prefix ? path.starts_with(route.path) : path == route.path;
    if (!match) continue;
    known_path = true;
    if (req.method != route.method) continue;
    writeReply(res, route.handler(ctx, req, path.substr(route.path.size())));
    return;
  }
  if (known_path) {
    writeReply(res, failure(405, fmt::format("method {} is not allowed for {}", req.method, Quote(path))));
  } else {
    writeReply(res, failure(404, fmt::format("unknown path {}", Quote(path))));
  }
}

// Text for the failures the HTTP library answers by itself.
std::string_view statusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body is too large";
    case 414: return "request target is too long";
    default: return "request failed";
  }
}

}  // namespace

struct Server::Impl {
  Impl(Node& node, ServerOptions opts) : options(std::move(opts)), context{node, options} {}

  ServerOptions options;
  Context context;
  httplib::Server http;

  // The HTTP library's stop() only works once its loop runs, so a stop
  // that comes before (or while) Serve starts is remembered here.
  std::mutex run_mu;
  bool stop_requested = false;  // guarded by run_mu
  bool serving = false;         // guarded by run_mu
  std::atomic<bool> finished{false};
};

Server::Server(Node& node, ServerOptions options) : impl_(std::make_unique<Impl>(node, std::move(options))) {
  httplib::Server& http = impl_->http;
  const std::size_t threads = impl_->options.Threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Without TCP_NODELAY a keep-alive client waits on delayed ACKs for every
  // small reply and gets a few dozen replies a second.
  http.set_tcp_nodelay(true);
  http.set_keep_alive_max_count(1000000);
  // Stopping waits for every worker, and a worker holding an idle keep-alive
  // connection only notices after this time-out; keep shutdown quick.
  http.set_keep_alive_timeout(1);
  http.set_payload_max_length(impl_->options.MaxBodyBytes);

  if (impl_->options.Latency.count() > 0) {
    const auto latency = impl_->options.Latency;
    http.set_pre_routing_handler([latency](const httplib::Request&, httplib::Response&) {
      std::this_thread::sleep_for(latency);
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  const Context& ctx = impl_->context;
  auto handler = [&ctx](const httplib::Request& req, httplib::Response& res) { dispatch(ctx, req, res); };
  http.Get(".*", handler);
  http.Post(".*", handler);
  http.Put(".*", handler);
  http.Patch(".*", handler);
  http.Delete(".*", handler);
  http.Options(".*", handler);
  http.set_error_handler(httplib::Server::Handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content(RenderError(statusText(res.status)), "application/json");
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(RenderError("internal error"), "application/json");
  });
}

Server::~Server() { Stop(); }

Result<int> Server::Bind(const std::string& host, int port) {
  int bound = port;
  if (port == 0) {
    bound = impl_->http.bind_to_any_port(host);
  } else if (!impl_->http.bind_to_port(host, port)) {
    bound = -1;
  }
  if (bound <= 0) return Fail(fmt::format("cannot listen on {}:{}", host, port));
  return bound;
}

Status Server::Serve() {
  {
    std::lock_guard lock(impl_->run_mu);
    if (impl_->stop_requested) return Ok();
    impl_->serving = true;
  }
  const bool clean = impl_->http.listen_after_bind();
  impl_->finished = true;
  if (!clean) return Fail("server stopped with an error");
  return Ok();
}

void Server::Stop() {
  {
    std::lock_guard lock(impl_->run_mu);
    impl_->stop_requested = true;
    if (!impl_->serving) return;
  }
  while (!impl_->http.is_running() && !impl_->finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->http.stop();
}

}  // namespace vlt::simd
