// The listener over a real loopback socket, driven by cpp-httplib's client.
#include "web/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

#include "raw_client.h"

namespace vlt::web {
namespace {

using namespace std::chrono_literals;
using testing::BodyOfRaw;
using testing::StatusOfRaw;

// Answers with a description of what the handler received.
HttpResponse Describe(const HttpRequest& request) {
  HttpResponse response;
  response.SetHeader("Content-Type", "text/plain");
  response.body = request.method + " " + request.path + " ?" + request.raw_query +
                  " body=" + request.body + " host=" + request.Header("host");
  for (const FormPart& part : request.parts) {
    response.body += " part:" + part.name + "/" + part.filename + "=" + part.content;
  }
  return response;
}

class ListenerTest : public ::testing::Test {
 protected:
  void Start(ListenerOptions options = {}) {
    // The test client writes without MSG_NOSIGNAL; a refused connection
    // must fail its write, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    listener_ = std::make_unique<HttpListener>(Describe, options);
    Status bound = listener_->Bind("127.0.0.1:0");
    ASSERT_TRUE(bound) << bound.error().message();
    thread_ = std::thread([this] { (void)listener_->Serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", listener_->port());
    client_->set_read_timeout(10, 0);
  }
  void TearDown() override {
    if (listener_) listener_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<HttpListener> listener_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ListenerTest, PassesDecodedPathRawQueryAndBody) {
  Start();
  auto get = client_->Get("/tx/a%20b?q=x%2Fy&history=all");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->body, "GET /tx/a b ?q=x%2Fy&history=all body= host=127.0.0.1:" +
                           std::to_string(listener_->port()));

  auto post = client_->Post("/api/send", "{\"to\":\"x\"}", "application/json");
  ASSERT_TRUE(post);
  EXPECT_NE(post->body.find("POST /api/send ? body={\"to\":\"x\"}"), std::string::npos);

  // A form body above the library's own 8 KiB form limit still arrives.
  std::string big(20000, 'a');
  auto form = client_->Post("/send", "q=" + big, "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("body=q=" + big), std::string::npos);
}

TEST_F(ListenerTest, SplitsMultipartBodies) {
  Start();
  httplib::MultipartFormDataItems items = {
      {"overwrite", "on", "", ""},
      {"walletfile", "{\"version\":1}", "wallet.json", "application/json"},
  };
  auto res = client_->Post("/wallet/restore", items);
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("part:overwrite/=on part:walletfile/wallet.json={\"version\":1}"),
            std::string::npos)
      << res->body;
}

TEST_F(ListenerTest, RefusesBodiesAboveTheLimitWith413) {
  Start({.max_body_bytes = 1024});
  auto res = client_->Post("/api/send", std::string(4096, 'x'), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->body, "request body too large\n");
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");

  httplib::Client fresh("127.0.0.1", listener_->port());
  auto ok = fresh.Post("/api/send", std::string(1000, 'x'), "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
}

TEST_F(ListenerTest, PostWithoutBodyOrLengthReachesTheHandlerWithAnEmptyBody) {
  Start();
  // No Content-Length and no chunked framing: the body is empty, and the
  // server must not wait for the client to close its side.
  std::string reply =
      testing::Exchange(listener_->port(), "POST /api/send HTTP/1.1\r\nHost: h\r\n\r\n", 5s);
  EXPECT_EQ(StatusOfRaw(reply), 200) << reply;
  EXPECT_EQ(BodyOfRaw(reply), "POST /api/send ? body= host=h");
}

TEST_F(ListenerTest, RefusesOversizedBodiesWhateverTheirFraming) {
  Start({.max_body_bytes = 1024});
  const std::string head = "POST /api/keys/import HTTP/1.1\r\nHost: h\r\n";
  const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string full_chunk = "400\r\n" + std::string(1024, 'x') + "\r\n";
  struct Case {
    std::string name;
    std::string request;
    int status;  // -1: the connection is closed without a reply
    std::string body;
  } cases[] = {
      // Refused from the head alone, while the client has sent none of it:
      // far too much announced, or a client that waits to be told to send.
      {"announced length far above the limit", head + "Content-Length: 1000000000\r\n\r\n", 413,
       "request body too large\n"},
      {"waiting for 100 Continue", head + "Content-Length: 1025\r\nExpect: 100-continue\r\n\r\n",
       413, "request body too large\n"},
      // Just above the limit: dropped as it arrives, answered at its end.
      {"announced length just above the limit",
       head + "Content-Length: 1025\r\n\r\n" + std::string(1025, 'x'), 413,
       "request body too large\n"},
      // Chunks carry no total: the part past the limit is dropped as it
      // arrives and the handler never runs.
      {"chunks past the limit", chunked + full_chunk + "1\r\ny\r\n0\r\n\r\n", 413,
       "request body too large\n"},
      {"chunks past twice the limit, never ending", chunked + full_chunk + full_chunk + full_chunk,
       -1, ""},
      {"chunks up to the limit", chunked + full_chunk + "0\r\n\r\n", 200,
       "POST /api/keys/import ? body=" + std::string(1024, 'x') + " host=h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = testing::Exchange(listener_->port(), c.request, 5s);
    EXPECT_EQ(StatusOfRaw(reply), c.status) << reply.substr(0, 200);
    EXPECT_EQ(BodyOfRaw(reply), c.body);
  }
}

TEST_F(ListenerTest, SlowAndIdleClientsDoNotHoldUpOtherRequests) {
  // Far fewer workers than slow clients: none of them may be held by a
  // client that has not finished its request.
  Start({.worker_threads = 4});
  struct Case {
    std::string name;
    std::chrono::milliseconds interval;
  } cases[] = {{"a header line every 200 ms", 200ms}, {"idle connections", 0ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SlowClients slow(listener_->port(), 200, c.interval);
    ASSERT_EQ(slow.Open(), 200);
    std::this_thread::sleep_for(500ms);
    for (const char* path : {"/healthz", "/"}) {
      const auto start = std::chrono::steady_clock::now();
      auto res = client_->Get(path);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 200);
      // A generous bound: the point is an answer while they stay.
      EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << path;
    }
    EXPECT_EQ(slow.Open(), 200) << "the slow clients were cut off, not served alongside";
  }
}

TEST_F(ListenerTest, ClosesConnectionsThatStayIdle) {
  Start({.idle_timeout_seconds = 1});
  testing::SlowClients idle(listener_->port(), 5, 0ms);
  ASSERT_EQ(idle.Open(), 5);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(idle.Open(), 0);
}

TEST_F(ListenerTest, RefusesOverlongPaths) {
  Start();
  auto res = client_->Get("/" + std::string(5000, 'a'));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 414);
}

// A handler still at work when its client hangs up learns it through the
// request's stop token; one whose client waits does not.
TEST(ListenerHangupTest, TellsTheHandlerWhenItsClientHangsUp) {
  std::signal(SIGPIPE, SIG_IGN);
  struct Case {
    std::string name;
    bool hangUp;
  } cases[] = {{"client hangs up", true}, {"client waits", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mu;
    std::condition_variable_any seen;
    std::optional<bool> cancelled;
    HttpListener listener([&](const HttpRequest& request) {
      std::unique_lock lock(mu);
      // Waits for the hang-up, or 1.5 s when none comes.
      std::condition_variable_any().wait_for(lock, request.cancel, 1500ms, [] { return false; });
      cancelled = request.cancel.stop_requested();
      seen.notify_all();
      HttpResponse response;
      response.body = "done";
      return response;
    });
    ASSERT_TRUE(listener.Bind("127.0.0.1:0"));
    std::thread serving([&] { (void)listener.Serve(); });
    const std::string reply = testing::Exchange(listener.port(), "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n",
                                                c.hangUp ? 200ms : 10s);
    {
      std::unique_lock lock(mu);
      seen.wait_for(lock, 10s, [&] { return cancelled.has_value(); });
      ASSERT_TRUE(cancelled.has_value()) << "the handler never finished";
      EXPECT_EQ(*cancelled, c.hangUp);
    }
    if (!c.hangUp) {
      EXPECT_EQ(BodyOfRaw(reply), "done");
    }
    listener.Stop();
    serving.join();
  }
}

TEST(ListenerBindTest, ReportsAddressErrors) {
  HttpListener first(Describe);
  ASSERT_TRUE(first.Bind("127.0.0.1:0"));
  std::string taken = "127.0.0.1:" + std::to_string(first.port());

  HttpListener second(Describe);
  Status again = second.Bind(taken);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "listen tcp " + taken + ": bind: address already in use");

  struct Case {
    std::string address, message;
  } cases[] = {
      {"127.0.0.1", "listen tcp 127.0.0.1: address 127.0.0.1: missing port in address"},
      {"127.0.0.1:http", "listen tcp 127.0.0.1:http: address 127.0.0.1:http: invalid port"},
      {"127.0.0.1:70000", "listen tcp 127.0.0.1:70000: address 127.0.0.1:70000: invalid port"},
      {"::1:80", "listen tcp ::1:80: address ::1:80: too many colons in address"},
  };
  for (const Case& c : cases) {
    HttpListener listener(Describe);
    Status bound = listener.Bind(c.address);
    ASSERT_FALSE(bound) << c.address;
    EXPECT_EQ(bound.error().message(), c.message);
  }
}

TEST(ListenerBindTest, SplitHostPort) {
  auto v6 = SplitHostPort("[::1]:19709");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 19709);
  auto any = SplitHostPort(":8080");
  ASSERT_TRUE(any);
  EXPECT_EQ(any->host, "");
  EXPECT_EQ(any->port, 8080);
}

}  // namespace
}  // namespace vlt::web
