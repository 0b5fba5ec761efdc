/*
 * Checks the multisig preview of the service: how it cleans up the list of public keys, which
 * default it uses for the required signatures, and which scripts, address and errors it returns.
 * The keys come from small fixed scalars through PubKeyHex, so the expected redeem script can be
 * put together by hand.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "service/service.h"
#include "service_fixture.h"
#include "txscript/keys.h"

namespace vlt::service {
namespace {

// The compressed public key of the scalar k, in hex.
std::string PubKeyHex(std::uint8_t k) {
  txscript::PrivateKey priv{};
  // The scalar is big-endian, so a small k goes in the last byte. It must not be zero, which is no
  // valid private key.
  priv.back() = k;
  Result<txscript::CompressedPubKey> pub = txscript::PubKeyFromPrivKey(priv);
  EXPECT_TRUE(pub);
  return HexEncode(*pub);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(PreviewMultiSig, RequiredZeroMeansThreeAndBlankEntriesDoNotCount) {
  testing::ServiceFixture f;
  std::vector<std::string> keys;
  for (std::uint8_t k = 1; k <= 5; ++k) keys.push_back(PubKeyHex(k));
  // Eight entries with five keys: three are blank, and the first key is in upper case with white
  // space around it.
  const std::vector<std::string> entries{" " + Upper(keys[0]) + "\n", "", keys[1], "  \t", keys[2],
                                         keys[3], keys[4], " "};

  Result<MultiSigPreviewResult> preview = f.service().PreviewMultiSig(0, entries);
  ASSERT_TRUE(preview) << preview.error().message();
  EXPECT_EQ(preview->Required, 3);
  EXPECT_EQ(preview->Participants, 5);
  // The keys come back trimmed, in lower case and in the order given, not sorted.
  EXPECT_EQ(preview->PubKeys, keys);
  // Built by opcode: 53 is OP_3, 21 pushes a 33-byte key, 55 is OP_5 and ae is OP_CHECKMULTISIG.
  std::string script = "53";
  for (const std::string& k : keys) script += "21" + k;
  script += "55ae";
  EXPECT_EQ(preview->RedeemScript, script);
  EXPECT_EQ(preview->P2SHScript, "a914" + preview->ScriptHash + "87");
  // A 20-byte hash in hex, matching the 14 push in the script above.
  EXPECT_EQ(preview->ScriptHash.size(), 40u);
  EXPECT_EQ(preview->Address.substr(0, 1), "S");

  Result<MultiSigPreviewResult> twoOfTwo = f.service().PreviewMultiSig(2, {keys[0], keys[1]});
  ASSERT_TRUE(twoOfTwo);
  EXPECT_EQ(twoOfTwo->Required, 2);
  EXPECT_NE(twoOfTwo->Address, preview->Address);
}

TEST(PreviewMultiSig, BadKeysAndCountsAreRefused) {
  testing::ServiceFixture f;
  Result<MultiSigPreviewResult> notHex = f.service().PreviewMultiSig(1, {" 02zz "});
  ASSERT_FALSE(notHex);
  // The message quotes the entry after trimming, without its blanks.
  EXPECT_EQ(notHex.error().message(), "pubkey \"02zz\": invalid byte: U+007A 'z'");

  // The blank is dropped before counting, so two keys stand against the default of three.
  Result<MultiSigPreviewResult> tooFew = f.service().PreviewMultiSig(0, {PubKeyHex(1), " ", PubKeyHex(2)});
  ASSERT_FALSE(tooFew);
  EXPECT_EQ(tooFew.error().message(), "pubkey count 2 is less than required signatures 3");

  // Valid hex but only two bytes, so it fails as a key. The message counts entries from one.
  Result<MultiSigPreviewResult> badKey = f.service().PreviewMultiSig(1, {"0011"});
  ASSERT_FALSE(badKey);
  EXPECT_TRUE(badKey.error().message().starts_with("pubkey 1: ")) << badKey.error().message();
}

}  // namespace
}  // namespace vlt::service
