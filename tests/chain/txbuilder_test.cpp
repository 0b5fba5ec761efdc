/*
 * Follows a payment from a list of unspent outputs to a signed transaction. Helpers wrap coins in
 * a balance, the builder selects among them and returns an unsigned draft with payment and change
 * outputs, and signing then fills in that same draft. Signing relies on the Selected list matching
 * the inputs one for one, so tests that expect it to fail work on copies. Other tests pin the
 * amounts, which error is reported first, and the size limit that stops a draft before signing.
 */
#include "chain/txbuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "address/address.h"
#include "address/script.h"
#include "base/text.h"
#include "chain/payment.h"
#include "chain_fixture.h"
#include "records_node.h"
#include "txscript/sign.h"
#include "wallet/store_fixture.h"

namespace vlt::chain {
namespace {

using ::testing::ElementsAre;
using vlt::testing::MakeKey;
using vlt::testing::MakeWallet;
using vlt::testing::TestKey;
using vlt::testing::TxId;
using wallet::Key;
using wallet::Wallet;
namespace testfixture = wallet::testfixture;

// Amounts are counted in atoms, so 7 * kVLT appears in an error message as 700000000 atoms.
constexpr std::int64_t kVLT = 100'000'000;

// The output index is fixed at 0, so the tag alone keeps two coins of one key apart. The defaults
// give a spendable coin: mature, not pending and not coinbase.
UTXO Coin(const TestKey& key, const std::string& tag, std::int64_t value, std::uint32_t height,
          bool coinbase = false, bool mature = true, bool pending = false) {
  return UTXO{key.record.Address, TxId(tag), 0, value, height, coinbase, mature, pending};
}

Balance WithUTXOs(std::vector<UTXO> utxos) {
  Balance b;
  b.UTXOs = std::move(utxos);
  return b;
}

// Key order matters: a_ comes first in the wallet, so it receives change when a test names no
// change address. dest_ stays outside the wallet, so it can also serve as an address that no
// wallet key signs for.
class TxBuilderTest : public ::testing::Test {
 protected:
  TxBuilderTest()
      : params_(chaincfg::TestNetParams()),
        a_(MakeKey(params_, 1, "a")),
        b_(MakeKey(params_, 2, "b")),
        dest_(MakeKey(params_, 9, "dest")),
        wallet_(MakeWallet(params_, {a_, b_})) {}

  // Members are initialised in this order, whatever the constructor's list says. params_ must stay
  // first and wallet_ last, because each is built from those before it.
  chaincfg::Params params_;
  TestKey a_, b_, dest_;
  Wallet wallet_;
};

TEST_F(TxBuilderTest, OldestCoinsPayAndChangeGoesToTheFirstKey) {
  // The need is 600,010,000 atoms. The first two coins reach 800,000,000 and the third stays
  // unspent, which leaves 199,990,000 as change. The first coin belongs to b_, so change going to
  // a_ shows that the default follows wallet order, not the coins spent.
  Balance bal = WithUTXOs({Coin(b_, "01", 5 * kVLT, 1), Coin(a_, "02", 3 * kVLT, 2), Coin(a_, "03", 9 * kVLT, 3)});
  Result<DraftTx> d = BuildDraftTx(params_, wallet_, dest_.record.Address, 6 * kVLT, 10000, "", bal);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->Selected.size(), 2u);
  EXPECT_EQ(d->InputTotal, 8 * kVLT);
  EXPECT_EQ(d->Fee, 10000);
  EXPECT_EQ(d->Change, 199990000);
  EXPECT_EQ(d->OutputTotal, 799990000);
  EXPECT_EQ(d->ChangeAddr, a_.record.Address);
  EXPECT_EQ(d->Destination, dest_.record.Address);

  const wire::MsgTx& tx = d->Tx;
  EXPECT_EQ(tx.Version, 1);
  EXPECT_EQ(tx.LockTime, 0u);
  ASSERT_EQ(tx.TxIn.size(), 2u);
  // The outpoint hash is the hash text decoded in the order written.
  EXPECT_EQ(tx.TxIn[0].PreviousOutPoint.Hash.String(), TxId("01"));
  EXPECT_EQ(tx.TxIn[1].PreviousOutPoint.Hash.String(), TxId("02"));
  EXPECT_EQ(tx.TxIn[0].Sequence, 0xFFFFFFFFu);
  EXPECT_TRUE(tx.TxIn[0].SignatureScript.empty());
  ASSERT_EQ(tx.TxOut.size(), 2u);
  EXPECT_EQ(tx.TxOut[0], (wire::TxOut{6 * kVLT, *HexDecode(dest_.scriptHex)}));
  EXPECT_EQ(tx.TxOut[1], (wire::TxOut{199990000, *HexDecode(a_.scriptHex)}));
}

TEST_F(TxBuilderTest, ExactAmountHasNoChangeOutput) {
  Balance bal = WithUTXOs({Coin(a_, "01", 5 * kVLT, 1), Coin(a_, "02", 3 * kVLT, 2)});
  // Amount plus fee equals the 8 * kVLT in both coins, so change is zero and gets no output,
  // though its address is still recorded.
  Result<DraftTx> d = BuildDraftTx(params_, wallet_, dest_.record.Address, 8 * kVLT - 10000, 10000,
                                   b_.record.Address, bal);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->Tx.TxOut.size(), 1u);
  EXPECT_EQ(d->Change, 0);
  EXPECT_EQ(d->ChangeAddr, b_.record.Address);
  // A zero fee leaves input total minus amount as change.
  d = BuildDraftTx(params_, wallet_, dest_.record.Address, 4 * kVLT, 0, "", bal);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Change, d->InputTotal - 4 * kVLT);
  EXPECT_EQ(d->OutputTotal, d->InputTotal);
}

TEST_F(TxBuilderTest, SeveralPaymentsKeepTheirOrder) {
  auto p2sh = *address::AddressFromScript(params_, std::vector<std::uint8_t>{0x51});
  Balance bal = WithUTXOs({Coin(a_, "01", 5 * kVLT, 1)});
  const PaymentOutput pays[] = {{p2sh.Address, 100}, {dest_.record.Address, 200}};
  Result<DraftTx> d = BuildDraftTxMany(params_, wallet_, pays, 50, "", bal);
  ASSERT_TRUE(d) << d.error().message();
  ASSERT_EQ(d->Tx.TxOut.size(), 3u);
  EXPECT_EQ(d->Tx.TxOut[0].PkScript, p2sh.PkScript);
  EXPECT_EQ(d->Tx.TxOut[1].Value, 200);
  // Change follows the payments: 100 + 200 + 50 for the fee makes the 350 atoms taken from the
  // coin.
  EXPECT_EQ(d->Tx.TxOut[2].Value, 5 * kVLT - 350);
  EXPECT_EQ(d->Destination, p2sh.Address);
}

TEST_F(TxBuilderTest, SelectionSkipsPendingAndImmatureCoins) {
  std::vector<UTXO> utxos = {
      Coin(a_, "01", 100 * kVLT, 1, /*coinbase=*/true, /*mature=*/false),
      Coin(a_, "02", 100 * kVLT, 0, false, false, /*pending=*/true),
      Coin(a_, "03", 2 * kVLT, 2, /*coinbase=*/true, /*mature=*/true),
      Coin(a_, "04", 2 * kVLT, 3),
      Coin(a_, "05", 2 * kVLT, 4),
  };
  // The unusable coins come first with 100 * kVLT each, so accepting either would end the search
  // at once. With them skipped, 2 + 2 covers the need of 3 and the last coin is left alone. A
  // mature coinbase coin counts like an ordinary one.
  Result<Selection> sel = selectUTXOs(utxos, 3 * kVLT);
  ASSERT_TRUE(sel);
  EXPECT_THAT(sel->Selected, ElementsAre(utxos[2], utxos[3]));
  EXPECT_EQ(sel->Total, 4 * kVLT);
  sel = selectUTXOs(utxos, 7 * kVLT);
  ASSERT_FALSE(sel);
  EXPECT_EQ(sel.error().message(), "insufficient funds: need 700000000 atoms, have 600000000 atoms");
  // Values are summed with an overflow check, naming the output that broke it.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The 1-atom coin must come first: the total is then still below the need, so selection goes on
  // and 1 + max overflows. With the large coin first, the need would be met before that.
  sel = selectUTXOs(std::vector<UTXO>{Coin(a_, "01", 1, 1), Coin(a_, "02", max, 2)}, max);
  ASSERT_FALSE(sel);
  EXPECT_EQ(sel.error().message(),
            "input total overflows at output " + TxId("02") + ":0 (address " + a_.record.Address + ")");
}

// Several rows break more than one rule, so the message shows which check runs first. The
// negative-fee row, for example, also has a malformed payee and change address, yet the fee is
// reported. Reordering the checks in the builder changes these messages.
TEST_F(TxBuilderTest, ChecksComeInOrder) {
  Balance bal = WithUTXOs({Coin(a_, "01", 5 * kVLT, 1)});
  const std::string good = dest_.record.Address;
  // Takes the expected text from the decoder, so the rows pin just the prefix added by the
  // builder. The text must fail to decode, since error() is read without a check.
  auto decodeError = [&](const std::string& text) {
    return address::DecodeAddressScript(params_, text).error().message();
  };
  struct Case {
    std::string name;
    std::vector<PaymentOutput> pays;
    std::int64_t fee;
    std::string change;
    bool noKeys;
    std::string error;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {"no outputs", {}, -1, "bad", false, "at least one payment output is required"},
      {"zero amount before any address", {{"bad", 0}}, -1, "bad", false, "amount must be positive"},
      {"negative in second output", {{good, 5}, {"bad", -5}}, 0, "", false, "amount must be positive"},
      {"amounts overflow", {{good, max}, {good, 1}}, 0, "", false, "amount overflow"},
      {"negative fee", {{"bad", 5}}, -1, "bad", false, "fee must not be negative"},
      {"no change address", {{good, 5}}, 0, "", true, "wallet has no change address"},
      {"bad change address", {{good, 5}}, 0, "nope", false,
       "change address: " + decodeError("nope")},
      {"fee overflows the need", {{good, max}}, 1, "", false, "amount overflow"},
      {"funds before destinations", {{"bad", 6 * kVLT}}, 0, "", false,
       "insufficient funds: need 600000000 atoms, have 500000000 atoms"},
      {"second destination malformed", {{good, 5}, {"bad", 5}}, 0, "", false,
       "destination address \"bad\": " + decodeError("bad")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wallet w = c.noKeys ? MakeWallet(params_, {}) : wallet_;
    Result<DraftTx> d = BuildDraftTxMany(params_, w, c.pays, c.fee, c.change, bal);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), c.error);
  }
  // A destination of another network names the version byte.
  auto mainnetDest = MakeKey(chaincfg::MainNetParams(), 9);
  Result<DraftTx> d = BuildDraftTx(params_, wallet_, mainnetDest.record.Address, 5, 0, "", bal);
  ASSERT_FALSE(d);
  EXPECT_THAT(d.error().message(), ::testing::HasSubstr("is not valid for testnet"));
  // A UTXO hash that is not 32 bytes cannot be an outpoint.
  Balance shortHash = WithUTXOs({UTXO{a_.record.Address, std::string(62, 'a'), 0, kVLT, 1, false, true, false}});
  d = BuildDraftTx(params_, wallet_, good, 5, 0, "", shortHash);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "hash length is 31, want 32");
}

TEST_F(TxBuilderTest, SignedInputsVerifyAgainstTheSpentScripts) {
  Balance bal = WithUTXOs({Coin(b_, "01", 2 * kVLT, 1), Coin(a_, "02", 3 * kVLT, 2)});
  Result<DraftTx> d = BuildDraftTx(params_, wallet_, dest_.record.Address, 4 * kVLT, 10000, "", bal);
  ASSERT_TRUE(d);
  ASSERT_TRUE(SignDraftTxWithPassphrase(params_, wallet_, "", *d));
  // Coins are spent in the order b_, a_, the reverse of the wallet, so this shows that the key is
  // chosen per input and not by wallet position.
  EXPECT_TRUE(txscript::VerifyP2PKHInput(d->Tx, 0, *HexDecode(b_.scriptHex)));
  EXPECT_TRUE(txscript::VerifyP2PKHInput(d->Tx, 1, *HexDecode(a_.scriptHex)));
  // Deterministic: signing a fresh copy gives the same bytes.
  Result<DraftTx> again = BuildDraftTx(params_, wallet_, dest_.record.Address, 4 * kVLT, 10000, "", bal);
  ASSERT_TRUE(SignDraftTxWithPassphrase(params_, wallet_, "", *again));
  EXPECT_EQ(again->Tx, d->Tx);
}

// The size a draft will have once signed is known before signing: the
// bound per input is never below what signing writes, and at most a few
// bytes above it.
TEST_F(TxBuilderTest, SignedSizeStaysWithinTheEstimate) {
  Balance bal = WithUTXOs({Coin(a_, "01", kVLT, 1), Coin(b_, "02", kVLT, 2), Coin(a_, "03", kVLT, 3)});
  Result<DraftTx> d = BuildDraftTx(params_, wallet_, dest_.record.Address, 3 * kVLT - 20000, 10000, "", bal);
  ASSERT_TRUE(d);
  const std::size_t inputs = d->Tx.TxIn.size();
  ASSERT_EQ(inputs, 3u);
  // Must be computed before signing, which fills the scripts in this same Tx; afterwards they
  // would be counted twice.
  const std::size_t estimate = d->Tx.SerializeSize() + inputs * txscript::kMaxP2PKHSignatureScriptSize;
  ASSERT_TRUE(SignDraftTxWithPassphrase(params_, wallet_, "", *d));
  EXPECT_LE(d->Tx.SerializeSize(), estimate);
  // Leaves 3 bytes of slack per input, 9 here, for signature scripts shorter than the maximum.
  EXPECT_GE(d->Tx.SerializeSize() + 3 * inputs, estimate);
}

TEST_F(TxBuilderTest, DraftsAboveOneMegabyteAreRefused) {
  // Each input adds 149 bytes once signed, and a draft paying one address
  // with change has 80 bytes besides: 6710 inputs fit in 1,000,000 bytes.
  struct Case {
    std::size_t inputs;
    std::string error;  // empty when the draft is built
  };
  // 6710 * 149 + 80 = 999,870 bytes fits, while 6711 * 149 + 80 = 1,000,019 does not.
  const Case cases[] = {
      {6710, ""},
      {6711, "transaction would be up to 1000019 bytes once signed (6711 inputs), above the limit of 1000000 "
             "bytes; send a smaller amount, or pay in several smaller transactions"},
  };
  for (const Case& c : cases) {
    std::vector<UTXO> coins;
    for (std::size_t i = 0; i < c.inputs; ++i) {
      // The counter written as 64 hex digits gives each coin its own 32-byte hash, and starting at
      // 1 avoids the all-zero one.
      coins.push_back(UTXO{a_.record.Address, fmt::format("{:064x}", i + 1), 0, 1000, 1, false, true, false});
    }
    // One atom of change, so that every coin is needed and there are two outputs.
    const auto amount = static_cast<std::int64_t>(c.inputs) * 1000 - 100 - 1;
    Result<DraftTx> d = BuildDraftTx(params_, wallet_, dest_.record.Address, amount, 100, "", WithUTXOs(coins));
    if (c.error.empty()) {
      ASSERT_TRUE(d) << d.error().message();
      EXPECT_EQ(d->Tx.TxIn.size(), c.inputs);
      EXPECT_EQ(d->Change, 1);
    } else {
      ASSERT_FALSE(d) << c.inputs;
      EXPECT_EQ(d.error().message(), c.error);
    }
  }
}

// A node reporting thousands of dust outputs: the payment they would make
// is refused while it is still a draft, long before signing would finish.
TEST_F(TxBuilderTest, PaymentFromTenThousandSmallOutputsIsRefusedBeforeSigning) {
  vlt::testing::RecordsNode node;
  std::vector<UTXO> dust;
  for (std::size_t i = 0; i < 10'000; ++i) {
    dust.push_back(UTXO{a_.record.Address, fmt::format("{:064x}", i + 1), 0, 1000, 1, false, true, false});
  }
  node.addressUTXOs = {{{a_.record.Address, dust}}};
  // Payment and fee come to one atom less than the coins hold, so all 10,000 are needed: 10,000 *
  // 149 + 80 = 1,490,080 bytes.
  const PaymentOutput pay[] = {{dest_.record.Address, 10'000 * 1000 - 100 - 1}};
  Result<Payment> paid = Pay(params_, wallet_, node, pay, 100, "", "");
  ASSERT_FALSE(paid);
  EXPECT_EQ(paid.error().message(),
            "transaction would be up to 1490080 bytes once signed (10000 inputs), above the limit of 1000000 "
            "bytes; send a smaller amount, or pay in several smaller transactions");
}

// When two keys carry one address, the later entry signs. The added record pairs a_'s address with
// another key's material, so the public key in the signature script reveals which was picked.
// Verifying against a_'s script would not work, as that script commits to a_'s own public key.
TEST_F(TxBuilderTest, LaterKeyWithTheSameAddressSigns) {
  Wallet w = wallet_;
  TestKey other = MakeKey(params_, 3);
  Key impostor = other.record;
  impostor.Address = a_.record.Address;
  w.Keys->push_back(impostor);
  Balance bal = WithUTXOs({Coin(a_, "01", 2 * kVLT, 1)});
  Result<DraftTx> d = BuildDraftTx(params_, w, dest_.record.Address, kVLT, 0, "", bal);
  ASSERT_TRUE(d);
  ASSERT_TRUE(SignDraftTxWithPassphrase(params_, w, "", *d));
  auto parts = txscript::ParseP2PKHSignatureScript(d->Tx.TxIn[0].SignatureScript);
  ASSERT_TRUE(parts);
  EXPECT_EQ(HexEncode(parts->PubKey), other.record.PubKeyHex);
}

TEST_F(TxBuilderTest, SigningFailures) {
  Balance bal = WithUTXOs({Coin(a_, "01", 2 * kVLT, 1)});
  Result<DraftTx> d = BuildDraftTx(params_, wallet_, dest_.record.Address, kVLT, 0, "", bal);
  ASSERT_TRUE(d);

  // Two selected coins now stand against one input.
  DraftTx mismatched = *d;
  mismatched.Selected.push_back(mismatched.Selected[0]);
  Status s = SignDraftTxWithPassphrase(params_, wallet_, "", mismatched);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "selected utxo count does not match input count");

  DraftTx stranger = *d;
  // Changes the address in Selected and leaves the input alone, which shows that signing looks up
  // its key by that address.
  stranger.Selected[0].Address = dest_.record.Address;
  s = SignDraftTxWithPassphrase(params_, wallet_, "", stranger);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "no wallet key for " + dest_.record.Address);
}

TEST_F(TxBuilderTest, EncryptedWalletSignsOnlyWithTheRightPassphrase) {
  Wallet w = testfixture::SmallKDFWallet("testnet");
  const std::string passphrase = "correct horse";
  ASSERT_TRUE(w.ImportPrivateKey(params_, "a", a_.record.PrivKeyHex, passphrase));
  ASSERT_TRUE(w.ImportPrivateKey(params_, "b", b_.record.PrivKeyHex, passphrase));
  Balance bal = WithUTXOs({Coin(a_, "01", kVLT, 1), Coin(b_, "02", kVLT, 2)});
  // One atom more than a single coin holds, so both encrypted keys are needed to sign.
  Result<DraftTx> d = BuildDraftTx(params_, w, dest_.record.Address, kVLT + 1, 0, "", bal);
  ASSERT_TRUE(d);

  // A missing passphrase and a wrong one give different errors. Each attempt gets a copy, so the
  // draft signed afterwards is untouched.
  for (const std::string& wrong : {std::string("wrong passphrase"), std::string()}) {
    DraftTx attempt = *d;
    Status s = SignDraftTxWithPassphrase(params_, w, wrong, attempt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), wrong.empty() ? "passphrase is required"
                                                 : "invalid passphrase or corrupted wallet secret");
  }
  ASSERT_TRUE(SignDraftTxWithPassphrase(params_, w, passphrase, *d));
  EXPECT_TRUE(txscript::VerifyP2PKHInput(d->Tx, 0, *HexDecode(a_.scriptHex)));
  EXPECT_TRUE(txscript::VerifyP2PKHInput(d->Tx, 1, *HexDecode(b_.scriptHex)));
}

}  // namespace
}  // namespace vlt::chain
