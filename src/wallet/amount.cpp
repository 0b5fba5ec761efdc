#include "wallet/amount.h"

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "base/text.h"

namespace vlt::wallet {
namespace {

constexpr std::size_t kDecimals = 8;
constexpr std::int64_t kMaxWholeVLT = std::numeric_limits<std::int64_t>::max() / kAtomsPerVLT;

Error IntegerSyntaxError(std::string_view piece) {
  return Error(fmt::format("parsing {}: invalid syntax", Quote(piece)));
}

// A decimal integer with an optional sign that fits 64 bits. Characters are
// read left to right and the first problem met is the one reported.
Result<std::int64_t> ParseInt64(std::string_view piece) {
  std::string_view digits = piece;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return Fail(IntegerSyntaxError(piece));
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return Fail(IntegerSyntaxError(piece));
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - d) / 10) {
      return Fail(fmt::format("parsing {}: value out of range", Quote(piece)));
    }
    value = value * 10 + d;
  }
  if (negative) return static_cast<std::int64_t>(0 - value);
  return static_cast<std::int64_t>(value);
}

std::vector<std::string_view> SplitPoints(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) break;
    pieces.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::optional<std::int64_t> AddAtoms(std::int64_t sum, std::int64_t value) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(sum, value, &out)) return std::nullopt;
  return out;
}

Result<std::int64_t> ParseVLTAmount(std::string_view text) {
  const std::string_view trimmed = TrimSpace(text);
  if (trimmed.empty()) return Fail("empty amount");
  if (trimmed[0] == '-') return Fail("amount must not be negative");
  const std::vector<std::string_view> pieces = SplitPoints(trimmed);
  if (pieces.size() > 2) return Fail(fmt::format("invalid amount {}", Quote(trimmed)));

  // The whole part is read before the decimals are counted.
  Result<std::int64_t> whole = ParseInt64(pieces[0]);
  if (!whole) return Fail(whole.error());

  std::int64_t fraction = 0;
  if (pieces.size() == 2) {
    const std::size_t places = RuneCount(pieces[1]);
    if (places > kDecimals) return Fail("too many decimal places");
    const std::string padded = std::string(pieces[1]) + std::string(kDecimals - places, '0');
    for (char c : padded) {
      if (c < '0' || c > '9') return Fail(IntegerSyntaxError(padded));
      fraction = fraction * 10 + (c - '0');
    }
  }

  // The whole part is never negative here: a leading "-" was refused above
  // and the reader refuses a sign after "+".
  if (*whole > kMaxWholeVLT ||
      *whole * kAtomsPerVLT > std::numeric_limits<std::int64_t>::max() - fraction) {
    return Fail("amount overflow");
  }
  return *whole * kAtomsPerVLT + fraction;
}

std::string FormatVLT(std::int64_t atoms) {
  // Work on the magnitude as unsigned so the most negative value has one.
  const bool negative = atoms < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(atoms) : static_cast<std::uint64_t>(atoms);
  const auto per = static_cast<std::uint64_t>(kAtomsPerVLT);
  return fmt::format("{}{}.{:08d}", negative ? "-" : "", magnitude / per, magnitude % per);
}

}  // namespace vlt::wallet
