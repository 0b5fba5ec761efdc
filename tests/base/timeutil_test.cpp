/*
 * Checks timestamps as RFC 3339 text in both directions, with output in UTC. Formatting runs from
 * known seconds and nanoseconds, parsing from texts that must survive a round trip or be refused.
 */
#include "base/timeutil.h"

#include <gtest/gtest.h>

namespace vlt {
namespace {

TEST(TimeFormatTest, UsesAsManyFractionDigitsAsNeeded) {
  // Trailing zeros of the fraction are dropped: 500000000 ns becomes ".5", 1 ns needs all nine
  // digits, and 0 leaves out the point as well.
  const struct {
    std::int64_t secs;
    std::int32_t nanos;
    std::string want;
  } cases[] = {
      {1780301700, 123456000, "2026-06-01T08:15:00.123456Z"},
      {1780301700, 0, "2026-06-01T08:15:00Z"},
      {1780301700, 500000000, "2026-06-01T08:15:00.5Z"},
      {1780301700, 1, "2026-06-01T08:15:00.000000001Z"},
      {0, 0, "1970-01-01T00:00:00Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339Nano(Timestamp::FromUnix(c.secs, c.nanos)), c.want);
  }
  // The seconds form cuts off the fraction.
  EXPECT_EQ(FormatRFC3339Seconds(Timestamp::FromUnix(1780301700, 123456000)),
            "2026-06-01T08:15:00Z");
  // A default Timestamp is the first moment of year 1, not 1970; Unix time 0 in the table above is
  // an ordinary date.
  EXPECT_EQ(FormatRFC3339Nano(Timestamp{}), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(Timestamp{}.IsZero());
}

TEST(TimeParseTest, RoundTripsAndConvertsOffsetsToUtc) {
  for (const char* text : {"2026-06-01T08:15:00.123456Z", "0001-01-01T00:00:00Z",
                           "2026-12-31T23:59:59.999999999Z"}) {
    auto t = ParseRFC3339(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_EQ(FormatRFC3339Nano(*t), text);
  }
  // 10:15 at two hours ahead of UTC is 08:15 UTC, and the original offset is not kept.
  auto shifted = ParseRFC3339("2026-06-01T10:15:00+02:00");
  ASSERT_TRUE(shifted.has_value());
  EXPECT_EQ(FormatRFC3339Nano(*shifted), "2026-06-01T08:15:00Z");
}

TEST(TimeParseTest, RejectsMalformedTexts) {
  // Covers a missing time, month 13, 30 February, a missing zone, a point without digits and text
  // after the Z.
  for (const char* text : {"", "2026-06-01", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                           "2026-06-01T08:15:00", "2026-06-01T08:15:00.Z",
                           "2026-06-01T08:15:00Zjunk"}) {
    EXPECT_FALSE(ParseRFC3339(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace vlt
