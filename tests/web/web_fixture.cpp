/*
 * Runs a real web server inside the test program and gives tests an HTTP client for it. One node
 * serves a whole suite, while the service, server, thread and client belong to a single test and
 * exist only after it calls StartServer. Requests go through the client to the serving thread, and
 * TearDown ends that thread. CreateWallet and Fund build on these to prepare a wallet with coins.
 */
#include "web_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

#include "chain/http_node_client.h"
#include "chaincfg/params.h"

namespace vlt::web::testing {

std::unique_ptr<service::testing::SimNode> WebFixture::node_;

void WebFixture::SetUpTestSuite() {
  // The test client writes without MSG_NOSIGNAL; a server that closes a
  // connection it refused must fail that write, not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  node_ = std::make_unique<service::testing::SimNode>();
}

void WebFixture::TearDownTestSuite() { node_.reset(); }

// Valid only between suite set-up and tear-down, as the pointer is empty outside them.
service::testing::SimNode& WebFixture::Node() { return *node_; }

void WebFixture::StartServer(const std::string& apiToken, const std::string& rpcURL) {
  service_ = service::Service::New(chaincfg::SimNetParams(), dir_.path(), rpcURL.empty() ? Node().URL() : rpcURL,
                                   std::make_shared<chain::HttpNodeConnector>());
  // Port 0 lets the system pick a free port, so the real number is known only after Listen.
  auto server = Server::NewWithOptions(*service_, {apiToken, "127.0.0.1:0"});
  ASSERT_TRUE(server) << server.error().message();
  server_ = std::move(*server);
  // Listening comes before the thread starts, so the port is already bound when the client
  // connects and no waiting loop is needed.
  Status listening = server_->Listen();
  ASSERT_TRUE(listening) << listening.error().message();
  // Serve runs until Stop is called, so it needs a thread of its own.
  serving_ = std::thread([this] { (void)server_->Serve(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
  client_->set_read_timeout(60, 0);
  // Paths are sent exactly as the tests write them, escapes included.
  client_->set_url_encode(false);
}

void WebFixture::TearDown() {
  // Stop has to come first, or the join would wait for a Serve that does not return. Both checks
  // let a test finish that never started a server.
  if (server_) server_->Stop();
  if (serving_.joinable()) serving_.join();
}

httplib::Result WebFixture::Get(const std::string& path, const httplib::Headers& headers) {
  return client_->Get(path.c_str(), headers);
}

httplib::Result WebFixture::Post(const std::string& path, const std::string& body,
                                 const std::string& contentType, const httplib::Headers& headers) {
  return client_->Post(path.c_str(), headers, body, contentType.c_str());
}

httplib::Result WebFixture::PostForm(const std::string& path, const httplib::Params& fields,
                                     const httplib::Headers& headers) {
  return client_->Post(path.c_str(), headers, fields);
}

httplib::Result WebFixture::PostMultipart(const std::string& path,
                                          const httplib::MultipartFormDataItems& items) {
  return client_->Post(path.c_str(), items);
}

std::string WebFixture::CreateWallet() {
  auto res = Post("/api/wallet/create", R"({"passphrase":""})");
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function returning
  // a string. Callers get an empty address on failure.
  EXPECT_TRUE(res);
  if (!res) return "";
  EXPECT_EQ(res->status, 201) << res->body;
  Json body = Body(res);
  if (!body.contains("keys") || !body["keys"].is_array() || body["keys"].empty()) return "";
  return body["keys"][0]["address"].get<std::string>();
}

void WebFixture::Fund(const std::string& address, int mature) {
  // With a maturity of 100 and `mature` 2 this mines 101 blocks: the first then has 101
  // confirmations and the second 100, so exactly two outputs can be spent.
  Node().Mine(static_cast<int>(chaincfg::SimNetParams().CoinbaseMaturity) + mature - 1, address);
}

int StatusOf(const httplib::Result& result) { return result ? result->status : -1; }

Json Body(const httplib::Result& result) {
  // A failed request and a body that does not parse both give JSON null, so callers need StatusOf
  // to tell them apart.
  if (!result) return nullptr;
  return ParseJson(result->body).value_or(Json());
}

}  // namespace vlt::web::testing
