/*
 * Provides two HTTP servers on the loopback address for tests. FakeNode answers from tables keyed
 * by method and path, which a test can change while it runs, and logs each request it serves.
 * RawHttpServer sends the same given bytes to each connection, or nothing at all, for replies a
 * proper server library would not produce. Both serve from their own threads, start in the
 * constructor and stop in the destructor.
 */
#include "fake_node.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <cstring>
#include <stdexcept>

#include "base/json.h"

namespace vlt::testing {

// State shared between the test's thread and the server's workers. The mutex guards both reply
// tables and the log.
struct FakeNode::Impl {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  mutable std::mutex mu;
  std::map<std::string, FakeReply> fixed;  // "METHOD path"
  std::map<std::string, std::function<FakeReply(const FakeRequest&)>> handlers;
  std::vector<FakeRequest> log;

  // Logs the request, then picks the reply: a handler goes before a fixed reply for the same key,
  // and without either the 404 stands.
  void Serve(const httplib::Request& req, httplib::Response& res) {
    FakeRequest request{req.method, req.path, req.body, req.get_header_value("Content-Type"), req.remote_port};
    std::string key = req.method + " " + req.path;
    std::function<FakeReply(const FakeRequest&)> handler;
    FakeReply reply{404, "404 page not found\n", "text/plain"};
    {
      std::lock_guard lock(mu);
      log.push_back(request);
      if (auto it = handlers.find(key); it != handlers.end()) {
        handler = it->second;
      } else if (auto f = fixed.find(key); f != fixed.end()) {
        reply = f->second;
      }
    }
    // Called on a copy and after the lock is released, so a handler may itself call Set or
    // Requests, or block, without stopping other requests. Handlers can therefore run on several
    // workers at once.
    if (handler) reply = handler(request);
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
  }
};

FakeNode::FakeNode() : impl_(std::make_unique<Impl>()) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) { impl_->Serve(req, res); };
  // A client that keeps its connection open would otherwise hold up stop()
  // for the default five seconds.
  impl_->server.set_keep_alive_timeout(1);
  // A live node serves many requests on one connection; httplib's default
  // closes it after five.
  impl_->server.set_keep_alive_max_count(1000);
  // Each open connection holds a worker; a client may keep dozens open.
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(72); };
  // Headers and body go out in separate writes; without this each reply
  // waits for the client's delayed acknowledgement.
  impl_->server.set_tcp_nodelay(true);
  // GET and POST on every path end in the same function, so an unknown path is logged too before
  // it gets its 404.
  impl_->server.Get(R"(/.*)", serve);
  impl_->server.Post(R"(/.*)", serve);
  // Bound here and not on the thread, so the port is known when the constructor returns and a
  // failure can be thrown to the test.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("fake node: cannot bind");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
}

FakeNode::~FakeNode() {
  // Must come before join(): the thread sits in listen_after_bind, which returns only once the
  // server is stopped.
  impl_->server.stop();
  impl_->thread.join();
}

std::string FakeNode::URL() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeNode::Set(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->fixed[method + " " + path] = std::move(reply);
}

void FakeNode::SetJson(const std::string& path, const Json& body) {
  Set("GET", path, FakeReply{200, body.dump()});
}

// Clears both tables, so a handler cannot outlive the removal of the fixed reply or the other way
// round; the path then answers 404.
void FakeNode::Remove(const std::string& method, const std::string& path) {
  std::lock_guard lock(impl_->mu);
  impl_->fixed.erase(method + " " + path);
  impl_->handlers.erase(method + " " + path);
}

void FakeNode::SetHandler(const std::string& method, const std::string& path,
                          std::function<FakeReply(const FakeRequest&)> handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handlers[method + " " + path] = std::move(handler);
}

// Returns a copy, so the caller can walk through it while further requests arrive.
std::vector<FakeRequest> FakeNode::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::vector<std::string> FakeNode::RequestLines() const {
  std::vector<std::string> lines;
  // Takes no lock here because Requests() does so itself, and std::mutex cannot be locked twice by
  // one thread.
  for (const FakeRequest& r : Requests()) lines.push_back(r.method + " " + r.path);
  return lines;
}

void FakeNode::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

RawHttpServer::RawHttpServer(std::string rawResponse) : response_(std::move(rawResponse)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below finds out which one it was.
  addr.sin_port = 0;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0) {
    throw std::runtime_error("raw server: cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since Serve uses the listening socket from its first step.
  thread_ = std::thread([this] { Serve(); });
}

// The thread sees the flag after its current poll or connection. Only after the join are the
// sockets closed, so none is closed while Serve is still using it.
RawHttpServer::~RawHttpServer() {
  stop_ = true;
  thread_.join();
  std::lock_guard lock(mu_);
  for (int fd : open_) ::close(fd);
  ::close(listenFd_);
}

std::string RawHttpServer::URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Handles one connection after another on a single thread; a slow client delays the next one.
void RawHttpServer::Serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms limit is there so that stop_ is looked at again even when nobody connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    // Read the request head (the tests send no bodies here).
    std::string head;
    char buf[4096];
    // A request head ends with an empty line and may arrive in pieces. After two seconds of
    // silence, or when the client closes, the loop gives up and the reply is sent anyway.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 2000) <= 0) break;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    // An empty response means never answering: the connection stays open, so the client has to run
    // into its own timeout, and the destructor closes it.
    if (response_.empty()) {
      std::lock_guard lock(mu_);
      open_.push_back(fd);
      continue;
    }
    std::size_t sent = 0;
    while (sent < response_.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
      // hung up into an error return; without it SIGPIPE would by default end the test program.
      ssize_t n = ::send(fd, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
}

}  // namespace vlt::testing
