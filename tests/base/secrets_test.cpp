/*
 * Checks the helpers for secret data: equality of byte strings and overwriting a buffer in place.
 * Results alone are compared here; the time a comparison takes is not measured.
 */
#include "base/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlt {
namespace {

TEST(SecretsTest, ConstantTimeEqualComparesBytesAndLength) {
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_TRUE(ConstantTimeEqual("token", "token"));
  EXPECT_FALSE(ConstantTimeEqual("token", "tokem"));
  EXPECT_FALSE(ConstantTimeEqual("token", "token "));
  EXPECT_FALSE(ConstantTimeEqual("", "x"));
  // The explicit length 3 keeps the byte after the NUL, so the next line fails if comparison stops
  // at the NUL.
  EXPECT_TRUE(ConstantTimeEqual(std::string("a\0b", 3), std::string("a\0b", 3)));
  EXPECT_FALSE(ConstantTimeEqual(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(SecretsTest, WipeOverwritesEveryByteAndKeepsTheSize) {
  std::string text = "passphrase";
  SecureWipe(text);
  // "passphrase" has ten characters, so ten zero bytes must remain.
  EXPECT_EQ(text, std::string(10, '\0'));
  std::vector<std::uint8_t> bytes{1, 2, 3};
  SecureWipe(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0}));
  SecureWipe(nullptr, 0);  // nothing to do, and no fault
}

}  // namespace
}  // namespace vlt
