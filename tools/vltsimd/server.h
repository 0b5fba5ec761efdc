// The simnet node's HTTP front: the wallet's node endpoints plus one admin
// endpoint, over plain HTTP, serving a Node.
//
//   GET  /getbestblock              chain tip
//   GET  /getblock/<height>         block with its transactions
//   GET  /getrawmempool             mempool transactions in arrival order
//   GET  /getaddressutxos/<address> unspent outputs of an address
//   GET  /getnetworkinfo            network, tip and mempool size
//   POST /submitrawtransaction      {"txhex": ...}
//   POST /admin/mine                {"blocks": N, "address": ...}
//
// Replies are JSON; every failure is a 4xx status with {"error": "..."}.
// Connections are served by a few event loops (libmicrohttpd), each
// handling many connections, so 64 keep-alive clients need no 64 threads.
// With a latency set, a reply waits on its suspended connection and a
// timer resumes it when due: a waiting reply holds no thread, and the
// delay adds to the round trip without limiting how many requests are
// answered per second. The listen queue takes the system's largest
// backlog, so many simultaneous connects are not dropped.
//
// The server owns its threads; the Node it serves must outlive it. Start
// it from one thread; Stop may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "base/error.h"
#include "vltsimd/node.h"

namespace vlt::simd {

struct ServerOptions {
  bool AddressIndex = true;     // false: /getaddressutxos/ answers 404
  bool NetworkInfo = true;      // false: /getnetworkinfo answers 404
  std::chrono::milliseconds Latency{0};  // added before every reply
  std::size_t Threads = 4;      // event loops, each serving many connections
  std::size_t MaxBodyBytes = 4 << 20;
  std::string MineTo;           // default address of /admin/mine
  std::uint32_t MaxMineBlocks = 10000;  // per /admin/mine request
};

class Server {
 public:
  Server(Node& node, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds to host:port; port 0 picks a free port. Returns the bound port,
  // or an error naming the address.
  [[nodiscard]] Result<int> Bind(const std::string& host, int port);
  // Serves on the bound socket until Stop(); returns when stopped.
  [[nodiscard]] Status Serve();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vlt::simd
