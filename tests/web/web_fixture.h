// Shared set-up for the server tests: a wallet service over a fresh wallet
// directory, the web server on a free loopback port, an HTTP client for it,
// and the simnet node (one per test suite) run as a child process.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "base/json.h"
#include "service/service.h"
#include "service_fixture.h"
#include "testing/process.h"
#include "web/server.h"

namespace vlt::web::testing {

class WebFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void TearDown() override;

  // The node shared by the tests of a suite.
  static service::testing::SimNode& Node();

  // A service over this test's wallet directory talking to `rpcURL` (the
  // node by default), and the server in front of it.
  void StartServer(const std::string& apiToken = "", const std::string& rpcURL = "");

  // Requests to the server; redirects are not followed.
  httplib::Result Get(const std::string& path, const httplib::Headers& headers = {});
  httplib::Result Post(const std::string& path, const std::string& body,
                       const std::string& contentType = "application/json",
                       const httplib::Headers& headers = {});
  // A url-encoded form post.
  httplib::Result PostForm(const std::string& path, const httplib::Params& fields,
                           const httplib::Headers& headers = {});

  // A multipart/form-data post.
  httplib::Result PostMultipart(const std::string& path,
                                const httplib::MultipartFormDataItems& items);

  // Creates an unencrypted wallet through the API and returns its address.
  std::string CreateWallet();
  // Mines enough blocks to `address` that `mature` coinbase outputs can be
  // spent.
  void Fund(const std::string& address, int mature = 2);

  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
  service::Service& service() { return *service_; }
  const std::string& walletDir() const { return dir_.path(); }

 private:
  static std::unique_ptr<service::testing::SimNode> node_;
  vlt::testing::TempDir dir_;
  std::unique_ptr<service::Service> service_;
  std::unique_ptr<Server> server_;
  std::thread serving_;
  std::unique_ptr<httplib::Client> client_;
};

// The JSON body of a reply (null when it does not parse).
Json Body(const httplib::Result& result);
// The status of a reply, -1 when the request failed.
int StatusOf(const httplib::Result& result);

}  // namespace vlt::web::testing
