/*
 * Issues, checks and ends browser session ids, and writes and reads the cookie that carries them.
 * Create, Valid and End touch the shared list only under the mutex, and expired entries are
 * removed when a new session is created. A cookie value taken from a request is only a claim until
 * Valid finds it in the list.
 */
#include "web/sessions.h"

#include <array>
#include <cstdint>

#include "base/secrets.h"
#include "base/text.h"
#include "wallet/secure_random.h"

namespace vlt::web {
namespace {

constexpr std::size_t kIdBytes = 32;

}  // namespace

SessionStore::SessionStore(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

Result<std::string> SessionStore::Create() {
  std::array<std::uint8_t, kIdBytes> bytes{};
  // Drawn before the lock is taken, so a failing random source leaves the list untouched.
  if (Status st = wallet::SecureRandom(bytes); !st) return Fail(st.error());
  std::string id = HexEncode(bytes);
  std::lock_guard lock(mu_);
  // Expired entries go first, so a dead session never costs a live one its place. With 32 still
  // live, the front one makes room and the size stays 32.
  expireLocked(clock_());
  if (sessions_.size() >= kMaxSessions) sessions_.erase(sessions_.begin());
  sessions_.push_back({id, clock_()});
  return id;
}

bool SessionStore::Valid(std::string_view id) const {
  if (id.empty()) return false;
  const auto now = clock_();
  std::lock_guard lock(mu_);
  bool found = false;
  for (const Session& session : sessions_) {
    const bool live = now - session.created < kSessionLifetime;
    // The comparison stands first and |= does not short-circuit, so neither an expired entry nor
    // an earlier match skips a comparison.
    found |= ConstantTimeEqual(session.id, id) && live;
  }
  return found;
}

void SessionStore::End(std::string_view id) {
  std::lock_guard lock(mu_);
  std::erase_if(sessions_, [&](const Session& session) { return ConstantTimeEqual(session.id, id); });
}

void SessionStore::expireLocked(std::chrono::steady_clock::time_point now) {
  std::erase_if(sessions_,
                [&](const Session& session) { return now - session.created >= kSessionLifetime; });
}

std::string SessionCookie(std::string_view id) {
  return std::string(kSessionCookieName) + "=" + std::string(id) +
         "; Path=/; HttpOnly; SameSite=Strict";
}

std::string ExpiredSessionCookie() {
  // Path must match the one in SessionCookie, or the browser would keep the old cookie.
  return std::string(kSessionCookieName) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
}

std::vector<std::string> SessionCookieValues(const HttpRequest& request) {
  std::vector<std::string> values;
  auto [first, last] = request.headers.equal_range("Cookie");
  for (auto it = first; it != last; ++it) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      auto semicolon = rest.find(';');
      std::string_view pair = TrimSpace(rest.substr(0, semicolon));
      rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
      auto equals = pair.find('=');
      if (equals == std::string_view::npos) continue;
      if (TrimSpace(pair.substr(0, equals)) != kSessionCookieName) continue;
      values.emplace_back(TrimSpace(pair.substr(equals + 1)));
    }
  }
  return values;
}

}  // namespace vlt::web
