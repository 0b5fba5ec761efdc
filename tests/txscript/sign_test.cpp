/*
 * Tests signing and verifying pay-to-pubkey-hash inputs, from the digest through the signature
 * script to its parser. The fixture builds an unsigned transaction whose two inputs spend scripts
 * of two different keys. Tests compute digests over it, sign it or copies of it, and then check
 * the bytes, the independence of the inputs and the error messages. Negative cases start from a
 * valid state and alter one thing, so the expected message shows which check refused it.
 */
#include "txscript/sign.h"

#include <functional>

#include <gtest/gtest.h>

#include "address/address.h"
#include "base/text.h"
#include "txscript/der_util.h"
#include "txscript/keys.h"
#include "wire/blake256.h"

namespace vlt::txscript {
namespace {

PrivateKey smallKey(std::uint8_t v) {
  PrivateKey k{};
  k[31] = v;
  return k;
}

// The results are dereferenced unchecked, so the key must be a valid scalar. The small non-zero
// keys used here are.
std::vector<std::uint8_t> p2pkhScriptFor(const PrivateKey& key) {
  auto pub = PubKeyFromPrivKey(key);
  return address::AddressFromPubKey(chaincfg::SimNetParams(), *pub)->PkScript;
}

// Two inputs owned by two keys, two outputs.
class SignTest : public ::testing::Test {
 protected:
  // The default member initialisers run before this body, so prev[0] is ready although it is
  // declared further down.
  SignTest() {
    for (std::uint8_t i = 0; i < 2; ++i) {
      wire::TxIn in;
      // Each input spends a different outpoint: hash bytes 0xa0 with index 0, and 0xa1 with index
      // 1.
      in.PreviousOutPoint.Hash.bytes.fill(static_cast<std::uint8_t>(0xa0 + i));
      in.PreviousOutPoint.Index = i;
      tx.TxIn.push_back(in);
    }
    tx.TxOut.push_back({150000000, p2pkhScriptFor(smallKey(9))});
    tx.TxOut.push_back({49990000, prev[0]});
  }

  const PrivateKey keys[2] = {smallKey(3), smallKey(4)};
  // Built from `keys`, which must therefore be declared first.
  const std::vector<std::uint8_t> prev[2] = {p2pkhScriptFor(keys[0]), p2pkhScriptFor(keys[1])};
  wire::MsgTx tx;

  // Pairs each input with the script it spends, so `i` must be 0 or 1.
  wire::Hash digestOf(const wire::MsgTx& t, int i) { return *SignatureHash(t, i, prev[i]); }
};

TEST_F(SignTest, DigestIsBlake256OfTheBlankedCopyAndHashType) {
  wire::MsgTx one;
  wire::TxIn in;
  in.PreviousOutPoint.Hash.bytes.fill(0x11);
  in.PreviousOutPoint.Index = 2;
  in.SignatureScript = {0xde, 0xad};  // replaced by the previous script in the digest
  one.TxIn = {in, in};
  // A sequence other than the default shows that the second input's own value goes into the digest
  // although its script is blanked.
  one.TxIn[1].Sequence = 7;
  one.TxOut.push_back({5, {0x51}});
  one.LockTime = 9;
  // The script has 3 + 20 + 2 = 25 bytes, which gives the length byte 0x19 in the expected
  // serialization.
  const std::string prev_script = "76a914" + std::string(40, 'c') + "88ac";
  const std::string outpoint = std::string(64, '1') + "02000000";
  // Integers are little-endian: outpoint index 2 is 02000000 and the output value 5 is
  // 0500000000000000. The hash type follows the lock time as a single byte.
  const std::string want =
      "01000000" "02"
      + outpoint + "19" + prev_script + "ffffffff"  // input 0 carries the previous script
      + outpoint + "00" + "07000000"               // input 1 is blanked
      + "01" "0500000000000000" "0151"
      + "09000000"
      + "01";  // hash type
  auto digest = SignatureHash(one, 0, *HexDecode(prev_script));
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, wire::Blake256Sum(*HexDecode(want)));
  // The previous script is put into a copy, so the caller's transaction keeps its own script.
  EXPECT_EQ(one.TxIn[0].SignatureScript, (std::vector<std::uint8_t>{0xde, 0xad}));
}

TEST_F(SignTest, IndexOutsideTheInputsIsRefusedAndNothingChanges) {
  const wire::MsgTx before = tx;
  // 2 is the first index past the end. 2^40 has zero in its low 32 bits, so an index cut to 32
  // bits would wrongly pass as input 0.
  for (std::int64_t i : {std::int64_t{-1}, std::int64_t{2}, std::int64_t{1} << 40}) {
    auto d = SignatureHash(tx, i, prev[0]);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), "input index " + std::to_string(i) + " out of range");
    auto st = SignP2PKHInput(tx, i, prev[0], keys[0]);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "input index " + std::to_string(i) + " out of range");
  }
  // Here the index is good and the key is bad, so signing has to fail before it writes a script.
  // The comparison below covers this and the index failures together.
  auto st = SignP2PKHInput(tx, 0, prev[0], std::vector<std::uint8_t>(32, 0));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "private key is not a valid secp256k1 scalar");
  EXPECT_EQ(tx, before);
}

TEST_F(SignTest, SigningTwiceGivesIdenticalBytes) {
  wire::MsgTx a = tx, b = tx;
  ASSERT_TRUE(SignP2PKHInput(a, 0, prev[0], keys[0]).has_value());
  ASSERT_TRUE(SignP2PKHInput(b, 0, prev[0], keys[0]).has_value());
  EXPECT_EQ(a.TxIn[0].SignatureScript, b.TxIn[0].SignatureScript);
  // The old signature script isn't part of the digest, and the nonce is deterministic, so signing
  // again gives the same bytes.
  ASSERT_TRUE(SignP2PKHInput(a, 0, prev[0], keys[0]).has_value());  // re-signing a signed input
  EXPECT_EQ(a.TxIn[0].SignatureScript, b.TxIn[0].SignatureScript);
}

TEST_F(SignTest, SignatureScriptIsSignaturePushThenCompressedKeyPush) {
  ASSERT_TRUE(SignP2PKHInput(tx, 1, prev[1], keys[1]).has_value());
  const std::vector<std::uint8_t>& script = tx.TxIn[1].SignatureScript;
  ASSERT_FALSE(script.empty());
  // The first byte is the length of the signature push, which holds the DER signature and one hash
  // type byte.
  const std::size_t sig_len = script[0];
  EXPECT_GE(sig_len, 71u);
  EXPECT_LE(sig_len, 73u);
  // For a signature push of 72 bytes, the hash type is at index 72, the key's push byte 0x21 at 73
  // and the key at 74 to 106, making 107 bytes in all.
  ASSERT_EQ(script.size(), 1 + sig_len + 1 + 33);
  EXPECT_EQ(script[sig_len], kSigHashAll);
  EXPECT_EQ(script[1 + sig_len], 0x21);
  const auto pub = *PubKeyFromPrivKey(keys[1]);
  EXPECT_TRUE(std::equal(pub.begin(), pub.end(), script.end() - 33));

  // The range stops before index sig_len, which drops the hash type and leaves plain DER.
  const std::vector<std::uint8_t> der(script.begin() + 1, script.begin() + static_cast<long>(sig_len));
  auto parts = test::SplitDer(der);
  ASSERT_TRUE(parts.has_value());
  EXPECT_LE(parts->s, test::kHalfOrder);
  EXPECT_TRUE(VerifySignature(digestOf(tx, 1), der, pub).has_value());
  EXPECT_TRUE(tx.TxIn[0].SignatureScript.empty());
}

TEST_F(SignTest, SigningOneInputLeavesTheOtherDigestAlone) {
  const wire::Hash d0 = digestOf(tx, 0);
  ASSERT_TRUE(SignP2PKHInput(tx, 1, prev[1], keys[1]).has_value());
  // Input 1's script is blanked in the digest of input 0, so signing one can't invalidate the
  // other.
  EXPECT_EQ(digestOf(tx, 0), d0);

  // Signing in either order gives the same transaction.
  wire::MsgTx forward = tx, backward = tx;
  ASSERT_TRUE(SignP2PKHInput(forward, 0, prev[0], keys[0]).has_value());
  ASSERT_TRUE(SignP2PKHInput(forward, 1, prev[1], keys[1]).has_value());
  ASSERT_TRUE(SignP2PKHInput(backward, 1, prev[1], keys[1]).has_value());
  ASSERT_TRUE(SignP2PKHInput(backward, 0, prev[0], keys[0]).has_value());
  EXPECT_EQ(forward, backward);
}

TEST_F(SignTest, ChangingAnyOutputOrSequenceChangesEveryDigest) {
  const wire::Hash base[2] = {digestOf(tx, 0), digestOf(tx, 1)};
  struct Mutation {
    const char* name;
    // A plain function pointer is enough because these lambdas capture nothing.
    void (*apply)(wire::MsgTx&);
  };
  // Changes to one input must alter the digest of the other as well, since outpoints and sequences
  // of both are hashed. Byte 10 of output 0's script lies inside the key hash, which fills bytes 3
  // to 22.
  const Mutation mutations[] = {
      {"output 0 value", [](wire::MsgTx& t) { t.TxOut[0].Value += 1; }},
      {"output 1 value", [](wire::MsgTx& t) { t.TxOut[1].Value -= 1; }},
      {"output 0 script", [](wire::MsgTx& t) { t.TxOut[0].PkScript[10] ^= 1; }},
      {"output 1 script", [](wire::MsgTx& t) { t.TxOut[1].PkScript.push_back(0x00); }},
      {"input 0 sequence", [](wire::MsgTx& t) { t.TxIn[0].Sequence = 0; }},
      {"input 1 sequence", [](wire::MsgTx& t) { t.TxIn[1].Sequence = 0xfffffffe; }},
      {"input 1 outpoint index", [](wire::MsgTx& t) { t.TxIn[1].PreviousOutPoint.Index = 5; }},
      {"extra output", [](wire::MsgTx& t) { t.TxOut.push_back({1, {}}); }},
      {"lock time", [](wire::MsgTx& t) { t.LockTime = 1; }},
  };
  for (const Mutation& m : mutations) {
    // A fresh copy for each mutation keeps the changes from adding up.
    wire::MsgTx changed = tx;
    m.apply(changed);
    for (int i = 0; i < 2; ++i) EXPECT_NE(digestOf(changed, i), base[i]) << m.name << ", input " << i;
  }
}

TEST_F(SignTest, SignedInputsVerifyAndTamperingIsCaught) {
  ASSERT_TRUE(SignP2PKHInput(tx, 0, prev[0], keys[0]).has_value());
  ASSERT_TRUE(SignP2PKHInput(tx, 1, prev[1], keys[1]).has_value());
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(VerifyP2PKHInput(tx, i, prev[i]).has_value()) << i;

  struct Case {
    const char* name;
    // Can alter the transaction, the previous script or both. std::function is needed because one
    // case captures `this` to reach prev[1].
    std::function<void(wire::MsgTx&, std::vector<std::uint8_t>&)> apply;
    std::string message;
  };
  // The other key's script is well formed, so that case fails on the key hash. In the hash type
  // case, script[0] is the push length L, and script[L] is the last byte of that push. Resizing to
  // L + 1 keeps the signature push alone, while the appended 0x00 is a third, empty push.
  const Case cases[] = {
      {"output changed after signing", [](wire::MsgTx& t, auto&) { t.TxOut[0].Value += 1; },
       "signature verification failed"},
      {"other key's output", [this](wire::MsgTx&, auto& p) { p = prev[1]; },
       "public key does not match the previous output's hash"},
      {"not pay-to-pubkey-hash", [](wire::MsgTx&, auto& p) { p.pop_back(); },
       "previous output script is not pay-to-pubkey-hash"},
      {"hash type 2", [](wire::MsgTx& t, auto&) { t.TxIn[0].SignatureScript[t.TxIn[0].SignatureScript[0]] = 2; },
       "signature hash type 0x02 is not supported"},
      {"key push missing", [](wire::MsgTx& t, auto&) { t.TxIn[0].SignatureScript.resize(t.TxIn[0].SignatureScript[0] + 1u); },
       "malformed signature script"},
      {"extra push", [](wire::MsgTx& t, auto&) { t.TxIn[0].SignatureScript.push_back(0x00); },
       "malformed signature script"},
      {"empty script", [](wire::MsgTx& t, auto&) { t.TxIn[0].SignatureScript.clear(); }, "malformed signature script"},
  };
  for (const Case& c : cases) {
    wire::MsgTx t = tx;
    // Starts as the script input 0 really spends, so a case that leaves it alone fails only
    // because of its change to the transaction.
    std::vector<std::uint8_t> p = prev[0];
    c.apply(t, p);
    auto st = VerifyP2PKHInput(t, 0, p);
    ASSERT_FALSE(st.has_value()) << c.name;
    EXPECT_EQ(st.error().message(), c.message) << c.name;
  }
  auto st = VerifyP2PKHInput(tx, 2, prev[0]);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "input index 2 out of range");
}

TEST(ParseSignatureScriptTest, AcceptsExactlyTwoPushes) {
  struct Case {
    std::string hex;
    bool ok;
  };
  // 76 is the smallest length a direct push can't express, since those end at 75. The second 4c is
  // the length byte, and 152 hex digits make 76 bytes.
  const std::string long_push = "4c4c" + std::string(152, 'a');  // OP_PUSHDATA1 of 76 bytes
  // The refused scripts have too few or too many pushes, data cut short, or an empty first push.
  // 01aa4c lacks the length byte, and 01aa4c05aa announces five bytes but holds one. The last uses
  // the two-byte length form, 4d, and is refused although its data is complete.
  const Case cases[] = {
      {"01aa02bbcc", true},  {long_push + "01aa", true}, {"", false},           {"01aa", false},
      {"01aa02bb", false},   {"01aa02bbcc00", false},    {"0001aa", false},     {"4c", false},
      {"01aa4c", false},     {"01aa4c05aa", false},      {"4d0100aa01aa", false},
  };
  for (const Case& c : cases) {
    auto parts = ParseP2PKHSignatureScript(*HexDecode(c.hex));
    EXPECT_EQ(parts.has_value(), c.ok) << c.hex;
    if (!parts) {
      EXPECT_EQ(parts.error().message(), "malformed signature script");
    }
  }
  // The parts come back without their push bytes. A one-byte signature and a two-byte key are
  // accepted because the parser looks at structure only and leaves the contents to verification.
  auto parts = ParseP2PKHSignatureScript(*HexDecode("01aa02bbcc"));
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->Signature, std::vector<std::uint8_t>{0xaa});
  EXPECT_EQ(parts->PubKey, (std::vector<std::uint8_t>{0xbb, 0xcc}));
}

}  // namespace
}  // namespace vlt::txscript
