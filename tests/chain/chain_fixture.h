// Small chains for the scan, lookup and payment tests: wallet keys made
// from fixed private keys, node-style transaction and block JSON, and a
// FakeNode loaded with them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/json.h"
#include "chaincfg/params.h"
#include "fake_node.h"
#include "txscript/keys.h"
#include "wallet/wallet_file.h"

namespace vlt::testing {

struct TestKey {
  txscript::PrivateKey priv{};
  wallet::Key record;     // unencrypted: PrivKeyHex set
  std::string scriptHex;  // its pay-to-pubkey-hash output script
};

// The key whose private key is 31 zero bytes followed by `seed` (non-zero).
TestKey MakeKey(const chaincfg::Params& params, std::uint8_t seed, std::string label = "");

wallet::Wallet MakeWallet(const chaincfg::Params& params, const std::vector<TestKey>& keys);

// A pay-to-pubkey-hash script hex that belongs to nobody in the tests.
std::string ForeignScript(std::uint8_t seed);

// A 64-digit hash text made from a short tag, e.g. TxId("a1") is "a1" padded
// with zeros.
std::string TxId(const std::string& tag);

struct In {
  std::string hash;
  std::uint32_t index;
};
struct Out {
  std::int64_t value;
  std::string script;
};

// Node-style transaction: outputs numbered 0.. in order.
Json Tx(const std::string& hash, std::vector<In> vin, std::vector<Out> vout, bool coinbase = false);
Json Coinbase(const std::string& hash, std::vector<Out> vout);

// A chain of blocks 0..n-1 (block h holds txs[h]) with a mempool, served by
// a FakeNode. The address index is off unless ServeAddressIndex is called.
class FakeChain {
 public:
  explicit FakeChain(FakeNode& node) : node_(node) {}
  // Appends a block holding these transactions; returns its height.
  std::uint32_t AddBlock(std::vector<Json> txs);
  void SetMempool(std::vector<Json> txs);
  // Publishes the tip, the blocks and the mempool on the node.
  void Serve();
  std::uint32_t Tip() const { return static_cast<std::uint32_t>(blocks_.size() - 1); }
  std::string BlockHash(std::uint32_t height) const;

 private:
  FakeNode& node_;
  std::vector<Json> blocks_;
  std::vector<Json> mempool_;
};

}  // namespace vlt::testing
