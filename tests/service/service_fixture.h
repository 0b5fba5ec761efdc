// Shared set-up for the service tests: a service over a fresh wallet
// directory, and the simnet node run as a child process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chaincfg/params.h"
#include "service/service.h"
#include "testing/process.h"

namespace vlt::service::testing {

// A URL nothing listens on, for tests that must not reach a node.
inline constexpr const char* kDeadNodeURL = "http://127.0.0.1:9";

// A service for simnet over its own temporary wallet directory.
class ServiceFixture {
 public:
  explicit ServiceFixture(const std::string& rpcURL = kDeadNodeURL);

  Service& service() { return *service_; }
  const std::string& dir() const { return dir_.path(); }
  // Builds a new service over the same directory (a restart).
  void Restart(const std::string& rpcURL);

 private:
  vlt::testing::TempDir dir_;
  std::unique_ptr<Service> service_;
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
