#include "wallet/block_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "chain_fixture.h"

namespace vlt::wallet {
namespace {

using vlt::testing::Coinbase;
using vlt::testing::ForeignScript;
using vlt::testing::In;
using vlt::testing::Tx;
using vlt::testing::TxId;

std::string CanonicalBlock() {
  Json block{{"height", 4000000000u},
             {"hash", TxId("b1")},
             {"tx", Json::array({Coinbase(TxId("c1"), {{5000000000, ForeignScript(1)}, {0, "6a"}}),
                                 Tx(TxId("t1"), {In{TxId("c0"), 0}, In{TxId("c0"), 4294967295u}},
                                    {{-5, ForeignScript(2)}})})}};
  return block.dump();
}

// Whatever the body, the fast reader either declines or gives exactly what
// the general reader gives; and decodeReply always agrees with the general
// reader, errors included.
void ExpectAgreement(const std::string& body) {
  rpcBlock generic;
  Status g = decodeBlockGeneric(body, generic);
  std::optional<rpcBlock> fast = decodeBlockFast(body);
  if (fast) {
    ASSERT_TRUE(g) << "fast reader accepted what the general one refuses: " << body << "\n"
                   << g.error().message();
    EXPECT_EQ(*fast, generic) << body;
  }
  rpcBlock viaReply;
  Status r = decodeReply(body, viaReply);
  ASSERT_EQ(r.has_value(), g.has_value()) << body;
  if (r) {
    EXPECT_EQ(viaReply, generic) << body;
  } else {
    EXPECT_EQ(r.error().message(), g.error().message()) << body;
  }
}

TEST(BlockDecoderTest, CanonicalBodiesTakeTheFastPath) {
  std::string body = CanonicalBlock();
  std::optional<rpcBlock> fast = decodeBlockFast(body);
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->Height, 4000000000u);
  ASSERT_EQ(fast->Tx.size(), 2u);
  EXPECT_TRUE(fast->Tx[0].Coinbase);
  EXPECT_EQ(fast->Tx[0].Vout[0].Value, 5000000000);
  EXPECT_EQ(fast->Tx[1].Vin[1].Index, 4294967295u);
  EXPECT_EQ(fast->Tx[1].Vout[0].Value, -5);
  ExpectAgreement(body);
  // Blanks between tokens, unknown keys and trailing text are fine.
  for (const std::string& variant :
       {std::string(" \n{ \"height\" : 1 , \"x\" : {\"a\":[1,-2,\"s\",true,null,{}]}, \"tx\" : [ ] }\t"),
        std::string(R"({"height":1,"hash":"h"} and then something else)"), std::string("{}")}) {
    EXPECT_TRUE(decodeBlockFast(variant)) << variant;
    ExpectAgreement(variant);
  }
}

TEST(BlockDecoderTest, UnusualBodiesAgreeWithTheGeneralReader) {
  const std::string cases[] = {
      R"({"Height":1})",                      // letter case: the general reader decides
      R"({"height":1,"HEIGHT":2})",           // exact match wins there
      R"({"height":1,"height":2})",           // repeated key
      R"({"height":null,"hash":"h"})",        // null leaves the field alone
      R"({"height":-1})",                     // decode error naming the field
      R"({"height":1.0})",                    // a float
      R"({"height":1e2})",
      R"({"height":01})",                     // invalid JSON
      R"({"height":4294967296})",             // out of range
      R"({"hash":"a\u0062c"})",               // escapes
      "{\"hash\":\"\xc3\xa9\"}",              // non-ASCII
      "{\"hash\":\"\xff\"}",                  // invalid UTF-8
      R"({"tx":[null]})",                     // null items read as empty records
      R"({"tx":[{"vin":[{"index":-3}]}]})",
      R"({"tx":[{"vout":[{"value":9223372036854775808}]}]})",
      R"({"tx":[{"coinbase":"yes"}]})",
      R"({"tx":{}})",
      R"([1,2])",
      R"({"height":1,})",
      R"({"height":1)",
      "",
      "   ",
      "\xef\xbb\xbf{\"height\":1}",           // byte order mark
      R"({"x":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]],"height":3})",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    ExpectAgreement(body);
  }
}

TEST(BlockDecoderTest, RandomMutationsAgreeWithTheGeneralReader) {
  const std::string base = CanonicalBlock();
  const std::string alphabet = "{}[]\":,-.0123456789eEtrufalsnHT \\\x7f\xc3";
  std::mt19937 rng(20260601);
  int fastTaken = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string body = base;
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      std::size_t pos = rng() % body.size();
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: body[pos] = c; break;
        case 1: body.insert(body.begin() + static_cast<std::ptrdiff_t>(pos), c); break;
        default: body.erase(pos, 1); break;
      }
    }
    if (decodeBlockFast(body)) ++fastTaken;
    ExpectAgreement(body);
    if (::testing::Test::HasFailure()) break;
  }
  // Many mutations stay canonical (a changed digit or hash character).
  EXPECT_GT(fastTaken, 100);
}

}  // namespace
}  // namespace vlt::wallet
