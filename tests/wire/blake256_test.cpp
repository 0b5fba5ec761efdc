#include "wire/blake256.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "testing/process.h"

namespace vlt::wire {
namespace {

struct Vector {
  std::string input_hex;
  std::string digest_hex;
};

std::vector<Vector> loadVectors() {
  std::ifstream in(testing::TestDataPath("blake256.json"));
  const nlohmann::json doc = nlohmann::json::parse(in);
  std::vector<Vector> out;
  for (const auto& v : doc.at("vectors")) out.push_back({v.at("input_hex"), v.at("digest_hex")});
  return out;
}

TEST(Blake256Test, MatchesPublishedKnownAnswers) {
  const std::vector<Vector> vectors = loadVectors();
  ASSERT_GE(vectors.size(), 3u);
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.input_hex);
    auto input = HexDecode(v.input_hex);
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(Blake256Sum(*input).String(), v.digest_hex);
  }
}

// The padding takes one block or two depending on how many bytes are left
// over, and a full final block is compressed with its counter before a
// padding-only block; feeding the same bytes in any pieces must not matter.
TEST(Blake256Test, PiecewiseWritesGiveTheOneShotDigestAroundBlockBoundaries) {
  std::vector<std::uint8_t> data(200);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (std::size_t len : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 200}) {
    const std::span<const std::uint8_t> msg(data.data(), len);
    const Hash whole = Blake256Sum(msg);
    for (std::size_t cut = 0; cut <= len; cut += (len < 70 ? 1 : 13)) {
      Blake256 b;
      b.Write(msg.first(cut));
      b.Write(msg.subspan(cut));
      ASSERT_EQ(b.Sum(), whole) << "len " << len << " cut " << cut;
    }
  }
}

TEST(Blake256Test, DigestsOfNeighbouringLengthsDiffer) {
  // A counter or length-field mistake tends to make messages that differ
  // only in trailing zero bytes collide.
  std::vector<Hash> seen;
  for (std::size_t len = 0; len <= 130; ++len) {
    const Hash h = Blake256Sum(std::vector<std::uint8_t>(len, 0));
    for (const Hash& other : seen) ASSERT_NE(h, other) << "len " << len;
    seen.push_back(h);
  }
}

TEST(Blake256Test, SumDoesNotDisturbTheRunningState) {
  Blake256 b;
  b.Write(std::vector<std::uint8_t>(70, 1));
  const Hash first = b.Sum();
  EXPECT_EQ(b.Sum(), first);
  b.Write(std::vector<std::uint8_t>(10, 2));
  std::vector<std::uint8_t> all(70, 1);
  all.insert(all.end(), 10, 2);
  EXPECT_EQ(b.Sum(), Blake256Sum(all));
}

}  // namespace
}  // namespace vlt::wire
