/*
 * Checks how public keys and 20-byte hashes become address text, using fixed answers and three
 * networks. The tests climb from Hash160, through the two address builders and the key check, to
 * AddressFromPubKey, which joins them and adds the output script. Error texts are compared in
 * full, so rewording a message breaks these tests.
 */
#include "address/address.h"

#include <gtest/gtest.h>

#include "address/base58.h"
#include "address/script.h"
#include "base/text.h"

namespace vlt::address {
namespace {

// Bad hex gives an empty vector instead of an error, so a mistyped constant shows up as a wrong
// hash or length further on.
std::vector<std::uint8_t> hex(std::string_view h) { return HexDecode(h).value_or(std::vector<std::uint8_t>{}); }

// The curve's generator point, i.e. the public key of private key 1.
const std::string kGCompressed = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
// The same point with both coordinates: 0x04, 32 bytes of x, 32 bytes of y. The compressed form
// drops y and keeps its parity in the first byte, 0x02 here because y ends in b8 and is even.
const std::string kGUncompressed =
    "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

const chaincfg::Params* const kAllParams[] = {&chaincfg::MainNetParams(), &chaincfg::TestNetParams(),
                                              &chaincfg::SimNetParams()};

TEST(Hash160Test, IsRipemd160OfSha256) {
  // Empty input is valid and still hashes to 20 bytes.
  EXPECT_EQ(HexEncode(Hash160({})), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
  const std::string abc = "abc";
  EXPECT_EQ(HexEncode(Hash160(std::vector<std::uint8_t>(abc.begin(), abc.end()))),
            "bb1be98c142444d7a56aa3981c3942a978e4dc33");
  // The widely published hashes of the generator point in both forms.
  EXPECT_EQ(HexEncode(Hash160(hex(kGCompressed))), "751e76e8199196d454941c45d1b3a323f1433bd6");
  EXPECT_EQ(HexEncode(Hash160(hex(kGUncompressed))), "91b24bf9f5288532960ac687abb035127b1d28a5");
  EXPECT_EQ(EncodeBase58Check(0, Hash160(hex(kGCompressed))), "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
}

TEST(AddressTest, EveryAddressIs34CharactersWithTheNetworkPrefix) {
  // Base58 treats version, hash and checksum as one big-endian number, so the all-zero and
  // all-0xff hashes mark the two ends for a version byte. If both ends have 34 characters and the
  // same first one, every hash between them does too.
  const std::vector<std::uint8_t> hashes[] = {std::vector<std::uint8_t>(20, 0x00),
                                              std::vector<std::uint8_t>(20, 0xff),
                                              hex("751e76e8199196d454941c45d1b3a323f1433bd6")};
  for (const chaincfg::Params* p : kAllParams) {
    for (const auto& h : hashes) {
      auto pkh = PubKeyHashAddress(*p, h);
      auto sh = ScriptHashAddress(*p, h);
      ASSERT_TRUE(pkh.has_value());
      ASSERT_TRUE(sh.has_value());
      for (const std::string& a : {*pkh, *sh}) {
        EXPECT_EQ(a.size(), 34u) << p->Name << " " << a;
        EXPECT_EQ(a.substr(0, 1), p->AddressPrefix) << p->Name << " " << a;
      }
    }
  }
}

TEST(AddressTest, HashAddressesRequire20Bytes) {
  const chaincfg::Params& p = chaincfg::MainNetParams();
  // 19 and 21 sit on either side of the accepted length, 0 is the empty case, and 32 is the size
  // of a SHA-256 digest that was not hashed down to 20 bytes.
  for (std::size_t len : {0, 19, 21, 32}) {
    const std::vector<std::uint8_t> h(len, 1);
    auto pkh = PubKeyHashAddress(p, h);
    ASSERT_FALSE(pkh.has_value());
    EXPECT_EQ(pkh.error().message(), "pubkey hash length is " + std::to_string(len) + ", want 20");
    auto sh = ScriptHashAddress(p, h);
    ASSERT_FALSE(sh.has_value());
    EXPECT_EQ(sh.error().message(), "script hash length is " + std::to_string(len) + ", want 20");
  }
}

TEST(AddressTest, ValidatePubKeyChecksOnlyLengthAndFirstByte) {
  auto key = [](std::size_t len, std::uint8_t first) {
    std::vector<std::uint8_t> k(len, 0x11);
    // Writing k[0] on an empty vector would be undefined, so the zero-length key ignores `first`.
    if (len > 0) k[0] = first;
    return k;
  };
  struct Case {
    std::vector<std::uint8_t> key;
    bool ok;
  };
  // Length and first byte must agree: 0x02 and 0x03 go with 33 bytes, 0x04 with 65. Swapping them
  // fails, as do lengths one off.
  const Case cases[] = {
      {key(33, 0x02), true},   // x = 0x1111... is not on the curve; still accepted
      {key(33, 0x03), true},  {key(65, 0x04), true},  {key(33, 0x04), false}, {key(65, 0x02), false},
      {key(65, 0x06), false}, {key(33, 0x00), false}, {key(32, 0x02), false}, {key(34, 0x02), false},
      {key(64, 0x04), false}, {key(0, 0), false},
  };
  for (const Case& c : cases) {
    auto st = validatePubKey(c.key);
    // The empty key has no first byte to print, hence the 0.
    EXPECT_EQ(st.has_value(), c.ok) << c.key.size() << " bytes starting " << int(c.key.empty() ? 0 : c.key[0]);
    if (!st) {
      EXPECT_EQ(st.error().message(),
                "public key must be compressed secp256k1-like 33 bytes or uncompressed 65 bytes");
    }
  }
}

TEST(AddressTest, AddressFromPubKeyHashesTheKeyAsGiven) {
  const chaincfg::Params& p = chaincfg::MainNetParams();
  auto compressed = AddressFromPubKey(p, hex(kGCompressed));
  auto uncompressed = AddressFromPubKey(p, hex(kGUncompressed));
  ASSERT_TRUE(compressed.has_value());
  ASSERT_TRUE(uncompressed.has_value());
  // One private key has two addresses, because the 33-byte and 65-byte forms hash differently.
  EXPECT_NE(compressed->Address, uncompressed->Address);
  EXPECT_EQ(HexEncode(compressed->PubKeyHash), "751e76e8199196d454941c45d1b3a323f1433bd6");
  EXPECT_EQ(HexEncode(compressed->PkScript), "76a914751e76e8199196d454941c45d1b3a323f1433bd688ac");
  EXPECT_EQ(compressed->Address, *PubKeyHashAddress(p, compressed->PubKeyHash));

  // The length is right for a compressed key but 0x04 belongs to the 65-byte form, so the key is
  // refused before an address is made.
  auto bad = AddressFromPubKey(p, std::vector<std::uint8_t>(33, 0x04));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "public key must be compressed secp256k1-like 33 bytes or uncompressed 65 bytes");
}

}  // namespace
}  // namespace vlt::address
