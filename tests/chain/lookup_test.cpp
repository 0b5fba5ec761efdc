/*
 * Runs FindTransaction over real HTTP against an in-process node that serves a four-block chain
 * and one mempool transaction. The fixture is built anew for each test: it derives two wallet
 * keys, lays out blocks 0 to 3 so that each one links to known outputs or to none, and serves them
 * before the test body starts. Find then makes a lookup with a client of its own, and the tests
 * compare amounts, ownership, spends and confirmations with numbers that follow from that layout.
 * The node's request log shows how far a lookup walked, and one test takes a reply away to see the
 * failure.
 */
#include "chain/lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "address/address.h"
#include "address/script.h"
#include "base/text.h"
#include "chain/http_node_client.h"
#include "chain_fixture.h"

namespace vlt::chain {
namespace {

using ::testing::ElementsAre;
using vlt::testing::Coinbase;
using vlt::testing::FakeChain;
using vlt::testing::FakeNode;
using vlt::testing::ForeignScript;
using vlt::testing::In;
using vlt::testing::MakeKey;
using vlt::testing::MakeWallet;
using vlt::testing::TestKey;
using vlt::testing::Tx;
using vlt::testing::TxId;
using wallet::Wallet;

// The cast to unsigned char matters because toupper is undefined for negative values, which a
// plain char may hold.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Block 1 pays the wallet a coinbase; block 2 spends it to a script-hash
// recipient with change to key b; block 3 spends that change; the mempool
// holds one more payment to a.
class FindTransactionTest : public ::testing::Test {
 protected:
  // Heights follow the order of the AddBlock calls, so c0 is at height 0 and bb at the tip, height
  // 3. Inserting a block shifts the heights and confirmations the tests expect.
  FindTransactionTest()
      : params_(chaincfg::TestNetParams()),
        a_(MakeKey(params_, 1, "a")),
        b_(MakeKey(params_, 2, "b")),
        wallet_(MakeWallet(params_, {a_, b_})),
        chain_(node_) {
    p2sh_ = *address::AddressFromScript(params_, std::vector<std::uint8_t>{0x51});
    chain_.AddBlock({Coinbase(TxId("c0"), {{50, ForeignScript(1)}})});
    chain_.AddBlock({Coinbase(TxId("c1"), {{5000, a_.scriptHex}})});
    // Input f0:3 refers to a transaction that no block holds, so its value and owner can't be
    // resolved. Output 2 is a bare 6a script, which has no address.
    chain_.AddBlock({Tx(TxId("aa"), {In{TxId("c1"), 0}, In{TxId("f0"), 3}},
                        {{1000, HexEncode(p2sh_.PkScript)}, {3900, b_.scriptHex}, {1, "6a"}})});
    chain_.AddBlock({Tx(TxId("bb"), {In{TxId("aa"), 1}}, {{3800, ForeignScript(2)}})});
    chain_.SetMempool({Tx(TxId("ee"), {In{TxId("f1"), 0}}, {{77, a_.scriptHex}})});
    chain_.Serve();
  }

  Result<TransactionDetail> Find(std::string_view hash) {
    return FindTransaction(params_, wallet_, HttpNodeClient(node_.URL() + "/"), hash);
  }

  // Members are initialised in this order: the keys need params_, the wallet needs the keys, and
  // chain_ takes node_, so node_ must stay declared before it.
  chaincfg::Params params_;
  TestKey a_, b_;
  Wallet wallet_;
  address::ScriptAddress p2sh_;
  FakeNode node_;
  FakeChain chain_;
};

TEST_F(FindTransactionTest, PaymentIsExplainedWithLaterSpends) {
  // Upper case with blanks around still finds it; the detail keeps the
  // node's spelling.
  Result<TransactionDetail> d = Find("  " + Upper(TxId("aa")) + "\n");
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->TxHash, TxId("aa"));
  EXPECT_EQ(d->Height, 2u);
  EXPECT_FALSE(d->Pending);
  EXPECT_EQ(d->BestHeight, 3u);
  // The containing block counts as one: 3 - 2 + 1 = 2.
  EXPECT_EQ(d->Confirmations, 2u);
  // Wallet inputs and outputs alone are summed: c1:0 brings in 5000, the unresolved f0:3 adds
  // nothing, and the change returns 3900, so the net is 3900 - 5000 = -1100.
  EXPECT_EQ(d->Sent, 5000);
  EXPECT_EQ(d->Received, 3900);
  EXPECT_EQ(d->Net, -1100);
  // Key order says nothing about address order, so the expected pair is sorted as the detail's
  // list is.
  std::vector<std::string> both{a_.record.Address, b_.record.Address};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(d->Addresses, both);
  EXPECT_THAT(d->Inputs, ElementsAre(TxInputDetail{TxId("c1"), 0, a_.record.Address, 5000, true},
                                     TxInputDetail{TxId("f0"), 3, "", 0, false}));
  // Output 1 counts as spent because block 3, which comes after this transaction, uses it as an
  // input.
  EXPECT_THAT(d->Outputs, ElementsAre(TxOutputDetail{0, p2sh_.Address, 1000, false, false},
                                      TxOutputDetail{1, b_.record.Address, 3900, true, true},
                                      TxOutputDetail{2, "", 1, false, false}));
}

// Covers the ends of the height range and inputs without a previous output.
TEST_F(FindTransactionTest, CoinbaseMempoolAndTipCases) {
  Result<TransactionDetail> cb = Find(TxId("c1"));
  ASSERT_TRUE(cb);
  EXPECT_TRUE(cb->Coinbase);
  EXPECT_EQ(cb->Inputs[0].Address, "");
  EXPECT_EQ(cb->Inputs[0].Value, 0);
  EXPECT_FALSE(cb->Inputs[0].WalletOwned);
  EXPECT_EQ(cb->Sent, 0);
  EXPECT_EQ(cb->Received, 5000);
  EXPECT_TRUE(cb->Outputs[0].Spent);

  Result<TransactionDetail> pending = Find(TxId("ee"));
  ASSERT_TRUE(pending);
  EXPECT_TRUE(pending->Pending);
  // Height 0 is also the first block's height, so Pending is what tells a mempool transaction from
  // one in block 0.
  EXPECT_EQ(pending->Height, 0u);
  EXPECT_EQ(pending->Confirmations, 0u);
  EXPECT_EQ(pending->BestHeight, 3u);
  EXPECT_EQ(pending->Addresses, std::vector<std::string>{a_.record.Address});

  Result<TransactionDetail> tip = Find(TxId("bb"));
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->Confirmations, 1u);
  // bb pays 3800 to a foreign script and nothing back, so the whole 3900 input is the net loss.
  EXPECT_EQ(tip->Sent, 3900);
  EXPECT_EQ(tip->Net, -3900);

  Result<TransactionDetail> genesis = Find(TxId("c0"));
  ASSERT_TRUE(genesis);
  // A transaction that doesn't touch the wallet is still found: 3 - 0 + 1 = 4 confirmations and no
  // addresses.
  EXPECT_EQ(genesis->Confirmations, 4u);
  EXPECT_TRUE(genesis->Addresses.empty());
}

// The error shows the hash trimmed and in lower case. The mempool is asked last, after the blocks
// up to the tip.
TEST_F(FindTransactionTest, UnknownHashFailsAfterTheWholeWalk) {
  Result<TransactionDetail> d = Find(" ABC ");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "transaction abc not found");
  auto lines = node_.RequestLines();
  EXPECT_EQ(lines.back(), "GET /getrawmempool");
  EXPECT_THAT(lines, ::testing::Contains("GET /getblock/3"));

  // With the log emptied, an empty log afterwards proves that a blank hash is refused before a
  // request is made.
  node_.ClearRequests();
  Result<TransactionDetail> empty = Find(" \t ");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "transaction hash is required");
  EXPECT_TRUE(node_.RequestLines().empty());
}

// The transaction sits in block 2, yet a mempool that can't be read fails the lookup instead of
// giving a partial detail.
TEST_F(FindTransactionTest, NodeErrorsGiveNoDetail) {
  node_.Remove("GET", "/getrawmempool");
  Result<TransactionDetail> d = Find(TxId("aa"));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), node_.URL() + "/getrawmempool returned 404 Not Found");
}

TEST_F(FindTransactionTest, JsonFormHasTheRecordKeys) {
  Result<TransactionDetail> d = Find(TxId("bb"));
  ASSERT_TRUE(d);
  Json j = ToJson(*d);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // ElementsAre compares in sequence, so the order of the keys is fixed here as well as their
  // names.
  EXPECT_THAT(keys, ElementsAre("tx_hash", "height", "pending", "coinbase", "received", "sent", "net",
                                "confirmations", "best_height", "addresses", "inputs", "outputs"));
  EXPECT_EQ(j["inputs"][0].dump(), R"({"prev_tx_hash":")" + TxId("aa") +
                                       R"(","prev_vout":1,"address":")" + b_.record.Address +
                                       R"(","value":3900,"wallet_owned":true})");
  EXPECT_EQ(j["outputs"][0].dump(), R"({"index":0,"address":")" +
                                        *address::AddressFromPkScript(params_, *HexDecode(ForeignScript(2))) +
                                        R"(","value":3800,"wallet_owned":false,"spent":false})");
}

}  // namespace
}  // namespace vlt::chain
