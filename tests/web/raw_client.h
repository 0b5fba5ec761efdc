// Clients that speak HTTP over a plain loopback socket, for requests a
// well-behaved HTTP library will not send: no Content-Length on a POST, a
// chunked body that never ends, and many connections that send their
// request a line at a time or not at all.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vlt::web::testing {

// Connects to 127.0.0.1:`port`, writes `request` and reads until the server
// closes the connection, a whole reply with a Content-Length has arrived, or
// `timeout` passes. Returns what was read ("" when nothing came back). The
// connection stays open for writing while the reply is read, so a server
// that waits for more of the request does not answer.
std::string Exchange(int port, std::string_view request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The status code of a raw reply, -1 when it has no status line.
int StatusOfRaw(std::string_view reply);
// The body of a raw reply (after the blank line).
std::string BodyOfRaw(std::string_view reply);

// `count` connections to 127.0.0.1:`port`. Each starts a request with the
// request line and then, while the object lives, sends one more header
// line every `interval`; with `interval` zero they send nothing at all and
// just stay open.
class SlowClients {
 public:
  SlowClients(int port, int count, std::chrono::milliseconds interval);
  ~SlowClients();
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;

  // Connections that are still open (the server has not closed them).
  int Open() const;

 private:
  void Drip(std::chrono::milliseconds interval);

  std::vector<int> sockets_;
  std::atomic<bool> stop_{false};
  std::thread dripper_;
};

}  // namespace vlt::web::testing
