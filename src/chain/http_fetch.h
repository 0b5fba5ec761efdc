// HTTP requests to the node over libcurl: the one place that talks to the
// platform's HTTP stack and turns its failures into error values.
//
// Redirects are followed (at most 10, http and https only), proxies come
// from the environment as libcurl reads them, TLS peers and host names are
// verified, and only http and https URLs are fetched at all. Each request
// has a connect time-out and an overall time-out, and replies above a size
// limit are refused.
//
// An HttpFetcher is safe for concurrent use. It keeps a pool of libcurl
// easy handles: a request borrows one (or makes one) and gives it back, so
// the handle's live connection is reused by the next request to the same
// node, and concurrent requests each use their own connection. A run of
// GetInOrder borrows a multi handle together with the connections it keeps
// (one per request that was in flight) and gives it back afterwards, so
// the next run to the same node finds them open.
//
// Every request takes a stop token. Once stop is requested, requests not
// yet started fail at once and those under way are aborted (libcurl checks
// at least once a second, more often while data flows); either way the
// error is "<METHOD> <url>: request cancelled".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <stop_token>
#include <string_view>

#include "base/error.h"

namespace vlt::chain {

struct HttpLimits {
  std::chrono::milliseconds ConnectTimeout{10'000};
  std::chrono::milliseconds RequestTimeout{60'000};
  std::size_t MaxReplyBytes = std::size_t{64} << 20;
};

struct HttpReply {
  long Code = 0;
  // The status code and the reason phrase as the server sent them, e.g.
  // "404 Not Found" (the standard phrase when the server sent none).
  std::string StatusLine;
  // Empty unless the caller asked for it (see Perform).
  std::string Body;
};

class HttpFetcher {
 public:
  explicit HttpFetcher(HttpLimits limits);
  ~HttpFetcher();
  HttpFetcher(const HttpFetcher&) = delete;
  HttpFetcher& operator=(const HttpFetcher&) = delete;

  // GET when `postBody` is null, else POST of `postBody` as
  // "application/json". The body of a reply whose status is not 200 is
  // kept only when `keepNon200Body` is set; it is otherwise discarded as it
  // arrives. Transport failures (including time-outs and the size limit)
  // fail with "<METHOD> <url>: <libcurl's message>".
  [[nodiscard]] Result<HttpReply> Perform(const std::string& url, const std::string* postBody,
                                          bool keepNon200Body, std::stop_token stop = {}) const;

  // How many requests a GetInOrder run keeps in flight: a window that
  // starts with a few and opens more while that raises the number of
  // replies handed over per second (adaptive_window.h), for long runs; or
  // the whole window from the start, for short ones.
  enum class Window : std::uint8_t { kAdaptive, kFixed };

  // GETs urlOf(i) for i in [0, count) with up to `window` requests in
  // flight (one connection each, driven by libcurl's multi interface on
  // the calling thread, the window as `mode` says) and hands every outcome
  // to onReply(i, url, reply) strictly in index order, also on the calling
  // thread. Bodies of non-200 replies are discarded. Stops as soon as
  // onReply returns false. Replies are never more than a few windows ahead
  // of the one handed over, so memory stays bounded however long the run.
  // Once `stop` is requested, the next index to hand over gets the
  // cancellation error (unless its reply is already in) and the run ends
  // after it.
  void GetInOrder(std::uint64_t count, unsigned window, const std::function<std::string(std::uint64_t)>& urlOf,
                  const std::function<bool(std::uint64_t, const std::string&, Result<HttpReply>)>& onReply,
                  std::stop_token stop = {}, Window mode = Window::kAdaptive) const;

 private:
  struct HandlePool;
  HttpLimits limits_;
  std::unique_ptr<HandlePool> pool_;
};

}  // namespace vlt::chain
