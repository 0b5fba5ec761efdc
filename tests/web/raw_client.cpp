/*
 * Opens loopback TCP sockets and exchanges raw HTTP bytes over them with blocking calls. Exchange
 * handles one request and hands the reply back as unparsed text, which StatusOfRaw and BodyOfRaw
 * then pick apart. SlowClients instead keeps a set of sockets whose requests never reach the blank
 * line that ends the headers. Its background thread shares the socket list with the owner, so the
 * list is filled before the thread starts and closed after it has been joined.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace vlt::web::testing {
namespace {

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// MSG_NOSIGNAL turns a write to a connection the peer has closed into an error return instead of a
// SIGPIPE that would end the test process. A partial send drops the sent bytes from the front and
// loops.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Whether `reply` holds a complete reply whose length the headers give.
bool Complete(const std::string& reply) {
  auto end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = reply.substr(0, end);
  // Header names are case-insensitive, so the copy is lowercased before the search; the reply
  // itself stays as received.
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return false;
  // 17 is the length of the search text, line break and colon included. With the blank line found
  // at 40 and a length of 5, the reply is complete at 49 bytes.
  std::size_t length = std::stoul(head.substr(at + 17));
  return reply.size() >= end + 4 + length;
}

}  // namespace

std::string Exchange(int port, std::string_view request, std::chrono::milliseconds timeout) {
  int fd = Connect(port);
  if (fd < 0) return "";
  std::string reply;
  if (SendAll(fd, request)) {
    // The deadline is fixed once, so a reply that trickles in cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[16384];
    while (!Complete(reply)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Must come before poll, which takes a negative timeout as "wait forever".
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return reply;
}

int StatusOfRaw(std::string_view reply) {
  // In "HTTP/1.1 200" the code occupies positions 9 to 11, hence at least 12 characters.
  if (!reply.starts_with("HTTP/1.") || reply.size() < 12) return -1;
  return std::stoi(std::string(reply.substr(9, 3)));
}

std::string BodyOfRaw(std::string_view reply) {
  auto end = reply.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(reply.substr(end + 4));
}

SlowClients::SlowClients(int port, int count, std::chrono::milliseconds interval) {
  for (int i = 0; i < count; ++i) {
    int fd = Connect(port);
    if (fd < 0) continue;
    if (interval.count() > 0) {
      SendAll(fd, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    sockets_.push_back(fd);
  }
  // Started last, because Drip walks sockets_ without a lock.
  if (interval.count() > 0) dripper_ = std::thread([this, interval] { Drip(interval); });
}

SlowClients::~SlowClients() {
  stop_ = true;
  // Joining before closing keeps Drip from writing to a descriptor that is already closed.
  if (dripper_.joinable()) dripper_.join();
  for (int fd : sockets_) ::close(fd);
}

// Polls with a zero timeout and only peeks, so it neither blocks nor consumes a reply the server
// has sent.
int SlowClients::Open() const {
  int open = 0;
  for (int fd : sockets_) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    // Readable with nothing to read means the server closed it.
    if (::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) continue;
    ++open;
  }
  return open;
}

void SlowClients::Drip(std::chrono::milliseconds interval) {
  int line = 0;
  while (!stop_) {
    // Sleeps in 20 ms slices so the destructor need not wait out a long interval. The wait rounds
    // up: 50 ms takes three slices.
    for (auto waited = std::chrono::milliseconds(0); waited < interval && !stop_;
         waited += std::chrono::milliseconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (stop_) break;
    std::string header = "X-Slow-" + std::to_string(line++) + ": still typing\r\n";
    for (int fd : sockets_) SendAll(fd, header);
  }
}

}  // namespace vlt::web::testing
