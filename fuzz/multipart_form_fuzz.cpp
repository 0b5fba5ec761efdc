// Multipart form bodies on arbitrary bytes, sent to the web service's real
// listener on loopback the way a browser posts an upload: the text up to the
// first line feed is the boundary of the Content-Type header, the rest the
// body. The listener splits the parts, the form helpers read them; every
// body is answered (a malformed one as a bad form), never with a crash, a
// hang or undefined behaviour, and the parts never hold more bytes than the
// body.
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "web/http.h"
#include "web/urls.h"

namespace {

using namespace vlt::web;

HttpResponse ReadForm(const HttpRequest& request) {
  HttpResponse response;
  response.status = 200;
  auto form = ParseRequestForm(request);
  auto file = RequestFormFile(request, "wallet_file");
  if (!request.multipart) std::abort();
  if (request.multipart_malformed && (form || file)) std::abort();
  std::size_t held = 0;
  for (const FormPart& part : request.parts) held += part.content.size();
  const std::size_t sent = std::stoul(request.Header("X-Body-Length"));
  if (held > sent) std::abort();
  if (!form) response.status = 400;
  response.body = form ? form->Get("label") : form.error().message();
  if (file) response.body += (*file)->filename;
  return response;
}

// One listener for the whole run, serving on a thread of its own.
int ListenerPort() {
  static const int port = [] {
    ListenerOptions options;
    options.worker_threads = 2;
    auto* listener = new HttpListener(ReadForm, options);
    if (!listener->Bind("127.0.0.1:0")) std::abort();
    std::thread([listener] { (void)listener->Serve(); }).detach();
    return listener->port();
  }();
  return port;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // the listener may close early on a bad request
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// libFuzzer's timeout alarm (SIGALRM) would interrupt the blocking calls
// here now and then; while they run it goes to the listener's threads
// instead (started before it is blocked), where it still catches a hang.
class AlarmBlocked {
 public:
  AlarmBlocked() {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, &saved_);
  }
  ~AlarmBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

std::string Exchange(std::string_view request) {
  const int port = ListenerPort();
  const AlarmBlocked blocked;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) std::abort();
  // A listener that never answers fails the input instead of stalling it.
  const timeval patience{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  SendAll(fd, request);
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view boundary = input.substr(0, newline);
  const std::string_view body = input.substr(newline + 1);
  // Header bytes the HTTP grammar forbids are the request line's business,
  // not the form decoder's.
  for (unsigned char c : boundary) {
    if (c < 0x20 || c == 0x7f) return 0;
  }
  std::string request = "POST /restore?label=q HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  request += "Content-Type: multipart/form-data; boundary=";
  request += boundary;
  request += "\r\nContent-Length: " + std::to_string(body.size());
  request += "\r\nX-Body-Length: " + std::to_string(body.size());
  request += "\r\nConnection: close\r\n\r\n";
  request += body;
  const std::string reply = Exchange(request);
  if (!reply.starts_with("HTTP/1.1 ")) {
    std::fprintf(stderr, "no HTTP reply: %zu bytes, %s\n", reply.size(), reply.c_str());
    std::abort();
  }
  return 0;
}
