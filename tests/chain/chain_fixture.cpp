/*
 * Builds the wallets, transactions and blocks the chain tests run on, all derived from small seeds
 * and tags so that each run sees the same data. A test collects blocks and a mempool in a
 * FakeChain and then calls Serve, which turns them into fixed replies of the FakeNode.
 */
#include "chain_fixture.h"

#include <fmt/format.h>

#include "address/address.h"
#include "base/text.h"

namespace vlt::testing {

// Derives everything from the private key: public key, then address, then output script. An empty
// label becomes "key-" and the seed, so seed 7 gives "key-7".
TestKey MakeKey(const chaincfg::Params& params, std::uint8_t seed, std::string label) {
  TestKey k;
  k.priv[31] = seed;
  auto pub = txscript::PubKeyFromPrivKey(k.priv);
  auto addr = address::AddressFromPubKey(params, *pub);
  k.record.Label = label.empty() ? fmt::format("key-{}", seed) : label;
  k.record.Address = addr->Address;
  k.record.PubKeyHex = HexEncode(*pub);
  k.record.PrivKeyHex = HexEncode(k.priv);
  k.scriptHex = HexEncode(addr->PkScript);
  return k;
}

wallet::Wallet MakeWallet(const chaincfg::Params& params, const std::vector<TestKey>& keys) {
  wallet::Wallet w;
  w.Version = 1;
  w.Network = params.Name;
  std::vector<wallet::Key> records;
  for (const TestKey& k : keys) records.push_back(k.record);
  w.Keys = std::move(records);
  return w;
}

std::string ForeignScript(std::uint8_t seed) {
  // The seed's two hex digits and 38 fives make the 40 digits of a 20-byte hash, so different
  // seeds give different scripts of valid length.
  return fmt::format("76a914{:02x}{}88ac", seed, std::string(38, '5'));
}

// The tag may have at most 64 characters; the unsigned subtraction would wrap beyond that.
std::string TxId(const std::string& tag) { return tag + std::string(64 - tag.size(), '0'); }

Json Tx(const std::string& hash, std::vector<In> vin, std::vector<Out> vout, bool coinbase) {
  Json ins = Json::array();
  for (const In& in : vin) ins.push_back(Json{{"hash", in.hash}, {"index", in.index}});
  Json outs = Json::array();
  for (std::size_t n = 0; n < vout.size(); ++n) {
    outs.push_back(Json{{"n", n}, {"value", vout[n].value}, {"pkscript", vout[n].script}});
  }
  return Json{{"hash", hash}, {"coinbase", coinbase}, {"vin", ins}, {"vout", outs}};
}

Json Coinbase(const std::string& hash, std::vector<Out> vout) {
  // A coinbase spends no earlier output, which is marked by an all-zero hash and the highest
  // index.
  return Tx(hash, {In{std::string(64, '0'), 0xffffffff}}, std::move(vout), true);
}

std::uint32_t FakeChain::AddBlock(std::vector<Json> txs) {
  // Taken before the block is appended, so the first block gets height 0 and height matches the
  // position in blocks_.
  auto height = static_cast<std::uint32_t>(blocks_.size());
  blocks_.push_back(Json{{"height", height}, {"hash", BlockHash(height)}, {"tx", std::move(txs)}});
  return height;
}

void FakeChain::SetMempool(std::vector<Json> txs) { mempool_ = std::move(txs); }

// The height is written in hex after a "b": height 26 gives "b1a" and then zeros.
std::string FakeChain::BlockHash(std::uint32_t height) const { return TxId(fmt::format("b{:x}", height)); }

// Stores the replies as they are now, so call it again after adding blocks or changing the
// mempool. At least one block must exist, because Tip() is the block count minus one.
void FakeChain::Serve() {
  node_.SetJson("/getbestblock", Json{{"height", Tip()}, {"hash", BlockHash(Tip())}});
  for (std::size_t h = 0; h < blocks_.size(); ++h) node_.SetJson(fmt::format("/getblock/{}", h), blocks_[h]);
  node_.SetJson("/getrawmempool", Json{{"size", mempool_.size()}, {"tx", mempool_}});
}

}  // namespace vlt::testing
