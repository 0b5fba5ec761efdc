// Shared set-up for the service tests: a service over a fresh wallet
// directory, the simnet node run as a child process, and an in-process node
// with fixed replies for the tests where a real node adds nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "chain/node_client.h"
#include "chaincfg/params.h"
#include "service/service.h"
#include "testing/process.h"

namespace vlt::service::testing {

// A URL nothing listens on, for tests that must not reach a node.
inline constexpr const char* kDeadNodeURL = "http://127.0.0.1:9";

// A service for simnet over its own temporary wallet directory. It talks
// to nodes over HTTP unless given another connector.
class ServiceFixture {
 public:
  explicit ServiceFixture(const std::string& rpcURL = kDeadNodeURL,
                          std::shared_ptr<const chain::NodeConnector> node = nullptr);

  Service& service() { return *service_; }
  const std::string& dir() const { return dir_.path(); }
  // Builds a new service over the same directory (a restart).
  void Restart(const std::string& rpcURL);

 private:
  vlt::testing::TempDir dir_;
  std::shared_ptr<const chain::NodeConnector> node_;
  std::unique_ptr<Service> service_;
};

// An in-process node, whatever the base URL: GET paths matching a regular
// expression are answered with its fixed JSON body, read by the node
// client's reply decoders; any other path fails as a node without it would
// ("<url> returned 404 Not Found"), submissions included. Every request is
// logged as "GET <url>" or "POST <url>". A client's requests fail with
// "GET <url>: request cancelled" once its stop token is requested.
class FixedNode final : public chain::NodeConnector {
 public:
  explicit FixedNode(const std::map<std::string, std::string>& replies);

  // Answers GET paths matching `path` with `body` from now on.
  void Set(const std::string& path, std::string body);
  // Called with each GET's path and the client's stop token after the
  // request is logged and before it is answered; a test may block in it to
  // stand for a slow node.
  void SetGate(std::function<void(const std::string& path, std::stop_token stop)> gate);

  using chain::NodeConnector::Connect;
  std::unique_ptr<chain::NodeClient> Connect(std::string_view baseURL, std::stop_token stop) const override;
  std::vector<std::string> Requests() const;

 private:
  class Client;
  // The body for GET `url` at `path`, or the node's 404 error; logs it.
  Result<std::string> Get(const std::string& url, const std::string& path, const std::stop_token& stop) const;
  void Log(std::string line) const;

  std::vector<std::pair<std::regex, std::string>> replies_;
  std::function<void(const std::string&, std::stop_token)> gate_;
  mutable std::mutex mu_;
  mutable std::vector<std::string> requests_;
};

// The bytes of a freshly created unencrypted wallet file for `params`.
std::string NewWalletFileBytes(const chaincfg::Params& params);

// vltsimd on a free port, stopped on destruction.
class SimNode {
 public:
  // `args` are extra options such as {"-latency-ms", "1500"}.
  explicit SimNode(std::vector<std::string> args = {});
  ~SimNode();

  // "http://127.0.0.1:PORT"; empty when the node did not start.
  const std::string& URL() const { return url_; }
  // Mines `blocks` blocks paying `address` through the admin endpoint.
  void Mine(int blocks, const std::string& address);

 private:
  vlt::testing::BackgroundProcess process_;
  std::string url_;
};

}  // namespace vlt::service::testing
