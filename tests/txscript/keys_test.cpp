/*
 * Checks public key derivation, key reduction, signing and verification on secp256k1 against fixed
 * vectors and refused inputs. Keys are built from hex literals, small scalars or hashes, and
 * SHA-256 of a short text usually serves as the digest. The DER helpers split signatures and
 * rebuild altered ones. The verification tests share a fixture that signs one digest, and each bad
 * case then alters one input and expects the message of the check that should catch it.
 */
#include "txscript/keys.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "txscript/der_util.h"

namespace vlt::txscript {
namespace {

// A bad literal records a failure without stopping the test and returns the key still zeroed.
PrivateKey keyFromHex(std::string_view h) {
  PrivateKey k{};
  auto bytes = HexDecode(h);
  if (!bytes || bytes->size() != 32) {
    ADD_FAILURE() << "bad key literal " << h;
    return k;
  }
  std::copy(bytes->begin(), bytes->end(), k.begin());
  return k;
}

// Keys are big-endian, so the last byte is the lowest: smallKey(7) is the scalar 7.
PrivateKey smallKey(std::uint8_t v) {
  PrivateKey k{};
  k[31] = v;
  return k;
}

const std::string kOrderHex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

wire::Hash sha256Of(std::string_view text) {
  wire::Hash h;
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), h.bytes.data());
  return h;
}

// Scalar 1 gives the curve's generator itself and scalar 2 its double. The 02 prefix of the
// compressed form marks an even y.
TEST(KeysTest, PublicKeysOfSmallScalarsAreTheKnownPoints) {
  EXPECT_EQ(HexEncode(*PubKeyFromPrivKey(smallKey(1))),
            "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
  EXPECT_EQ(HexEncode(*PubKeyFromPrivKey(smallKey(2))),
            "02c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5");
}

TEST(KeysTest, InvalidPrivateKeysAreRefused) {
  struct Case {
    std::vector<std::uint8_t> key;
    std::string message;
  };
  // Valid keys run from 1 to n - 1. The order ends in 0x41, so changing the last byte by one gives
  // n + 1 and n - 1 without a carry or borrow.
  const PrivateKey order = keyFromHex(kOrderHex);
  PrivateKey above = order;
  above[31] += 1;
  // The first three keys fail on length, the last three on range: zero, n and n + 1.
  const Case cases[] = {
      {{}, "private key must be 32 bytes"},
      {std::vector<std::uint8_t>(31, 1), "private key must be 32 bytes"},
      {std::vector<std::uint8_t>(33, 1), "private key must be 32 bytes"},
      {std::vector<std::uint8_t>(32, 0), "private key is not a valid secp256k1 scalar"},
      {{order.begin(), order.end()}, "private key is not a valid secp256k1 scalar"},
      {{above.begin(), above.end()}, "private key is not a valid secp256k1 scalar"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(IsValidPrivateKey(c.key));
    auto pub = PubKeyFromPrivKey(c.key);
    ASSERT_FALSE(pub.has_value());
    EXPECT_EQ(pub.error().message(), c.message);
    auto sig = SignDigestDER(wire::Hash{}, c.key);
    ASSERT_FALSE(sig.has_value());
    EXPECT_EQ(sig.error().message(), c.message);
  }
  PrivateKey below = order;
  below[31] -= 1;
  EXPECT_TRUE(IsValidPrivateKey(below));
}

TEST(KeysTest, ReducePrivateKeySubtractsTheOrderOnce) {
  struct Case {
    std::string in, want;
  };
  // Values below n stay as they are, and n itself becomes zero. An ending of 4146 less 4141 leaves
  // 5. Even the largest 32-byte value is below 2n, so one subtraction is enough.
  const Case cases[] = {
      {std::string(62, '0') + "05", std::string(62, '0') + "05"},
      {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
       "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140"},
      {kOrderHex, std::string(64, '0')},
      {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364146", std::string(62, '0') + "05"},
      {std::string(64, 'f'), "000000000000000000000000000000014551231950b75fc4402da1732fc9bebe"},
  };
  for (const Case& c : cases) {
    const PrivateKey in = keyFromHex(c.in);
    EXPECT_EQ(HexEncode(ReducePrivateKey(in)), c.want) << c.in;
  }
}

TEST(KeysTest, SignsWithRfc6979NonceAndLowS) {
  // The widely published deterministic signature by private key 1 over
  // SHA-256("Satoshi Nakamoto").
  auto sig = SignDigestDER(sha256Of("Satoshi Nakamoto"), smallKey(1));
  ASSERT_TRUE(sig.has_value());
  // The nonce is derived from key and digest, so the bytes can be fixed. R starts with 0x93, whose
  // high bit calls for a zero byte in front and length 0x21. S starts with 0x24 and needs only
  // 0x20. The total is 2 + 33 + 2 + 32 = 69, or 0x45.
  EXPECT_EQ(HexEncode(*sig),
            "3045022100934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8"
            "02202442ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5");
}

TEST(KeysTest, SIsNeverAboveHalfTheOrder) {
  // Without the low-S rule about half of all signatures would exceed the limit, so 64 different
  // ones make a chance pass practically impossible.
  for (int i = 0; i < 64; ++i) {
    const PrivateKey key = keyFromHex(HexEncode(sha256Of("key " + std::to_string(i)).bytes));
    auto sig = SignDigestDER(sha256Of("message " + std::to_string(i)), key);
    ASSERT_TRUE(sig.has_value());
    auto parts = test::SplitDer(*sig);
    ASSERT_TRUE(parts.has_value()) << HexEncode(*sig);
    // Arrays compare byte by byte from the front, which for big-endian numbers of equal length is
    // numeric order.
    EXPECT_LE(parts->s, test::kHalfOrder) << HexEncode(*sig);
  }
}

// Members are initialised in declaration order, and `pub` and `der` are computed from `key` and
// `digest`, so those two must stay first.
class VerifySignatureTest : public ::testing::Test {
 protected:
  const PrivateKey key = smallKey(7);
  const wire::Hash digest = sha256Of("pay 1 VLT");
  std::vector<std::uint8_t> pub = [this] {
    auto p = PubKeyFromPrivKey(key);
    return std::vector<std::uint8_t>(p->begin(), p->end());
  }();
  std::vector<std::uint8_t> der = *SignDigestDER(digest, key);
};

TEST_F(VerifySignatureTest, AcceptsTheSignersSignature) {
  EXPECT_TRUE(VerifySignature(digest, der, pub).has_value());
}

TEST_F(VerifySignatureTest, RefusesEachKindOfBadInput) {
  auto parts = test::SplitDer(der);
  ASSERT_TRUE(parts.has_value());
  test::Der high = *parts;
  // n - S satisfies the same signature equation as S, so only the low-S rule can refuse this one.
  high.s = test::NegateModOrder(parts->s);
  std::vector<std::uint8_t> padded_r = test::JoinDer(*parts);
  // An extra leading zero on R: valid BER, not minimal DER.
  padded_r.insert(padded_r.begin() + 4, 0x00);
  // Both the length of R and the total length grow with the added byte. Otherwise the case would
  // test a wrong length instead of padding.
  padded_r[3] += 1;
  padded_r[1] += 1;
  std::vector<std::uint8_t> trailing = der;
  // The declared length stays as it was, so the byte lies outside the signature.
  trailing.push_back(0x01);
  std::vector<std::uint8_t> off_curve(33, 0x00);
  off_curve[0] = 0x02;
  off_curve[32] = 0x05;  // x = 5 has no point on the curve
  // A valid key that didn't sign, so this case gets past key parsing and fails in the verification
  // itself.
  const std::vector<std::uint8_t> other_pub = [] {
    auto p = PubKeyFromPrivKey(smallKey(8));
    return std::vector<std::uint8_t>(p->begin(), p->end());
  }();

  struct Case {
    const char* name;
    wire::Hash digest;
    std::vector<std::uint8_t> der, pub;
    std::string message;
  };
  // The messages separate input that can't be parsed from well-formed input that doesn't match.
  const Case cases[] = {
      {"other digest", sha256Of("pay 2 VLT"), der, pub, "signature verification failed"},
      {"other key", digest, der, other_pub, "signature verification failed"},
      {"high S", digest, test::JoinDer(high), pub, "signature has high S value"},
      {"padded R", digest, padded_r, pub, "malformed DER signature"},
      {"trailing byte", digest, trailing, pub, "malformed DER signature"},
      {"empty signature", digest, {}, pub, "malformed DER signature"},
      {"truncated signature", digest, {der.begin(), der.end() - 1}, pub, "malformed DER signature"},
      {"empty key", digest, der, {}, "malformed public key"},
      {"hybrid key form", digest, der, [&] { auto p = pub; p[0] = 0x06; return p; }(), "malformed public key"},
      {"point not on curve", digest, der, off_curve, "malformed public key"},
  };
  for (const Case& c : cases) {
    auto st = VerifySignature(c.digest, c.der, c.pub);
    ASSERT_FALSE(st.has_value()) << c.name;
    EXPECT_EQ(st.error().message(), c.message) << c.name;
  }
  // The rebuilt original is byte-identical, so the surgery itself is sound.
  EXPECT_EQ(test::JoinDer(*parts), der);
}

}  // namespace
}  // namespace vlt::txscript
