/*
 * Converts between Unix seconds and calendar fields, and builds the RFC 3339 formatting and
 * parsing on that. Formatting splits the seconds with CivilFromUnix; parsing checks the fields,
 * then goes back through DaysFromCivil and subtracts the zone offset. Both directions count years
 * from March and group them into 400-year eras of 146097 days.
 */
#include "base/timeutil.h"

#include <fmt/format.h>

#include <chrono>

namespace vlt {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: year -1 falls in
  // era -1 as year 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01: era 4 gives 584388, and year
  // 369 with day 306 gives 135080.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

Civil CivilFromUnix(std::int64_t seconds) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rem = seconds % kSecondsPerDay;
  // Keeps the time of day non-negative before 1970: second -1 becomes day -1 with remainder 86399,
  // that is 23:59:59.
  if (rem < 0) {
    rem += kSecondsPerDay;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing, so even the era's last day, 146096, gives 145999 /
  // 365 = 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return Civil{y, m, d, static_cast<unsigned>(rem / 3600),
               static_cast<unsigned>(rem / 60 % 60), static_cast<unsigned>(rem % 60)};
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; ParseRFC3339 tests the month first.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, unsigned& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

}  // namespace

Timestamp Timestamp::Now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  std::int64_t secs = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  // One nanosecond before the epoch becomes second -1 with 999999999 nanoseconds, which keeps
  // `nanos` non-negative.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  return FromUnix(secs, static_cast<std::int32_t>(frac));
}

Timestamp Timestamp::FromUnix(std::int64_t seconds, std::int32_t nanos) {
  Timestamp t;
  t.unix_seconds = seconds;
  t.nanos = nanos;
  return t;
}

std::string FormatRFC3339Seconds(Timestamp t) {
  const Civil c = CivilFromUnix(t.unix_seconds);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

std::string FormatRFC3339Nano(Timestamp t) {
  std::string out = FormatRFC3339Seconds(t);
  if (t.nanos != 0) {
    // Padding to nine digits keeps leading zeros: 5000000 becomes "005000000", then ".005" before
    // the "Z".
    std::string frac = fmt::format("{:09}", t.nanos);
    while (frac.back() == '0') frac.pop_back();
    out.insert(out.size() - 1, "." + frac);
  }
  return out;
}

std::string FormatCompactStamp(Timestamp t) {
  const Civil c = CivilFromUnix(t.unix_seconds);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

Result<Timestamp> ParseRFC3339(std::string_view text) {
  auto bad = [&] {
    return Fail(fmt::format("parsing time \"{}\": not an RFC 3339 time", text));
  };
  unsigned year, month, day, hour, minute, second;
  // The length test precedes the direct indexing; 20 is the shortest full form, ending in "Z".
  if (!ReadDigits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !ReadDigits(text, 5, 2, month) || text[7] != '-' || !ReadDigits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !ReadDigits(text, 11, 2, hour) ||
      text[13] != ':' || !ReadDigits(text, 14, 2, minute) || text[16] != ':' ||
      !ReadDigits(text, 17, 2, second)) {
    return bad();
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return Fail(fmt::format("parsing time \"{}\": value out of range", text));
  }
  std::size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are read but dropped, so `nanos` can't overflow.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return bad();
    // Scales a short fraction to nanoseconds: ".5" becomes 500000000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  std::int64_t offset = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    unsigned oh, om;
    if (!ReadDigits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !ReadDigits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    offset = (text[pos] == '+' ? 1 : -1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != text.size()) return bad();
  // Local time is ahead of UTC for a positive offset, hence the subtraction: 10:00+02:00 is
  // 08:00Z.
  const std::int64_t seconds = DaysFromCivil(year, month, day) * kSecondsPerDay +
                               hour * 3600 + minute * 60 + second - offset;
  return Timestamp::FromUnix(seconds, nanos);
}

}  // namespace vlt
