/*
 * Pins down the JSON text the program writes and how it reads JSON back into structs. The writing
 * tests compare exact bytes: member order, indentation, escapes and the final newline. The reading
 * tests go through DecodeSample, which chains ParseJson, ObjectReader::Open and one Read per
 * field, and so shows how a failure at each stage reaches the caller.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace vlt {
namespace {

TEST(JsonWriteTest, KeepsDeclaredOrderAndIndentsFiles) {
  Json v = Json::object();
  v["version"] = 1;
  v["network"] = "simnet";
  v["keys"] = nullptr;
  v["list"] = Json::array();
  // Members come out in the order they were set, not sorted, an empty array stays on one line, and
  // both encoders end with a newline.
  EXPECT_EQ(EncodeJsonIndented(v),
            "{\n  \"version\": 1,\n  \"network\": \"simnet\",\n  \"keys\": null,\n"
            "  \"list\": []\n}\n");
  EXPECT_EQ(EncodeJsonCompact(v), "{\"version\":1,\"network\":\"simnet\",\"keys\":null,\"list\":[]}\n");
}

TEST(JsonWriteTest, EscapesHtmlCharactersAndReplacesInvalidUtf8) {
  Json v = Json::object();
  // After the markup characters come the three bytes of U+2028 and a lone 0xff. The first is
  // written as an escape; the second is not valid UTF-8 and becomes U+FFFD, the bytes ef bf bd.
  v["label"] = "<b>&\xe2\x80\xa8\xff";
  EXPECT_EQ(EncodeJsonCompact(v),
            "{\"label\":\"\\u003cb\\u003e\\u0026\\u2028\xef\xbf\xbd\"}\n");
  // Each character on its own, and text that needs nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"a<b", "a\\u003cb"},     {"a>b", "a\\u003eb"},
      {"a&b", "a\\u0026b"},     {"\xe2\x80\xa9", "\\u2029"},
      {"plain text", "plain text"}, {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},
  };
  for (const auto& [text, escaped] : cases) {
    // This encoder leaves out the final newline, so the expected text is just the quoted string.
    // The euro sign row shows that other non-ASCII text is not escaped.
    EXPECT_EQ(EncodeJsonCompactNoNewline(Json(text)), "\"" + escaped + "\"") << text;
  }
}

TEST(JsonParseTest, ReadsOnlyTheFirstValue) {
  auto v = ParseJson("{\"a\":1} trailing garbage {");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["a"], 1);
  // Blank input gives "EOF", while input that stops inside a value gives "unexpected EOF", so a
  // caller can tell nothing from something cut short.
  EXPECT_EQ(ParseJson("").error().message(), "EOF");
  EXPECT_EQ(ParseJson(" \n\t").error().message(), "EOF");
  EXPECT_EQ(ParseJson("{\"a\":").error().message(), "unexpected EOF");
  EXPECT_FALSE(ParseJson("nope").has_value());
}

// Target with a string, a signed 64-bit, an unsigned 32-bit and a boolean field. The initial
// values are what a missing or null member leaves in place.
struct Sample {
  std::string name;
  std::int64_t height = 0;
  std::uint32_t index = 0;
  bool pending = false;
};

// Parses, opens the value as an object and fills a Sample, returning the first failure.
Result<Sample> DecodeSample(std::string_view text) {
  auto v = ParseJson(text);
  if (!v) return Fail(v.error());
  auto r = ObjectReader::Open(*v, "Sample");
  if (!r) return Fail(r.error());
  Sample s;
  // All four reads run while the list is built; the loop then returns the earliest failure in this
  // order, even if later fields failed too.
  for (auto st : {r->Read("name", s.name), r->Read("height", s.height),
                  r->Read("index", s.index), r->Read("pending", s.pending)}) {
    if (!st) return Fail(st.error());
  }
  return s;
}

TEST(ObjectReaderTest, MatchesKeysIgnoringCaseWithExactMatchFirst) {
  // The unknown member "extra" is skipped without an error, and "pending" may be absent.
  auto s = DecodeSample(R"({"NAME":"folded","Height":7,"extra":[1,2],"index":3})");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(s->name, "folded");
  EXPECT_EQ(s->height, 7);
  EXPECT_EQ(s->index, 3u);
  auto exact = DecodeSample(R"({"name":"exact","NAME":"folded"})");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->name, "exact");
  // Same members as before in the opposite order: the exact spelling wins wherever it stands, so
  // position alone does not decide.
  auto exactLast = DecodeSample(R"({"NAME":"folded","name":"exact"})");
  ASSERT_TRUE(exactLast.has_value());
  EXPECT_EQ(exactLast->name, "exact");
  // Of several spellings in other letter case, the last one counts.
  auto folds = DecodeSample(R"({"NAME":"first","Name":"second","height":1})");
  ASSERT_TRUE(folds.has_value());
  EXPECT_EQ(folds->name, "second");
}

TEST(ObjectReaderTest, MissingAndNullKeepZeroValues) {
  auto s = DecodeSample(R"({"name":null})");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->name, "");
  EXPECT_EQ(s->height, 0);
  // A bare null opens like an empty object, whereas the array at the end of the next test is
  // refused.
  EXPECT_TRUE(DecodeSample("null").has_value());
}

TEST(ObjectReaderTest, WrongTypesAndOutOfRangeNumbersNameTheField) {
  // The numbers sit just outside what fits: 18446744073709551615 is too large for a signed 64-bit
  // field, and 4294967296 is one more than 32 bits hold. 2.0 is refused although its value is
  // whole, so the spelling counts.
  const struct {
    const char* json;
    const char* field;
  } cases[] = {
      {R"({"name":5})", "Sample.name"},
      {R"({"height":"7"})", "Sample.height"},
      {R"({"height":1.5})", "Sample.height"},
      {R"({"height":18446744073709551615})", "Sample.height"},
      {R"({"index":-1})", "Sample.index"},
      {R"({"index":4294967296})", "Sample.index"},
      {R"({"index":2.0})", "Sample.index"},
      {R"({"pending":"true"})", "Sample.pending"},
  };
  for (const auto& c : cases) {
    auto s = DecodeSample(c.json);
    ASSERT_FALSE(s.has_value()) << c.json;
    // Only the struct and field name are looked for, which leaves the rest of the wording free to
    // change.
    EXPECT_NE(s.error().message().find(c.field), std::string::npos) << s.error().message();
  }
  EXPECT_FALSE(DecodeSample("[1]").has_value());
}

}  // namespace
}  // namespace vlt
