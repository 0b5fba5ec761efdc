/*
 * Checks that session ids are accepted until they are ended, expire or are pushed out by newer
 * ones, and that the cookie helpers write and read them. The fixture hands the store a clock that
 * reads a member variable, so the tests move time by changing that variable and never sleep. The
 * cookie test needs no store, as those helpers work on plain strings and request headers.
 */
#include "web/sessions.h"

#include <gtest/gtest.h>

#include <set>

namespace vlt::web {
namespace {

using Clock = std::chrono::steady_clock;

class SessionStoreTest : public ::testing::Test {
 protected:
  // Declared before the store, so it is already initialised whenever the store calls the clock.
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1000);
  // The lambda captures `this` and reads `now_` at each call, so a later change to `now_` is seen
  // by the existing store.
  SessionStore store_{[this] { return now_; }};
};

TEST_F(SessionStoreTest, KnowsTheIdsItGaveOutUntilTheyEnd) {
  Result<std::string> a = store_.Create();
  Result<std::string> b = store_.Create();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(store_.Valid(*a));
  EXPECT_TRUE(store_.Valid(*b));

  std::string altered = *a;
  // The last digit is swapped for another hex digit, so the altered id has the right length and
  // alphabet and can be refused only for its value.
  altered.back() = altered.back() == '0' ? '1' : '0';
  for (const std::string& other : {altered, a->substr(0, 63), *a + "0", std::string()}) {
    EXPECT_FALSE(store_.Valid(other)) << other;
  }

  store_.End(*a);
  EXPECT_FALSE(store_.Valid(*a));
  EXPECT_TRUE(store_.Valid(*b));
  // Ending an id the store does not know must leave the other sessions alone.
  store_.End("unknown");
  EXPECT_TRUE(store_.Valid(*b));
}

TEST_F(SessionStoreTest, SessionsExpireAfterTheirLifetime) {
  Result<std::string> id = store_.Create();
  ASSERT_TRUE(id);
  // The limit is exclusive: valid one second before the full lifetime, invalid exactly at it. The
  // check in between also shows that using a session does not extend it.
  now_ += kSessionLifetime - std::chrono::seconds(1);
  EXPECT_TRUE(store_.Valid(*id));
  now_ += std::chrono::seconds(1);
  EXPECT_FALSE(store_.Valid(*id));
}

TEST_F(SessionStoreTest, KeepsTheNewestSessionsOnly) {
  std::vector<std::string> ids;
  // The clock stands still in this loop, so all sessions have the same age. Which ones are oldest
  // must therefore come from the order of creation; two over the limit drops ids 0 and 1.
  for (std::size_t i = 0; i < kMaxSessions + 2; ++i) {
    Result<std::string> id = store_.Create();
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  EXPECT_FALSE(store_.Valid(ids[0]));
  EXPECT_FALSE(store_.Valid(ids[1]));
  for (std::size_t i = 2; i < ids.size(); ++i) EXPECT_TRUE(store_.Valid(ids[i])) << i;
}

TEST(SessionCookieTest, WritesAndReadsTheCookie) {
  EXPECT_EQ(SessionCookie("ab12"), "vltwallet_session=ab12; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(ExpiredSessionCookie(),
            "vltwallet_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
  HttpRequest request;
  // Header names differ in case, and the value `one ` loses its trailing blank. The third header
  // has names that merely contain the cookie's name and a piece without an equals sign; none of
  // them may be returned.
  request.headers.emplace("Cookie", "theme=dark; vltwallet_session=one ;x=y");
  request.headers.emplace("cookie", "vltwallet_session=two");
  request.headers.emplace("Cookie", "not_vltwallet_session=three; vltwallet_sessionx=four; junk");
  EXPECT_EQ(SessionCookieValues(request), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(SessionCookieValues(HttpRequest{}).empty());
}

}  // namespace
}  // namespace vlt::web
