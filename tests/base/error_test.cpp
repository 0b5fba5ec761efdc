/*
 * Exercises the error values the rest of the program returns: wrapping under a prefix, matching a
 * named kind, Result and FirstError.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace vlt {
namespace {

const ErrorKind kTestNotFound("thing not found");
const ErrorKind kOtherKind("thing not found");  // same text, other identity

TEST(ErrorTest, WrapPrefixesTextAndKeepsCause) {
  Error inner("invalid syntax");
  Error outer = Error::Wrap("amount", inner);
  EXPECT_EQ(outer.message(), "amount: invalid syntax");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->message(), "invalid syntax");
}

TEST(ErrorTest, NamedErrorsCompareByIdentityThroughWraps) {
  Error named = kTestNotFound();
  // The named error sits two causes deep, so Is has to follow the whole chain, while the message
  // gains its prefixes from the inside out.
  Error wrapped = Error::Wrap("load", Error::Wrap("service", named));
  EXPECT_TRUE(wrapped.Is(kTestNotFound));
  EXPECT_FALSE(wrapped.Is(kOtherKind));
  // Equal text is not enough for a match: this error was built from a string and not by calling
  // kTestNotFound.
  EXPECT_FALSE(Error("thing not found").Is(kTestNotFound));
  EXPECT_EQ(wrapped.message(), "load: service: thing not found");
}

TEST(ErrorTest, ResultCarriesValueOrError) {
  auto half = [](int x) -> Result<int> {
    if (x % 2 != 0) return Fail("odd value");
    return x / 2;
  };
  EXPECT_EQ(*half(4), 2);
  ASSERT_FALSE(half(3).has_value());
  EXPECT_EQ(half(3).error().message(), "odd value");
}

TEST(ErrorTest, FirstErrorIsTheEarliestFailureInListOrder) {
  EXPECT_TRUE(FirstError({}));
  EXPECT_TRUE(FirstError({Ok(), Ok()}));
  // Two failures follow a success, so picking the last error, or joining both, would show up in
  // the message.
  Status s = FirstError({Ok(), Fail("second"), Fail("third")});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "second");
}

}  // namespace
}  // namespace vlt
