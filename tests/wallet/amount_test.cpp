/*
 * Checks how wallet amounts are read from text, printed and added, with 100,000,000 atoms to one
 * VLT and sums held in signed 64-bit integers. Tables pin each direction on its own, and a round
 * trip then feeds parsed amounts back to the formatter. Error messages are compared in full, so
 * the order of the parser's checks is part of what is tested.
 */
#include "wallet/amount.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vlt::wallet {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ParseVLTAmountTest, AcceptedTexts) {
  struct Case {
    std::string text;
    std::int64_t atoms;
  };
  // The decimals are filled up with zeros to eight digits and added to the whole part: "1.5" gives
  // 1 * 100000000 + 50000000.
  const std::vector<Case> cases = {
      {"1", 100000000},
      {"1.5", 150000000},
      {"0.00000001", 1},
      {"5.", 500000000},
      {"+2", 200000000},
      {" 0.1 ", 10000000},
      {"\t\u00a00.1\u3000\n", 10000000},  // Unicode blanks around
      {"0", 0},
      {"0.0", 0},
      {"007.50", 750000000},
      {"92233720368.54775807", kMax},
      {"92233720368", 9223372036800000000},
  };
  for (const Case& c : cases) {
    Result<std::int64_t> atoms = ParseVLTAmount(c.text);
    ASSERT_TRUE(atoms.has_value()) << c.text << ": " << atoms.error().message();
    EXPECT_EQ(*atoms, c.atoms) << c.text;
  }
}

TEST(ParseVLTAmountTest, RefusedTextsInTheOrderOfTheChecks) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Filling up happens before the decimals are parsed, so "0.-1" reports "-1000000". Overflow can
  // come from the sum, as in 92233720368.54775808, one atom above kMax, or from the multiplication
  // alone, as in 92233720369.
  const std::vector<Case> cases = {
      {"", "empty amount"},
      {" \t\n", "empty amount"},
      {"-0", "amount must not be negative"},
      {" -1.5", "amount must not be negative"},
      {"1.2.3", "invalid amount \"1.2.3\""},
      {" x.y.z ", "invalid amount \"x.y.z\""},
      {".5", "parsing \"\": invalid syntax"},
      {"1,5", "parsing \"1,5\": invalid syntax"},
      {"+", "parsing \"+\": invalid syntax"},
      {"+-1", "parsing \"+-1\": invalid syntax"},
      {"1e3", "parsing \"1e3\": invalid syntax"},
      {"12345678901234567890", "parsing \"12345678901234567890\": value out of range"},
      {"9223372036854775808.1", "parsing \"9223372036854775808\": value out of range"},
      // The whole part is read before the decimals are counted.
      {"x.123456789", "parsing \"x\": invalid syntax"},
      {"1.123456789", "too many decimal places"},
      {"0.-1", "parsing \"-1000000\": invalid syntax"},
      {"0.+1", "parsing \"+1000000\": invalid syntax"},
      {"0.1 2", "parsing \"1 200000\": invalid syntax"},
      {"92233720368.54775808", "amount overflow"},
      {"92233720369", "amount overflow"},
      {"9223372036854775807", "amount overflow"},
  };
  for (const Case& c : cases) {
    Result<std::int64_t> atoms = ParseVLTAmount(c.text);
    // The value is streamed only when the assertion fails, which is when there is one to read.
    ASSERT_FALSE(atoms.has_value()) << c.text << " gave " << *atoms;
    EXPECT_EQ(atoms.error().message(), c.message) << c.text;
  }
}

TEST(FormatVLTTest, SignWholePartAndEightDecimals) {
  struct Case {
    std::int64_t atoms;
    std::string text;
  };
  // For -1 and -50000000 the whole part is 0, so the sign cannot be taken from it. kMin has no
  // positive counterpart in 64 bits, so plain negation would overflow.
  const std::vector<Case> cases = {
      {0, "0.00000000"},
      {10000, "0.00010000"},
      {150000000, "1.50000000"},
      {-250000000, "-2.50000000"},
      {-1, "-0.00000001"},
      {-50000000, "-0.50000000"},
      {kMax, "92233720368.54775807"},
      {kMin, "-92233720368.54775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatVLT(c.atoms), c.text) << c.atoms;
}

TEST(FormatVLTTest, FormatOfParseGivesTheCanonicalText) {
  // Each text has its eight decimals already, so only the plus sign and leading zeros need
  // removing below.
  for (std::string text : {"0.00000001", "+1.50000000", "000123.45678900", "92233720368.54775807"}) {
    Result<std::int64_t> atoms = ParseVLTAmount(text);
    ASSERT_TRUE(atoms.has_value()) << text;
    std::string canonical = text;
    if (canonical[0] == '+') canonical.erase(0, 1);
    canonical.erase(0, canonical.find_first_not_of('0'));
    // Stripping zeros also takes the one before the point: "0.00000001" becomes ".00000001" and
    // gets its zero back here.
    if (canonical[0] == '.') canonical.insert(0, "0");
    EXPECT_EQ(FormatVLT(*atoms), canonical);
  }
}

TEST(AddAtomsTest, ExactSumsOrNothing) {
  struct Case {
    std::int64_t a, b;
    std::optional<std::int64_t> sum;
  };
  // kMax - 1 + 1 just fits and kMax + 1 does not; operands of opposite sign cannot overflow, so
  // kMax + kMin is exactly -1.
  const Case cases[] = {
      {2, 3, 5},          {-5, 3, -2},        {kMax, 0, kMax},         {kMax - 1, 1, kMax},
      {kMax, kMin, -1},   {kMax, 1, std::nullopt}, {kMax, kMax, std::nullopt},
      {kMin, -1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AddAtoms(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace vlt::wallet
