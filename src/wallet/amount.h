// Amounts: atoms (1 VLT = 100,000,000 atoms, a signed 64-bit integer) and
// their text form for people, a whole part and at most eight decimals with
// "." as the point and no unit. Only human-facing text uses these forms; the
// node's JSON and the API carry atoms as integers.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vlt::wallet {

inline constexpr std::int64_t kAtomsPerVLT = 100'000'000;

// sum + value, or nullopt when the exact result does not fit 64 bits. Every
// sum of amounts (balances, inputs, payments, fee) is taken through here, so
// no sum can wrap around.
[[nodiscard]] std::optional<std::int64_t> AddAtoms(std::int64_t sum, std::int64_t value);

// Reads a VLT text typed by a user into atoms. Surrounding Unicode blanks
// are ignored; the result is never negative. Checks, in order: "empty
// amount", "amount must not be negative", "invalid amount %q" (more than
// one point), the integer reader's error for the whole part (quoting it,
// "invalid syntax" or "value out of range"), "too many decimal places", the
// integer reader's invalid-syntax error for the padded fraction, "amount
// overflow".
[[nodiscard]] Result<std::int64_t> ParseVLTAmount(std::string_view text);

// "%s%d.%08d": sign, whole VLT, eight decimals ("-0.00000001",
// "1.50000000"). Every int64 value, the most negative included.
std::string FormatVLT(std::int64_t atoms);

}  // namespace vlt::wallet
