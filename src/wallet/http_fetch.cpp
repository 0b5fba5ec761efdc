#include "wallet/http_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace vlt::wallet {
namespace {

// Idle handles kept for reuse; more than this many concurrent requests
// still work, their extra handles are simply closed afterwards.
constexpr std::size_t kMaxIdleHandles = 16;
constexpr long kMaxRedirects = 10;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      // Without it no request can be made; this is not a recoverable state.
      std::abort();
    }
  });
}

// Phrases for servers that send a status line without one (HTTP/2 always
// does), so the status line of an error still reads "404 Not Found".
std::string_view StandardReason(long code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Request Entity Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// State of one transfer, shared with the libcurl callbacks.
struct Transfer {
  std::size_t maxBytes = 0;
  bool keepNon200Body = false;
  long code = 0;
  std::string statusLine;
  std::string body;
  std::size_t received = 0;
  bool tooLarge = false;
};

// Each response (a followed redirect, a proxy's CONNECT reply, the final
// reply) starts with its own status line; the last one wins.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::size_t sp = line.find(' ');
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
    long code = 0;
    std::size_t i = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') code = code * 10 + (rest[i++] - '0');
    std::string_view reason = rest.substr(i);
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    if (reason.empty()) reason = StandardReason(code);
    t->code = code;
    t->statusLine = reason.empty() ? fmt::format("{}", code) : fmt::format("{} {}", code, reason);
    t->body.clear();
    t->received = 0;
  }
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  t->received += n;
  if (t->received > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  if (t->code == 200 || t->keepNon200Body) t->body.append(data, n);
  return n;
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

}  // namespace

struct HttpFetcher::HandlePool {
  std::mutex mu;
  std::vector<Handle> idle;

  Handle Take() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        Handle h = std::move(idle.back());
        idle.pop_back();
        return h;
      }
    }
    return Handle(curl_easy_init());
  }

  void Give(Handle h) {
    std::lock_guard lock(mu);
    if (idle.size() < kMaxIdleHandles) idle.push_back(std::move(h));
  }
};

HttpFetcher::HttpFetcher(HttpLimits limits) : limits_(limits), pool_(std::make_unique<HandlePool>()) {
  GlobalInitOnce();
}

HttpFetcher::~HttpFetcher() = default;

Result<HttpReply> HttpFetcher::Perform(const std::string& url, const std::string* postBody,
                                       bool keepNon200Body) const {
  std::string_view method = postBody != nullptr ? "POST" : "GET";
  Handle handle = pool_->Take();
  if (!handle) return Fail(fmt::format("{} {}: cannot create an HTTP client handle", method, url));
  CURL* h = handle.get();
  // Reset clears the options of the previous request but keeps the handle's
  // open connections, which is the point of the pool.
  curl_easy_reset(h);

  Transfer transfer;
  transfer.maxBytes = limits_.MaxReplyBytes;
  transfer.keepNon200Body = keepNon200Body;
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.ConnectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.RequestTimeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.MaxReplyBytes));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (postBody != nullptr) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // libcurl would otherwise add "Expect: 100-continue" to large bodies
    // and wait for the node's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
  }

  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);

  if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    return Fail(fmt::format("{} {}: reply larger than {} bytes", method, url, limits_.MaxReplyBytes));
  }
  if (rc != CURLE_OK) {
    std::string reason = errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(rc);
    // libcurl's text for a failed connect says only that it failed; the
    // system's reason ("Connection refused", "No route to host") says why.
    long osErrno = 0;
    if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK && osErrno != 0) {
      std::string cause = std::error_code(static_cast<int>(osErrno), std::generic_category()).message();
      if (reason.find(cause) == std::string::npos) reason += fmt::format(" ({})", cause);
    }
    return Fail(fmt::format("{} {}: {}", method, url, reason));
  }
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  HttpReply reply;
  reply.Code = code;
  reply.StatusLine = transfer.code == code ? std::move(transfer.statusLine) : fmt::format("{}", code);
  reply.Body = std::move(transfer.body);
  pool_->Give(std::move(handle));
  return reply;
}

}  // namespace vlt::wallet
