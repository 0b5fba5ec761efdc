// Transaction rules of the node: each refused transaction with the reason
// it names, and the accepted ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <fmt/format.h>

#include "address/script.h"
#include "base/text.h"
#include "chain_fixture.h"
#include "txscript/der_util.h"
#include "txscript/sign.h"
#include "vltsimd/node.h"

namespace vlt::simd {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::CoinbaseOutput;
using testing::NewKey;
using testing::Owned;
using testing::SignedSpend;
using testing::TestKey;

// Rewrites the signature push of input `index`, keeping the key push.
void EditSignature(wire::MsgTx& tx, std::size_t index, const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  // A failed ASSERT returns from this helper alone: the script stays as it was and the caller goes
  // on to submit the unedited transaction.
  auto parts = txscript::ParseP2PKHSignatureScript(tx.TxIn[index].SignatureScript);
  ASSERT_TRUE(parts.has_value());
  edit(parts->Signature);
  // Built anew instead of patched in place, because each push carries its own length and an edit
  // may change the length of the signature.
  std::vector<std::uint8_t> script;
  address::appendPush(script, parts->Signature);
  address::appendPush(script, parts->PubKey);
  tx.TxIn[index].SignatureScript = std::move(script);
}

// A simnet chain of three blocks mined to `miner`: the coinbases of blocks
// 1 and 2 are mature at tip 3 (maturity 2), that of block 3 is not.
class ValidateTest : public ::testing::Test {
 protected:
  // Runs on a fresh node before each test, so tests can spend the same coinbase without affecting
  // one another.
  void SetUp() override { (void)node.Mine(3, miner.PkScript); }

  // The miner's output of that coinbase sits at index 0, which the expected texts below rely on;
  // index 1 is the project output.
  Owned Coinbase(std::uint32_t height) { return CoinbaseOutput(node, height, miner); }
  wire::TxOut Pay(const TestKey& key, std::int64_t value) { return wire::TxOut{value, key.PkScript}; }

  // Stays first: members are initialised in declaration order, and the node and both keys are
  // built from it.
  const chaincfg::Params& params = chaincfg::SimNetParams();
  Node node{params};
  TestKey miner = NewKey(params);
  TestKey other = NewKey(params);
};

// Nearly all cases spend the same coin, so a refusal must leave it unspent. Were one case accepted
// by mistake, later ones would be refused as double spends instead of for their own reason.
TEST_F(ValidateTest, RefusedTransactionsNameTheReason) {
  const Owned coin = Coinbase(1);
  const std::string coin_text = coin.Out.Hash.String();
  struct Case {
    std::string name;
    // Called inside the loop, so that a failure while building is reported under the case name as
    // well.
    std::function<wire::MsgTx()> build;
    std::string reason;  // the whole message, or its start where it names a hash
  };
  const std::vector<Case> cases = {
      {"no inputs",
       [&] {
         wire::MsgTx tx;
         tx.TxOut.push_back(Pay(other, 1));
         return tx;
       },
       "transaction has no inputs"},
      {"no outputs", [&] { return SignedSpend({coin}, {}); }, "transaction has no outputs"},
      {"negative output", [&] { return SignedSpend({coin}, {Pay(other, 5), Pay(other, -1)}); },
       "output 1 has negative value -1"},
      {"outputs overflow",
       [&] { return SignedSpend({coin}, {Pay(other, std::numeric_limits<std::int64_t>::max()), Pay(other, 1)}); },
       "total output value overflows"},
      {"data output",
       [&] { return SignedSpend({coin}, {wire::TxOut{0, {0x6a, 0x01, 0x00}}}); },
       "output 0 script is neither pay-to-pubkey-hash nor pay-to-script-hash"},
      {"almost pay-to-pubkey-hash output",
       [&] {
         // Only the last byte differs from an accepted script; length and key hash are intact, so
         // a check of the beginning alone would let it through.
         wire::TxOut out = Pay(other, 1);
         out.PkScript.back() = 0xad;
         return SignedSpend({coin}, {out});
       },
       "output 0 script is neither pay-to-pubkey-hash nor pay-to-script-hash"},
      {"coinbase", [&] { return wire::NewCoinbaseTx(7, "x", {Pay(other, 1)}); },
       "coinbase transactions are made by mining, not submitted"},
      {"outpoint spent twice", [&] { return SignedSpend({coin, coin}, {Pay(other, 1)}); },
       "input 1 spends " + coin_text + ":0 a second time"},
      {"unknown transaction",
       [&] {
         // One flipped bit names a transaction the node does not hold. The expected text stops
         // before the hash, since coin_text has the unflipped one.
         Owned ghost = coin;
         ghost.Out.Hash.bytes[0] ^= 1;
         return SignedSpend({ghost}, {Pay(other, 1)});
       },
       "input 0: output "},
      {"index past the outputs",
       [&] {
         Owned past = coin;
         // The coinbase has outputs 0 and 1, so 2 is the first index past the end.
         past.Out.Index = 2;
         return SignedSpend({past}, {Pay(other, 1)});
       },
       "input 0: output " + coin_text + ":2 does not exist"},
      {"immature coinbase", [&] { return SignedSpend({Coinbase(3)}, {Pay(other, 1)}); },
       "input 0 spends immature coinbase output "},
      {"spends the project output",
       [&] {
         Owned project = coin;
         // This output exists, so the refusal comes from the kind of its script, not from a failed
         // lookup.
         project.Out.Index = 1;
         return SignedSpend({project}, {Pay(other, 1)});
       },
       "input 0 spends " + coin_text + ":1, which is not a pay-to-pubkey-hash output"},
      {"outputs worth more than inputs", [&] { return SignedSpend({coin}, {Pay(other, coin.Value + 1)}); },
       fmt::format("outputs are worth {} atoms, more than the {} atoms of the inputs", coin.Value + 1, coin.Value)},
      {"key of another address",
       [&] {
         Owned stolen = coin;
         // Signs with the other key, so the key push no longer hashes to the value in the coin's
         // script.
         stolen.Owner = &other;
         return SignedSpend({stolen}, {Pay(other, 1)});
       },
       "input 0: public key does not match the previous output's hash"},
      {"three pushes",
       [&] {
         wire::MsgTx tx = SignedSpend({coin}, {Pay(other, 1)});
         // The signature and key pushes in front stay correct; the extra push alone makes the
         // script malformed.
         address::appendPush(tx.TxIn[0].SignatureScript, std::vector<std::uint8_t>{1});
         return tx;
       },
       "input 0: malformed signature script"},
      {"empty signature script",
       [&] {
         wire::MsgTx tx = SignedSpend({coin}, {Pay(other, 1)});
         tx.TxIn[0].SignatureScript.clear();
         return tx;
       },
       "input 0: malformed signature script"},
      {"hash type other than all",
       [&] {
         wire::MsgTx tx = SignedSpend({coin}, {Pay(other, 1)});
         // The last byte of the signature push is the hash type; the DER part before it is
         // unchanged.
         EditSignature(tx, 0, [](std::vector<std::uint8_t>& sig) { sig.back() = 0x02; });
         return tx;
       },
       "input 0: signature hash type 0x02 is not supported"},
      {"high S",
       [&] {
         wire::MsgTx tx = SignedSpend({coin}, {Pay(other, 1)});
         EditSignature(tx, 0, [](std::vector<std::uint8_t>& sig) {
           // Leaves out the trailing hash type byte, which is not part of the DER encoding.
           std::vector<std::uint8_t> der(sig.begin(), sig.end() - 1);
           auto parts = txscript::test::SplitDer(der);
           ASSERT_TRUE(parts.has_value());
           // If (R, S) is a valid ECDSA signature, so is (R, order - S). The result would still
           // verify, so only the low S rule can refuse it.
           parts->s = txscript::test::NegateModOrder(parts->s);
           sig = txscript::test::JoinDer(*parts);
           // JoinDer returns bare DER; without this byte the end of S would be taken for the hash
           // type.
           sig.push_back(txscript::kSigHashAll);
         });
         return tx;
       },
       "input 0: signature has high S value"},
      {"non-canonical DER",
       [&] {
         wire::MsgTx tx = SignedSpend({coin}, {Pay(other, 1)});
         EditSignature(tx, 0, [](std::vector<std::uint8_t>& sig) {
           // An extra zero in front of R: the same number, not the shortest form.
           sig.insert(sig.begin() + 4, 0x00);
           // The lengths of the sequence and of R grow with the inserted byte, so padding is the
           // sole defect. With R and S of 32 bytes each, sig[1] goes from 68 to 69 and sig[3] from
           // 32 to 33.
           sig[1] = static_cast<std::uint8_t>(sig[1] + 1);
           sig[3] = static_cast<std::uint8_t>(sig[3] + 1);
         });
         return tx;
       },
       "input 0: malformed DER signature"},
      {"signed over another script",
       [&] {
         wire::MsgTx tx;
         tx.TxIn.push_back(wire::TxIn{coin.Out, {}, wire::kMaxTxInSequenceNum});
         tx.TxOut.push_back(Pay(other, 1));
         // Signed by the miner's key but over the wrong previous script: the key push matches the
         // coin, so the key hash check passes and the failure is left to signature verification.
         EXPECT_TRUE(txscript::SignP2PKHInput(tx, 0, other.PkScript, miner.Priv).has_value());
         return tx;
       },
       "input 0: signature verification failed"},
      {"second input unsigned",
       [&] {
         wire::MsgTx tx = SignedSpend({coin, Coinbase(2)}, {Pay(other, 1)});
         // Cleared after signing; the signature of input 0 does not cover this script and stays
         // valid, so the message must name input 1.
         tx.TxIn[1].SignatureScript.clear();
         return tx;
       },
       "input 1: malformed signature script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = node.Submit(c.build());
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message(), StartsWith(c.reason));
  }
  EXPECT_EQ(node.MempoolSize(), 0u);
}

TEST_F(ValidateTest, RefusesTextThatIsNotATransaction) {
  const Owned coin = Coinbase(1);
  // A valid transaction from which the texts below are damaged, apart from "zz".
  const std::string good = HexEncode(*SignedSpend({coin}, {Pay(other, 1)}).Serialize());
  struct Case {
    std::string name, txhex, reason;
  };
  // Two digits make one byte: a single extra digit breaks the hex itself, while two digits more or
  // fewer give valid hex that fails as a transaction.
  const std::vector<Case> cases = {
      {"not hex", "zz", "txhex is not valid hex"},
      {"odd length", good + "0", "txhex is not valid hex"},
      {"truncated", good.substr(0, good.size() - 2), "malformed transaction: "},
      {"trailing byte", good + "00", "malformed transaction: 1 trailing bytes after transaction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = node.SubmitHex(c.txhex);
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message(), StartsWith(c.reason));
  }
  // Accepting the undamaged text shows that the refusals above came from the damage, and that
  // lower-case digits are read.
  auto accepted = node.SubmitHex(AsciiLower(good));
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message();
  EXPECT_TRUE(accepted->Accepted);
}

// Flips each bit of the signature script, the output values and the output scripts, one per
// submission, always starting from a copy of the good transaction.
TEST_F(ValidateTest, OneFlippedBitInSignatureKeyOrOutputIsRefused) {
  const wire::MsgTx good = SignedSpend({Coinbase(1)}, {Pay(other, 500'000'000), Pay(miner, 400'000'000)});
  const auto refused = [&](const wire::MsgTx& tx) { return !node.Submit(tx).has_value(); };

  int tried = 0;
  const std::vector<std::uint8_t>& script = good.TxIn[0].SignatureScript;
  // Covers the push lengths and the hash type byte too, not just the signature and the key.
  for (std::size_t i = 0; i < script.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit, ++tried) {
      wire::MsgTx tx = good;
      tx.TxIn[0].SignatureScript[i] ^= static_cast<std::uint8_t>(1 << bit);
      EXPECT_TRUE(refused(tx)) << "signature script byte " << i << " bit " << bit;
    }
  }
  for (std::size_t n = 0; n < good.TxOut.size(); ++n) {
    for (int bit = 0; bit < 64; ++bit, ++tried) {
      wire::MsgTx tx = good;
      // Shifted as unsigned so that bit 63, the sign, can be reached. Some flips still give a
      // plausible amount: bit 8 turns 500,000,000 into 499,999,744, which the input covers, so the
      // signature has to catch it.
      tx.TxOut[n].Value ^= static_cast<std::int64_t>(std::uint64_t{1} << bit);
      EXPECT_TRUE(refused(tx)) << "output " << n << " value bit " << bit;
    }
    for (std::size_t i = 0; i < good.TxOut[n].PkScript.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit, ++tried) {
        wire::MsgTx tx = good;
        // A flip inside the key hash leaves a well-formed script paying someone else; the
        // signature has to catch that as well.
        tx.TxOut[n].PkScript[i] ^= static_cast<std::uint8_t>(1 << bit);
        EXPECT_TRUE(refused(tx)) << "output " << n << " script byte " << i << " bit " << bit;
      }
    }
  }
  // Guards against loops that run empty. Two 25-byte output scripts and two values give 2*25*8 +
  // 2*64 = 528 flips, so the signature script must supply the rest.
  EXPECT_GT(tried, 1000);
  EXPECT_EQ(node.MempoolSize(), 0u);

  // Goes last: it proves the original valid and shows that the refused copies did not tie up its
  // coin.
  auto accepted = node.Submit(good);
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message();
  EXPECT_TRUE(accepted->Accepted);
}

TEST_F(ValidateTest, AcceptsPaymentsToBothOutputKinds) {
  // An arbitrary hash will do, since paying to a script hash does not reveal the script.
  address::Hash160Bytes script_hash{};
  script_hash.fill(0x5a);
  const wire::MsgTx tx = SignedSpend(
      {Coinbase(1), Coinbase(2)},
      {Pay(other, 100), wire::TxOut{200, address::PayToScriptHashScript(script_hash)}, Pay(miner, 300)});
  auto result = node.Submit(tx);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->Accepted);
  EXPECT_EQ(result->TxID, tx.MustTxHash());
  EXPECT_EQ(result->MempoolSize, 1);
}

TEST_F(ValidateTest, SpentOutputsAreRefusedInMempoolAndChain) {
  const Owned coin = Coinbase(1);
  const wire::MsgTx first = SignedSpend({coin}, {Pay(other, 1000)});
  // Spends the same coin with a different value, hence a different transaction ID.
  const wire::MsgTx rival = SignedSpend({coin}, {Pay(other, 2000)});
  const std::string spent = coin.Out.Hash.String() + ":0";

  auto accepted = node.Submit(first);
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message();
  ASSERT_TRUE(accepted->Accepted);

  // Submitting a known transaction again is a success with Accepted false, not a double spend of
  // its own input.
  auto again = node.Submit(first);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->Accepted);
  EXPECT_EQ(again->TxID, first.MustTxHash());
  EXPECT_EQ(again->MempoolSize, 1);

  auto in_mempool = node.Submit(rival);
  ASSERT_FALSE(in_mempool.has_value());
  EXPECT_EQ(in_mempool.error().message(), "input 0: output " + spent + " is already spent by mempool transaction " +
                                              first.MustTxHash().String());

  (void)node.Mine(1, miner.PkScript);
  // Once the spender is mined the message no longer names it. Both texts begin alike, so the
  // comparisons are exact instead of by prefix.
  auto in_chain = node.Submit(rival);
  ASSERT_FALSE(in_chain.has_value());
  EXPECT_EQ(in_chain.error().message(), "input 0: output " + spent + " is already spent");

  // The transaction is still recognised as known after it has moved from the mempool into a block.
  auto mined = node.Submit(first);
  ASSERT_TRUE(mined.has_value());
  EXPECT_FALSE(mined->Accepted);
  EXPECT_EQ(mined->MempoolSize, 0);
}

}  // namespace
}  // namespace vlt::simd
