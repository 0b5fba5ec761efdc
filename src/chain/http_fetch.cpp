#include "chain/http_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "base/files.h"
#include "chain/adaptive_window.h"

namespace vlt::chain {
namespace {

// Idle handles kept for reuse; more than this many concurrent requests
// still work, their extra handles are simply closed afterwards.
constexpr std::size_t kMaxIdleHandles = 64;
// Idle multi sessions kept for reuse, each with the connections of its last
// run; the most connections one of them keeps open.
constexpr std::size_t kMaxIdleSessions = 8;
constexpr long kMaxMultiConnections = 64;
// Requests in flight when an in-order run starts; the window grows from
// there while that pays.
constexpr unsigned kInitialWindow = 2;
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
  std::stop_token stop;
  bool cancelled = false;
};

// libcurl calls this at least once a second during a transfer; a non-zero
// answer aborts it.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->stop.stop_requested()) t->cancelled = true;
  return t->cancelled ? 1 : 0;
}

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

// One request on one handle: its options, the state its callbacks fill and
// the reading of the outcome, shared by single requests and the in-order
// multi transfer.
class Request {
 public:
  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() { curl_slist_free_all(headers_); }

  // Resets the handle (which keeps its open connections) and sets it up.
  // A plain GET on the handle this request set up for a plain GET last
  // time only changes the URL: a walk makes one request per block.
  void Configure(CURL* h, const HttpLimits& limits, std::string url, const std::string* postBody,
                 bool keepNon200Body, std::stop_token stop) {
    const bool plainGet = postBody == nullptr && !keepNon200Body;
    if (plainGet && plainGetOn_ == h && stop.stop_possible() == plainGetStoppable_) {
      url_ = std::move(url);
      transfer_ = Transfer{};
      transfer_.maxBytes = limits.MaxReplyBytes;
      transfer_.stop = std::move(stop);
      errbuf_[0] = '\0';
      curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
      return;
    }
    plainGetOn_ = plainGet ? h : nullptr;
    plainGetStoppable_ = stop.stop_possible();
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    url_ = std::move(url);
    method_ = postBody != nullptr ? "POST" : "GET";
    maxBytes_ = limits.MaxReplyBytes;
    transfer_ = Transfer{};
    transfer_.maxBytes = limits.MaxReplyBytes;
    transfer_.keepNon200Body = keepNon200Body;
    transfer_.stop = std::move(stop);
    errbuf_[0] = '\0';

    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.RequestTimeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxReplyBytes));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer_);
    curl_easy_setopt(h, CURLOPT_PRIVATE, this);
    if (transfer_.stop.stop_possible()) {
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer_);
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    if (postBody != nullptr) {
      headers_ = curl_slist_append(headers_, "Content-Type: application/json");
      // libcurl would otherwise add "Expect: 100-continue" to large bodies
      // and wait for the node's go-ahead.
      headers_ = curl_slist_append(headers_, "Expect:");
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
  }

  // The outcome of the finished transfer on `h`.
  Result<HttpReply> Finish(CURL* h, CURLcode rc) {
    if (transfer_.cancelled || (rc != CURLE_OK && transfer_.stop.stop_requested())) return Fail(Cancelled());
    if (transfer_.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      return Fail(fmt::format("{} {}: reply larger than {} bytes", method_, url_, maxBytes_));
    }
    if (rc != CURLE_OK) {
      std::string reason = errbuf_[0] != '\0' ? std::string(errbuf_) : curl_easy_strerror(rc);
      // libcurl's text for a failed connect says only that it failed; the
      // system's reason ("Connection refused", "No route to host") says why.
      long osErrno = 0;
      if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK && osErrno != 0) {
        std::string cause = SystemMessage(static_cast<int>(osErrno));
        if (reason.find(cause) == std::string::npos) reason += fmt::format(" ({})", cause);
      }
      return Fail(fmt::format("{} {}: {}", method_, url_, reason));
    }
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    HttpReply reply;
    reply.Code = code;
    reply.StatusLine = transfer_.code == code ? std::move(transfer_.statusLine) : fmt::format("{}", code);
    reply.Body = std::move(transfer_.body);
    return reply;
  }

  const std::string& url() const { return url_; }

  Error Cancelled() const { return CancelledError(method_, url_); }
  static Error CancelledError(std::string_view method, std::string_view url) {
    return Error(fmt::format("{} {}: request cancelled", method, url));
  }

 private:
  std::string url_;
  std::string_view method_;
  std::size_t maxBytes_ = 0;
  Transfer transfer_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  curl_slist* headers_ = nullptr;
  CURL* plainGetOn_ = nullptr;
  bool plainGetStoppable_ = false;
};

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

}  // namespace

// A multi handle with the easy handles its transfers ran on. Connections
// opened by transfers on a multi handle stay in that handle's cache, not
// the easy handles', so keeping the session keeps them open.
struct MultiSession {
  Multi multi;
  std::vector<Handle> handles;
};

struct HttpFetcher::HandlePool {
  std::mutex mu;
  // Easy handles for single requests, each with its own connection.
  std::vector<Handle> idle;
  std::vector<std::unique_ptr<MultiSession>> idleSessions;

  std::unique_ptr<MultiSession> TakeSession() {
    {
      std::lock_guard lock(mu);
      if (!idleSessions.empty()) {
        std::unique_ptr<MultiSession> session = std::move(idleSessions.back());
        idleSessions.pop_back();
        return session;
      }
    }
    auto session = std::make_unique<MultiSession>();
    session->multi.reset(curl_multi_init());
    if (session->multi) curl_multi_setopt(session->multi.get(), CURLMOPT_MAXCONNECTS, kMaxMultiConnections);
    return session;
  }

  void GiveSession(std::unique_ptr<MultiSession> session) {
    std::lock_guard lock(mu);
    if (idleSessions.size() < kMaxIdleSessions) idleSessions.push_back(std::move(session));
  }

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

Result<HttpReply> HttpFetcher::Perform(const std::string& url, const std::string* postBody, bool keepNon200Body,
                                       std::stop_token stop) const {
  if (stop.stop_requested()) return Fail(Request::CancelledError(postBody ? "POST" : "GET", url));
  Handle handle = pool_->Take();
  if (!handle) {
    return Fail(fmt::format("{} {}: cannot create an HTTP client handle", postBody ? "POST" : "GET", url));
  }
  Request request;
  request.Configure(handle.get(), limits_, url, postBody, keepNon200Body, std::move(stop));
  CURLcode rc = curl_easy_perform(handle.get());
  Result<HttpReply> reply = request.Finish(handle.get(), rc);
  // A handle whose transfer failed may hold a broken connection; let it go.
  if (reply) pool_->Give(std::move(handle));
  return reply;
}

void HttpFetcher::GetInOrder(std::uint64_t count, unsigned window,
                             const std::function<std::string(std::uint64_t)>& urlOf,
                             const std::function<bool(std::uint64_t, const std::string&, Result<HttpReply>)>& onReply,
                             std::stop_token stop, Window mode) const {
  if (count == 0) return;
  if (window == 0) window = 1;
  if (window > count) window = static_cast<unsigned>(count);
  // Replies may arrive out of order; those ahead of the next one to hand
  // over wait here, and no request is started further ahead than this.
  const std::uint64_t lookahead = std::uint64_t{window} * 4;

  std::unique_ptr<MultiSession> session = pool_->TakeSession();
  CURLM* const multi = session->multi.get();
  struct Slot {
    Handle handle;
    Request request;
    std::uint64_t index = 0;
    bool busy = false;
  };
  // Slots (each with its own connection) are added as the window grows,
  // so connections are opened a few at a time rather than all at once.
  std::vector<std::unique_ptr<Slot>> slots;
  auto addSlot = [&] {
    auto slot = std::make_unique<Slot>();
    if (!session->handles.empty()) {
      slot->handle = std::move(session->handles.back());
      session->handles.pop_back();
    } else {
      slot->handle.reset(curl_easy_init());
    }
    if (!slot->handle) return false;
    slots.push_back(std::move(slot));
    return true;
  };
  AdaptiveWindow inFlight(window, mode == Window::kFixed ? window : std::min(window, kInitialWindow),
                          AdaptiveWindow::Clock::now());
  struct Done {
    std::string url;
    Result<HttpReply> reply;
  };
  std::map<std::uint64_t, Done> ready;
  std::uint64_t nextToStart = 0;
  std::uint64_t nextToHand = 0;
  std::size_t busy = 0;
  bool done = multi == nullptr || !addSlot();
  if (done) {
    // Without libcurl's resources nothing can be fetched; report it on the
    // first item as any failed request would be.
    std::string url = urlOf(0);
    onReply(0, url, Fail(fmt::format("GET {}: cannot create an HTTP client handle", url)));
  }

  {
    // A stop request wakes the wait for the network below; the callback ends
    // with this block, before the multi handle may pass to another run.
    std::stop_callback wake(stop, [m = multi] {
      if (m != nullptr) curl_multi_wakeup(m);
    });
    while (!done && nextToHand < count) {
      if (stop.stop_requested() && !ready.contains(nextToHand)) {
        std::string url = urlOf(nextToHand);
        onReply(nextToHand, url, Fail(Request::CancelledError("GET", url)));
        break;
      }
      while (slots.size() < inFlight.Size() && addSlot()) {
      }
      for (auto& slotPtr : slots) {
        Slot* slot = slotPtr.get();
        if (busy >= inFlight.Size() || nextToStart >= count || nextToStart >= nextToHand + lookahead) break;
        if (slot->busy) continue;
        slot->index = nextToStart++;
        slot->request.Configure(slot->handle.get(), limits_, urlOf(slot->index), nullptr, false, stop);
        slot->busy = true;
        ++busy;
        curl_multi_add_handle(multi, slot->handle.get());
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      bool finished = false;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        finished = true;
        Request* request = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&request));
        for (auto& slot : slots) {
          if (&slot->request != request) continue;
          ready.emplace(slot->index, Done{request->url(), request->Finish(slot->handle.get(), msg->data.result)});
          curl_multi_remove_handle(multi, slot->handle.get());
          slot->busy = false;
          --busy;
          break;
        }
      }
      for (auto it = ready.find(nextToHand); it != ready.end(); it = ready.find(nextToHand)) {
        Done item = std::move(it->second);
        ready.erase(it);
        if (!onReply(nextToHand++, item.url, std::move(item.reply))) {
          done = true;
          break;
        }
        if (mode == Window::kAdaptive) inFlight.Delivered(AdaptiveWindow::Clock::now());
      }
      // Wait for the network only when this round freed no connection and
      // something is in flight; otherwise the next round puts the free
      // connections back to work at once.
      if (!done && nextToHand < count && !finished && busy > 0) {
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      }
    }
  }
  bool clean = true;
  for (auto& slot : slots) {
    if (slot->busy) {
      curl_multi_remove_handle(multi, slot->handle.get());
      clean = false;
    }
    session->handles.push_back(std::move(slot->handle));
  }
  // A run that ended with transfers under way leaves their connections
  // half used; only a multi handle whose transfers all finished is kept.
  if (multi != nullptr && clean) pool_->GiveSession(std::move(session));
}

}  // namespace vlt::chain
