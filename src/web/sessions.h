// Browser sessions of the local web service. When the service has an API
// token, the sign-in page checks it once and gives the browser a session id
// in a cookie; the server keeps the ids it gave out and accepts a request
// that brings one of them.
//
// An id is 32 bytes from the secure random source, written as 64 hex
// digits, and is compared in constant time. Ids live in memory only: they
// end with the process, after `kSessionLifetime`, or on sign-out, and at
// most `kMaxSessions` are kept (a new one pushes out the oldest). Ids are
// secrets: nothing here prints or logs them. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "web/http.h"

namespace vlt::web {

inline constexpr std::chrono::hours kSessionLifetime{12};
inline constexpr std::size_t kMaxSessions = 32;

class SessionStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // `clock` is the steady clock unless a test gives its own.
  explicit SessionStore(Clock clock = {});

  // A new session id, or the random source's error.
  Result<std::string> Create();
  // Whether `id` is a live session. Every stored id is compared, so the
  // time taken does not depend on which one (if any) matches.
  bool Valid(std::string_view id) const;
  // Ends the session `id`; unknown ids are ignored.
  void End(std::string_view id);

 private:
  struct Session {
    std::string id;
    std::chrono::steady_clock::time_point created;
  };
  // Drops sessions past their lifetime. Expects mu_ to be held.
  void expireLocked(std::chrono::steady_clock::time_point now);

  Clock clock_;
  mutable std::mutex mu_;
  std::vector<Session> sessions_;  // oldest first
};

// The cookie that carries the session id: sent back only to this service
// (no Domain), never readable by scripts, and never sent with requests
// that another site starts. No Secure flag: the service speaks plain HTTP.
inline constexpr std::string_view kSessionCookieName = "vltwallet_session";
// The Set-Cookie value that gives the browser `id`.
std::string SessionCookie(std::string_view id);
// The Set-Cookie value that makes the browser forget its session.
std::string ExpiredSessionCookie();
// Every value of the session cookie in the request's Cookie headers.
std::vector<std::string> SessionCookieValues(const HttpRequest& request);

}  // namespace vlt::web
