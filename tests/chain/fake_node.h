// An in-process stand-in for the upstream node, for tests of the node
// client, the scan and the payment builder: fixed replies per method and
// path over real HTTP on 127.0.0.1, a log of the requests it served, and
// a raw socket server for replies that a well-behaved HTTP library will not
// produce (odd status lines, no reply at all).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_fwd.h"

namespace vlt::testing {

struct FakeReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

struct FakeRequest {
  std::string method;  // "GET", "POST"
  std::string path;
  std::string body;
  std::string contentType;
  int remotePort = 0;  // the client's end of the connection it came on
};

class FakeNode {
 public:
  FakeNode();
  ~FakeNode();
  FakeNode(const FakeNode&) = delete;
  FakeNode& operator=(const FakeNode&) = delete;

  // "http://127.0.0.1:PORT", without a trailing slash.
  std::string URL() const;

  // The reply to `method` `path`; unknown paths get 404 Not Found.
  void Set(const std::string& method, const std::string& path, FakeReply reply);
  void SetJson(const std::string& path, const Json& body);
  void Remove(const std::string& method, const std::string& path);
  // Replies computed per request (checked before the fixed ones).
  void SetHandler(const std::string& method, const std::string& path,
                  std::function<FakeReply(const FakeRequest&)> handler);

  std::vector<FakeRequest> Requests() const;
  // "GET /path" lines of the requests served so far.
  std::vector<std::string> RequestLines() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Accepts connections on 127.0.0.1; for each one reads the request head and
// writes `rawResponse` byte for byte, then closes. With an empty response
// it writes nothing and keeps the connection open until destruction.
class RawHttpServer {
 public:
  explicit RawHttpServer(std::string rawResponse);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string URL() const;

 private:
  void Serve();

  std::string response_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<int> open_;
  std::thread thread_;
};

}  // namespace vlt::testing
