// Wall-clock instants in UTC and their RFC 3339 text form.
//
// `Timestamp` covers years 1 to 9999 with nanosecond precision, so the zero
// value (0001-01-01T00:00:00Z) that a missing time decodes to round-trips.
// Pure value type; all functions are thread-safe.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vlt {

struct Timestamp {
  // Seconds since 1970-01-01T00:00:00Z (negative before it) and the
  // nanoseconds within that second, always in [0, 1e9).
  std::int64_t unix_seconds = kZeroUnixSeconds;
  std::int32_t nanos = 0;

  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01

  bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }
  auto operator<=>(const Timestamp&) const = default;

  static Timestamp Now();
  static Timestamp FromUnix(std::int64_t seconds, std::int32_t nanos = 0);
};

// "2026-06-01T08:15:00.123456Z": as many fraction digits as needed, none
// when the fraction is zero.
std::string FormatRFC3339Nano(Timestamp t);
// "2026-06-01T08:15:00Z": fractions dropped.
std::string FormatRFC3339Seconds(Timestamp t);
// A compact stamp for file names: "20260601T081500Z".
std::string FormatCompactStamp(Timestamp t);

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)" and converts it
// to UTC. Lower-case "t" and "z" are accepted.
[[nodiscard]] Result<Timestamp> ParseRFC3339(std::string_view text);

}  // namespace vlt
