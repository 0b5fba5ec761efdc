/*
 * Tests the output scripts behind addresses, the way from address text to script and back, and
 * multisig redeem scripts. Most tests use hashes and keys made of repeated bytes, since the code
 * under test looks at form and not at whether a key is real. The address tests build text with the
 * address functions, decode it to a script and map that script back to text. The multisig tests
 * check the byte layout, then the order of the argument checks. Simnet has its own test because
 * its addresses do not tell the two script kinds apart.
 */
#include "address/script.h"

#include <gtest/gtest.h>

#include "address/address.h"
#include "address/base58.h"
#include "base/text.h"

namespace vlt::address {
namespace {

using chaincfg::MainNetParams;
using chaincfg::SimNetParams;
using chaincfg::TestNetParams;

std::vector<std::uint8_t> hex(std::string_view h) { return HexDecode(h).value_or(std::vector<std::uint8_t>{}); }

Hash160Bytes hashOf(std::uint8_t fill) {
  Hash160Bytes h;
  h.fill(fill);
  return h;
}

// Five distinct keys of the compressed form; validity is by form only.
std::vector<std::vector<std::uint8_t>> fiveKeys() {
  std::vector<std::vector<std::uint8_t>> keys;
  for (std::uint8_t i = 1; i <= 5; ++i) {
    std::vector<std::uint8_t> k(33, i);
    // The form check needs 0x02 or 0x03 in front; the fill byte keeps the keys distinct. Key 4 is
    // 03 followed by 32 bytes of 04.
    k[0] = i % 2 ? 0x02 : 0x03;
    keys.push_back(k);
  }
  return keys;
}

TEST(ScriptTest, OutputScriptLayouts) {
  // Forty 'a' digits are the hex of twenty 0xaa bytes.
  const std::string h = std::string(40, 'a');
  // DUP, HASH160, push of 20 bytes, the hash, EQUALVERIFY, CHECKSIG: 25 bytes. The script-hash
  // form below is HASH160, push, hash, EQUAL: 23 bytes.
  EXPECT_EQ(HexEncode(PayToPubKeyHashScript(hashOf(0xaa))), "76a914" + h + "88ac");
  EXPECT_EQ(HexEncode(PayToScriptHashScript(hashOf(0xaa))), "a914" + h + "87");
}

TEST(ScriptTest, AddressesDecodeToScriptsThatMapBackToTheSameText) {
  // Simnet is left out because a script-hash address there does not decode to a script-hash
  // script.
  for (const chaincfg::Params* p : {&MainNetParams(), &TestNetParams()}) {
    // Different fill bytes for the two hashes make a mix-up between the two kinds visible.
    const std::string pkh = *PubKeyHashAddress(*p, hashOf(0x12));
    const std::string sh = *ScriptHashAddress(*p, hashOf(0x34));
    auto pkh_script = DecodeAddressScript(*p, pkh);
    auto sh_script = DecodeAddressScript(*p, sh);
    ASSERT_TRUE(pkh_script.has_value());
    ASSERT_TRUE(sh_script.has_value());
    EXPECT_EQ(*pkh_script, PayToPubKeyHashScript(hashOf(0x12)));
    EXPECT_EQ(*sh_script, PayToScriptHashScript(hashOf(0x34)));
    EXPECT_EQ(AddressFromPkScript(*p, *pkh_script), pkh);
    EXPECT_EQ(AddressFromPkScript(*p, *sh_script), sh);
  }
}

TEST(ScriptTest, SimnetAddressesAlwaysDecodeAsPayToPubKeyHash) {
  const std::vector<std::uint8_t> redeem = {0x51, 0x52, 0x87};
  auto p2sh = AddressFromScript(SimNetParams(), redeem);
  ASSERT_TRUE(p2sh.has_value());
  auto script = DecodeAddressScript(SimNetParams(), p2sh->Address);
  ASSERT_TRUE(script.has_value());
  // The 20 bytes survive but the script kind does not: the text of a script-hash address comes
  // back as a key-hash script. On simnet, code that needs the original script must use the
  // PkScript field, not the address.
  EXPECT_EQ(*script, PayToPubKeyHashScript(p2sh->ScriptHash));
  // Both output forms still map to the one simnet text.
  EXPECT_EQ(AddressFromPkScript(SimNetParams(), p2sh->PkScript), p2sh->Address);
}

TEST(ScriptTest, DecodeAddressScriptErrors) {
  struct Case {
    const char* name;
    const chaincfg::Params* params;
    std::string address;
    std::string message;
  };
  const std::string testnet_addr = *PubKeyHashAddress(TestNetParams(), hashOf(1));
  // The cases fail at different stages: bad character, too few bytes, checksum, version, then
  // payload length. The version byte also picks the wording: on mainnet 0x37 is measured as a
  // pubkey hash and 0x38 as a script hash.
  const Case cases[] = {
      {"testnet on mainnet", &MainNetParams(), testnet_addr, "address version 0x41 is not valid for mainnet"},
      {"version 0", &SimNetParams(), EncodeBase58Check(0, hashOf(1)), "address version 0x00 is not valid for simnet"},
      {"short pubkey hash", &MainNetParams(), EncodeBase58Check(0x37, std::vector<std::uint8_t>(19, 1)),
       "pubkey hash length is 19, want 20"},
      {"long script hash", &MainNetParams(), EncodeBase58Check(0x38, std::vector<std::uint8_t>(21, 1)),
       "script hash length is 21, want 20"},
      {"empty payload", &TestNetParams(), EncodeBase58Check(0x41, {}), "pubkey hash length is 0, want 20"},
      {"not trimmed", &MainNetParams(), " " + *PubKeyHashAddress(MainNetParams(), hashOf(1)),
       "invalid base58 character ' '"},
      {"checksum", &MainNetParams(), "PZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "base58check checksum mismatch"},
      {"too short", &MainNetParams(), "P", "base58check payload too short"},
  };
  for (const Case& c : cases) {
    auto r = DecodeAddressScript(*c.params, c.address);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
}

TEST(ScriptTest, AddressFromPkScriptRecognisesOnlyTheTwoExactForms) {
  const auto p2pkh = PayToPubKeyHashScript(hashOf(7));
  const auto p2sh = PayToScriptHashScript(hashOf(7));
  // Takes the script by value, so p2pkh and p2sh stay intact for the positive checks at the end.
  auto changed = [](std::vector<std::uint8_t> s, std::size_t i, std::uint8_t v) {
    s[i] = v;
    return s;
  };
  // One extra byte leaves the start of the script correct, so this catches a match that ignores
  // the total length.
  auto longer = [](std::vector<std::uint8_t> s) {
    s.push_back(0);
    return s;
  };
  // In the 25-byte form, indexes 0 to 2 and 23 to 24 are fixed and the hash fills 3 to 22; in the
  // 23-byte form 0, 1 and 22 are fixed. The last entry pushes a 33-byte key and ends in CHECKSIG,
  // a usual output form that yields no address here.
  const std::vector<std::uint8_t> unknown[] = {
      changed(p2pkh, 24, 0xad),  // 76 a9 14 ... 88 ad
      changed(p2pkh, 0, 0x00),   changed(p2pkh, 2, 0x15), changed(p2pkh, 23, 0x87),
      changed(p2sh, 22, 0x88),   changed(p2sh, 1, 0x13),  longer(p2pkh),
      longer(p2sh),              {},                      hex("21" + std::string(66, '2') + "ac"),
  };
  for (const auto& s : unknown) EXPECT_EQ(AddressFromPkScript(MainNetParams(), s), std::nullopt) << HexEncode(s);
  EXPECT_TRUE(AddressFromPkScript(MainNetParams(), p2pkh).has_value());
  EXPECT_TRUE(AddressFromPkScript(MainNetParams(), p2sh).has_value());
}

TEST(MultiSigTest, ThreeOfFiveCompressedIs173Bytes) {
  const auto keys = fiveKeys();
  auto script = MultiSigRedeemScript(3, keys);
  ASSERT_TRUE(script.has_value());
  // One byte for the 3, five keys of 1+33 bytes, one for the 5 and one for CHECKMULTISIG: 1+170+2
  // = 173. ASSERT stops the test here, so the fixed indexes below stay in range.
  ASSERT_EQ(script->size(), 173u);
  EXPECT_EQ(script->front(), 0x53);
  // Small numbers are opcodes counted from 0x50, so 3 is 0x53 and 5 is 0x55.
  EXPECT_EQ((*script)[171], 0x55);
  EXPECT_EQ(script->back(), 0xae);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Each key takes 34 bytes after the first opcode: key 4 has its length byte at 137 and its
    // data from 138 to 170, right before the 0x55.
    EXPECT_EQ((*script)[1 + 34 * i], 33) << i;
    EXPECT_TRUE(std::equal(keys[i].begin(), keys[i].end(), script->begin() + 2 + 34 * static_cast<long>(i)));
  }
}

TEST(MultiSigTest, UncompressedKeyIsPushedWithItsLengthByte) {
  std::vector<std::uint8_t> big(65, 0x09);
  big[0] = 0x04;
  auto script = MultiSigRedeemScript(1, std::vector<std::vector<std::uint8_t>>{big});
  ASSERT_TRUE(script.has_value());
  // 0x41 is 65, the key length. The two 0x51 bytes are the required count and the key count, both
  // 1.
  EXPECT_EQ(HexEncode(*script), "5141" + HexEncode(big) + "51ae");
}

TEST(MultiSigTest, KeyOrderChangesScriptAndAddress) {
  auto keys = fiveKeys();
  auto a = MultiSigRedeemScript(2, keys);
  // Keys are not sorted by the builder, so everyone sharing an address must list them in the same
  // order to get the same script.
  std::swap(keys[0], keys[3]);
  auto b = MultiSigRedeemScript(2, keys);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_NE(*a, *b);
  EXPECT_NE(AddressFromScript(MainNetParams(), *a)->Address, AddressFromScript(MainNetParams(), *b)->Address);
}

TEST(MultiSigTest, ChecksRunInOrder) {
  const auto five = fiveKeys();
  // The same key repeated 17 times: duplicates are not refused, which the 16-key success at the
  // end also relies on.
  std::vector<std::vector<std::uint8_t>> seventeen(17, five[0]);
  std::vector<std::vector<std::uint8_t>> bad_third = five;
  bad_third[2] = std::vector<std::uint8_t>(33, 0x04);
  std::vector<std::vector<std::uint8_t>> bad_second_and_fourth = five;
  bad_second_and_fourth[1].pop_back();
  bad_second_and_fourth[3].clear();

  struct Case {
    std::int64_t required;
    std::vector<std::vector<std::uint8_t>> keys;
    std::string message;
  };
  const std::string key_form = "public key must be compressed secp256k1-like 33 bytes or uncompressed 65 bytes";
  // Several cases break more than one rule to show which is reported: the range of required, then
  // too few keys, then more than 16 keys, then the form of each key. With 6 required and a bad
  // third key, the count error wins. Key numbers start at 1 and the first bad key is named, so
  // index 1 is "pubkey 2".
  const Case cases[] = {
      {0, {}, "required signatures must be between 1 and 16"},
      {-1, five, "required signatures must be between 1 and 16"},
      {17, seventeen, "required signatures must be between 1 and 16"},
      {2, {five[0]}, "pubkey count 1 is less than required signatures 2"},
      {6, bad_third, "pubkey count 5 is less than required signatures 6"},
      {1, seventeen, "pubkey count must be <= 16"},
      {2, bad_third, "pubkey 3: " + key_form},
      {1, bad_second_and_fourth, "pubkey 2: " + key_form},
  };
  for (const Case& c : cases) {
    auto r = MultiSigRedeemScript(c.required, c.keys);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // The upper limit itself is allowed: 16 of 16 gives 0x60 in both number positions, 0x50 plus 16.
  auto sixteen = MultiSigRedeemScript(16, std::vector<std::vector<std::uint8_t>>(16, five[0]));
  ASSERT_TRUE(sixteen.has_value());
  EXPECT_EQ(sixteen->front(), 0x60);
  EXPECT_EQ((*sixteen)[sixteen->size() - 2], 0x60);
}

TEST(ScriptTest, AddressFromScriptHashesTheRedeemScript) {
  const auto redeem = *MultiSigRedeemScript(3, fiveKeys());
  auto a = AddressFromScript(TestNetParams(), redeem);
  ASSERT_TRUE(a.has_value());
  // The hash covers the whole redeem script, and both the output script and the address are built
  // from that one hash.
  EXPECT_EQ(a->ScriptHash, Hash160(redeem));
  EXPECT_EQ(a->PkScript, PayToScriptHashScript(a->ScriptHash));
  EXPECT_EQ(a->Address, *ScriptHashAddress(TestNetParams(), a->ScriptHash));
}

TEST(ScriptTest, PushesAbove75BytesUsePushData1) {
  std::vector<std::uint8_t> s;
  // 75 is the longest push whose length byte is its own opcode, so the total is 1+75 = 76 bytes.
  appendPush(s, std::vector<std::uint8_t>(75, 1));
  EXPECT_EQ(s[0], 75);
  EXPECT_EQ(s.size(), 76u);
  // appendPush adds to the end, so the old push must go before s[0] is checked again.
  s.clear();
  // 76 is the value of OP_PUSHDATA1 itself, so it cannot serve as a plain length. The opcode and a
  // separate length byte come first: 2+76 = 78.
  appendPush(s, std::vector<std::uint8_t>(76, 1));
  EXPECT_EQ(s[0], OP_PUSHDATA1);
  EXPECT_EQ(s[1], 76);
  EXPECT_EQ(s.size(), 78u);
}

}  // namespace
}  // namespace vlt::address
