/*
 * Keeps one chain in memory, pools validated transactions, mines them into blocks, and saves or
 * replays the whole state. Submit and Mine take write_mu_, check and render against state that no
 * other writer can change, then take mu_ exclusively to swap in the result. A submitted
 * transaction leaves pending coins, and connectBlockWriting later confirms those that are still
 * unspent. Restore sends stored blocks along the same path. Functions ending in Writing expect
 * write_mu_ to be held; addCoinLocked and removeCoinLocked need mu_ exclusively.
 */
#include "vltsimd/node.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "address/script.h"
#include "base/files.h"
#include "base/text.h"
#include "vltsimd/state_file.h"
#include "vltsimd/subsidy.h"

namespace vlt::simd {
namespace {

std::string outPointText(const wire::OutPoint& op) { return fmt::format("{}:{}", op.Hash.String(), op.Index); }

std::int64_t nowUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string serializedHex(const auto& record) {
  auto bytes = record.Serialize();
  // Serialising into memory cannot fail; the error is part of the shared
  // interface only.
  if (!bytes) return {};
  return HexEncode(*bytes);
}

}  // namespace

// Genesis is connected like a mined block, with an empty mempool, so blocks_ holds at least one
// record from here on. tipLocked and mineWriting rely on that when they read blocks_.back()
// unchecked.
Node::Node(const chaincfg::Params& params) : params_(params) {
  std::lock_guard write(write_mu_);
  const wire::MsgTx& coinbase = params_.GenesisBlock.Transactions.front();
  connectBlockWriting(params_.GenesisBlock.Header, coinbase);
}

// Replays the state on a fresh node. The transactions after each coinbase go through the mempool,
// which connectBlockWriting then empties into the block. As the mempool is empty before each block
// and keeps arrival order, the rebuilt block has its transactions in the order the merkle root was
// checked against.
Result<std::unique_ptr<Node>> Node::Restore(const chaincfg::Params& params, std::string_view text) {
  auto state = DecodeChainState(text);
  if (!state) return Fail(state.error());
  if (state->Network != params.Name) {
    return Fail(fmt::format("state is for network {}, not {}", Quote(state->Network), params.Name));
  }
  auto node = std::make_unique<Node>(params);
  // Declared after node, so a failing return unlocks the mutex before the node that owns it is
  // destroyed.
  std::lock_guard write(node->write_mu_);
  for (std::size_t i = 0; i < state->Blocks.size(); ++i) {
    const wire::MsgBlock& block = state->Blocks[i];
    const ChainTip tip = node->tipLocked();
    // Stored blocks begin after genesis, so index 0 is reported as block 1.
    const auto fail = [&](const Error& e) { return Fail(Error::Wrap(fmt::format("block {}", i + 1), e)); };
    if (block.Header.Height != tip.Height + 1) {
      return fail(Error(fmt::format("height is {}, want {}", block.Header.Height, tip.Height + 1)));
    }
    if (block.Header.PrevBlock != tip.Hash) return fail(Error("previous block hash does not match"));
    auto root = wire::CalcMerkleRoot(block.Transactions);
    if (!root) return fail(root.error());
    if (*root != block.Header.MerkleRoot) return fail(Error("merkle root does not match the transactions"));
    if (block.Transactions.empty() || !block.Transactions.front().IsCoinbase()) {
      return fail(Error("first transaction is not a coinbase"));
    }
    for (std::size_t t = 1; t < block.Transactions.size(); ++t) {
      auto accepted = node->submitWriting(block.Transactions[t], SignatureChecks::kVerify);
      if (!accepted) return fail(Error::Wrap(fmt::format("transaction {}", t), accepted.error()));
      // Submit treats a known transaction as no error, but here it would be missing from the
      // rebuilt block, so the replay stops.
      if (!accepted->Accepted) return fail(Error(fmt::format("transaction {} is already in the chain", t)));
    }
    node->connectBlockWriting(block.Header, block.Transactions.front());
  }
  for (std::size_t t = 0; t < state->Mempool.size(); ++t) {
    auto accepted = node->submitWriting(state->Mempool[t], SignatureChecks::kVerify);
    if (!accepted) return Fail(Error::Wrap(fmt::format("mempool transaction {}", t), accepted.error()));
  }
  return node;
}

// --- Reads ---

ChainTip Node::tipLocked() const {
  // blocks_ is indexed by height, so three records mean a tip at height 2. On an empty chain the
  // subtraction would wrap.
  return ChainTip{static_cast<std::uint32_t>(blocks_.size() - 1), blocks_.back().Hash};
}

ChainTip Node::Tip() const {
  std::shared_lock lock(mu_);
  return tipLocked();
}

std::size_t Node::MempoolSize() const {
  std::shared_lock lock(mu_);
  return mempool_.size();
}

std::shared_ptr<const std::string> Node::BestBlockBody() const {
  std::shared_lock lock(mu_);
  return tip_body_;
}

std::shared_ptr<const std::string> Node::BlockBody(std::uint32_t height) const {
  std::shared_lock lock(mu_);
  if (height >= blocks_.size()) return nullptr;
  return blocks_[height].Body;
}

std::shared_ptr<const std::string> Node::MempoolBody() const {
  std::shared_lock lock(mu_);
  return mempool_body_;
}

std::string Node::NetworkInfoBody() const {
  ChainTip tip;
  std::size_t mempool_size = 0;
  {
    // Tip and mempool size are read under one lock so that they describe the same moment;
    // rendering waits until the lock is released.
    std::shared_lock lock(mu_);
    tip = tipLocked();
    mempool_size = mempool_.size();
  }
  return RenderNetworkInfo(params_.Name, tip, static_cast<std::int64_t>(mempool_size), 0);
}

std::optional<wire::MsgBlock> Node::Block(std::uint32_t height) const {
  std::string hex;
  {
    std::shared_lock lock(mu_);
    if (height >= blocks_.size()) return std::nullopt;
    // Copied out so that decoding runs without the lock.
    hex = blocks_[height].Hex;
  }
  auto bytes = HexDecode(hex);
  if (!bytes) return std::nullopt;
  auto block = wire::DeserializeBlock(*bytes);
  if (!block) return std::nullopt;
  return std::move(*block);
}

Result<std::vector<UtxoRecord>> Node::AddressUtxos(std::string_view address) const {
  // The script itself is not used. Decoding it refuses bad addresses, so an empty list is left to
  // mean that a valid address has nothing to show.
  if (auto script = address::DecodeAddressScript(params_, address); !script) return Fail(script.error());
  std::vector<UtxoRecord> records;
  {
    std::shared_lock lock(mu_);
    const ChainTip tip = tipLocked();
    auto it = by_address_.find(std::string(address));
    if (it != by_address_.end()) {
      records.reserve(it->second.size());
      for (const wire::OutPoint& op : it->second) {
        // A coin spent by the mempool stays in coins_ until the next block is connected, so it has
        // to be filtered out here.
        if (mempool_spends_.contains(op)) continue;
        // addCoinLocked and removeCoinLocked keep coins_ and by_address_ in step; at() would throw
        // if an indexed outpoint had no coin.
        const Coin& coin = coins_.at(op);
        records.push_back(UtxoRecord{std::string(address), op.Hash, op.Index, coin.Out.Value, coin.Height,
                                     coin.Coinbase, IsMature(coin, tip.Height, params_.CoinbaseMaturity),
                                     coin.Pending});
      }
    }
  }
  // The set has no order of its own, so sorting is what makes replies repeatable. False sorts
  // before true, which puts pending records last.
  std::sort(records.begin(), records.end(), [](const UtxoRecord& a, const UtxoRecord& b) {
    return std::tie(a.Pending, a.Height, a.TxHash, a.Vout) < std::tie(b.Pending, b.Height, b.TxHash, b.Vout);
  });
  return records;
}

// --- Writes ---

Result<Coin> Node::lookupCoinWriting(const wire::OutPoint& op) const {
  // Must come before the coins_ lookup: the spent coin is still in there until a block confirms
  // the spend, and finding it would let a second transaction spend it.
  if (auto spender = mempool_spends_.find(op); spender != mempool_spends_.end()) {
    return Fail(fmt::format("output {} is already spent by mempool transaction {}", outPointText(op),
                            spender->second.String()));
  }
  if (auto coin = coins_.find(op); coin != coins_.end()) return coin->second;
  // tx_outputs_ keeps its entry after the coins are gone. For a transaction with 2 outputs, a
  // missing coin at index 1 was spent, while index 2 never existed.
  if (auto tx = tx_outputs_.find(op.Hash); tx != tx_outputs_.end() && op.Index < tx->second) {
    return Fail(fmt::format("output {} is already spent", outPointText(op)));
  }
  return Fail(fmt::format("output {} does not exist", outPointText(op)));
}

// A coin whose script yields no address is stored but not indexed. The script is read before the
// coin is moved into the map.
void Node::addCoinLocked(const wire::OutPoint& op, Coin coin) {
  if (auto address = address::AddressFromPkScript(params_, coin.Out.PkScript)) {
    by_address_[*address].insert(op);
  }
  coins_.insert_or_assign(op, std::move(coin));
}

// The index entry goes first, because finding it needs the script held in the coin. An unknown
// outpoint is ignored.
void Node::removeCoinLocked(const wire::OutPoint& op) {
  auto it = coins_.find(op);
  if (it == coins_.end()) return;
  if (auto address = address::AddressFromPkScript(params_, it->second.Out.PkScript)) {
    auto entry = by_address_.find(*address);
    if (entry != by_address_.end()) {
      entry->second.erase(op);
      // Otherwise an empty set would stay behind for each address whose coins are all spent.
      if (entry->second.empty()) by_address_.erase(entry);
    }
  }
  coins_.erase(it);
}

Result<SubmitResult> Node::submitWriting(const wire::MsgTx& tx, SignatureChecks checks) {
  auto txid = tx.TxHash();
  if (!txid) return Fail(txid.error());
  // Has to precede the input check: a repeated mempool transaction would find its own inputs
  // already spent and be refused. Mined transactions match too, as their entries are kept.
  if (tx_outputs_.contains(*txid)) {
    return SubmitResult{false, *txid, static_cast<std::int64_t>(mempool_.size())};
  }
  if (auto st = CheckTransactionSanity(tx); !st) return Fail(st.error());
  const ChainTip tip = tipLocked();
  // The lookup also returns pending coins, so a transaction may spend an output of an earlier
  // mempool transaction.
  auto lookup = [this](const wire::OutPoint& op) { return lookupCoinWriting(op); };
  if (auto fee = CheckTransactionInputs(tx, params_, tip.Height, lookup, checks); !fee) return Fail(fee.error());

  MempoolEntry entry{tx, *txid, RenderTx(tx, *txid)};
  std::vector<std::string> rendered;
  rendered.reserve(mempool_.size() + 1);
  for (const MempoolEntry& e : mempool_) rendered.push_back(e.Rendered);
  rendered.push_back(entry.Rendered);
  auto body = std::make_shared<const std::string>(RenderMempool(rendered));

  std::unique_lock lock(mu_);
  // Nothing can refuse the transaction any more. Spends, coins and the reply body change under one
  // lock, so readers see all of them or none.
  for (const wire::TxIn& in : tx.TxIn) mempool_spends_.emplace(in.PreviousOutPoint, *txid);
  for (std::size_t n = 0; n < tx.TxOut.size(); ++n) {
    addCoinLocked(wire::OutPoint{*txid, static_cast<std::uint32_t>(n)}, Coin{tx.TxOut[n], 0, false, true});
  }
  tx_outputs_.emplace(*txid, static_cast<std::uint32_t>(tx.TxOut.size()));
  mempool_.push_back(std::move(entry));
  mempool_body_ = std::move(body);
  return SubmitResult{true, *txid, static_cast<std::int64_t>(mempool_.size())};
}

Result<SubmitResult> Node::Submit(const wire::MsgTx& tx, SignatureChecks checks) {
  std::lock_guard write(write_mu_);
  auto result = submitWriting(tx, checks);
  // A repeated transaction changes nothing and so causes no file write.
  if (result && result->Accepted) saveAfterChangeWriting();
  return result;
}

Result<SubmitResult> Node::SubmitHex(std::string_view txhex) {
  Result<std::vector<std::uint8_t>> bytes = HexDecode(txhex);
  if (!bytes) return Fail("txhex is not valid hex");
  auto tx = wire::DeserializeTx(*bytes);
  if (!tx) return Fail(Error::Wrap("malformed transaction", tx.error()));
  return Submit(*tx);
}

// Builds the record and all reply bodies before taking mu_. The block hash is computed from the
// header as passed in, so its fields must be final by then.
void Node::connectBlockWriting(const wire::BlockHeader& header, const wire::MsgTx& coinbase) {
  wire::MsgBlock block;
  block.Header = header;
  block.Transactions.reserve(mempool_.size() + 1);
  block.Transactions.push_back(coinbase);
  for (const MempoolEntry& e : mempool_) block.Transactions.push_back(e.Tx);

  BlockRecord record;
  record.Hash = block.Header.MustBlockHash();
  record.Timestamp = block.Header.Timestamp;
  record.Hex = serializedHex(block);
  const wire::Hash coinbase_id = coinbase.MustTxHash();
  std::vector<std::string> rendered;
  rendered.reserve(block.Transactions.size());
  rendered.push_back(RenderTx(coinbase, coinbase_id));
  for (const MempoolEntry& e : mempool_) rendered.push_back(e.Rendered);
  record.Body = std::make_shared<const std::string>(RenderBlock(header.Height, record.Hash, rendered));
  auto tip_body = std::make_shared<const std::string>(RenderChainTip(ChainTip{header.Height, record.Hash}));
  auto mempool_body = std::make_shared<const std::string>(RenderMempool({}));

  std::unique_lock lock(mu_);
  // Removes confirmed coins and mempool outputs spent within the mempool, so that the loop below
  // confirms only what is left. If A has outputs 0 and 1 and B spends A:0, A:0 goes here and A:1
  // gets the block's height.
  for (const auto& [op, spender] : mempool_spends_) removeCoinLocked(op);
  mempool_spends_.clear();
  for (const MempoolEntry& e : mempool_) {
    for (std::uint32_t n = 0; n < e.Tx.TxOut.size(); ++n) {
      // Outputs that a later mempool transaction spent are gone already.
      auto coin = coins_.find(wire::OutPoint{e.TxID, n});
      if (coin == coins_.end()) continue;
      coin->second.Pending = false;
      coin->second.Height = header.Height;
    }
  }
  mempool_.clear();
  for (std::size_t n = 0; n < coinbase.TxOut.size(); ++n) {
    // The coinbase never passed through submitWriting, so its coins and its tx_outputs_ entry are
    // added here.
    addCoinLocked(wire::OutPoint{coinbase_id, static_cast<std::uint32_t>(n)},
                  Coin{coinbase.TxOut[n], header.Height, true, false});
  }
  tx_outputs_.emplace(coinbase_id, static_cast<std::uint32_t>(coinbase.TxOut.size()));
  blocks_.push_back(std::move(record));
  tip_body_ = std::move(tip_body);
  mempool_body_ = std::move(mempool_body);
}

ChainTip Node::mineWriting(std::span<const std::uint8_t> minerScript) {
  const BlockRecord& prev = blocks_.back();
  wire::BlockHeader header;
  header.Version = 1;
  header.PrevBlock = prev.Hash;
  // Keeps timestamps strictly rising when blocks are mined within one second or the clock steps
  // back: after 1000, with the clock at 990, the block gets 1001.
  header.Timestamp = std::max(prev.Timestamp + 1, nowUnixSeconds());
  header.Bits = params_.GenesisBits;
  header.Height = static_cast<std::uint32_t>(blocks_.size());
  wire::MsgTx coinbase = BlockCoinbase(params_, header.Height, minerScript);

  std::vector<wire::MsgTx> txs;
  txs.reserve(mempool_.size() + 1);
  // Coinbase first, then the mempool in order, exactly as connectBlockWriting builds the block.
  // With another order the root would not match, and Restore would refuse the saved chain.
  txs.push_back(coinbase);
  for (const MempoolEntry& e : mempool_) txs.push_back(e.Tx);
  auto root = wire::CalcMerkleRoot(txs);
  // Hashing in memory cannot fail; see Serialize.
  if (root) header.MerkleRoot = *root;
  connectBlockWriting(header, coinbase);
  return ChainTip{header.Height, blocks_.back().Hash};
}

ChainTip Node::Mine(std::uint32_t blocks, std::span<const std::uint8_t> minerScript) {
  std::lock_guard write(write_mu_);
  for (std::uint32_t i = 0; i < blocks; ++i) mineWriting(minerScript);
  // One save covers the whole batch, and mining 0 blocks writes nothing.
  if (blocks > 0) saveAfterChangeWriting();
  return tipLocked();
}

Result<ChainTip> Node::MineToAddress(std::uint32_t blocks, std::string_view address) {
  auto script = address::DecodeAddressScript(params_, address);
  if (!script) return Fail(script.error());
  return Mine(blocks, *script);
}

// --- Persistence ---

std::string Node::encodeStateLocked() const {
  std::vector<const std::string*> blocks;
  blocks.reserve(blocks_.size());
  // Starts at height 1 because the constructor that Restore uses supplies genesis. The pointers
  // avoid copying block texts and hold only while no writer can run.
  for (std::size_t h = 1; h < blocks_.size(); ++h) blocks.push_back(&blocks_[h].Hex);
  std::vector<std::string> mempool;
  mempool.reserve(mempool_.size());
  for (const MempoolEntry& e : mempool_) mempool.push_back(serializedHex(e.Tx));
  return EncodeChainState(params_.Name, blocks, mempool);
}

std::string Node::EncodeState() const {
  std::shared_lock lock(mu_);
  return encodeStateLocked();
}

// Writes nothing itself; the first save comes with the next change or with SaveState. An empty
// path turns saving off.
void Node::SaveStateTo(std::string path, std::function<void(const Error&)> onError) {
  std::lock_guard write(write_mu_);
  state_path_ = std::move(path);
  on_save_error_ = std::move(onError);
}

Status Node::SaveState() {
  std::lock_guard write(write_mu_);
  if (state_path_.empty()) return Fail("no state file is set");
  return WriteFileAtomic(state_path_, encodeStateLocked());
}

// Runs with write_mu_ held, and so does the error callback. The callback must not call Submit,
// Mine, SaveState or SaveStateTo, which would wait for the same mutex.
void Node::saveAfterChangeWriting() {
  if (state_path_.empty()) return;
  if (Status st = WriteFileAtomic(state_path_, encodeStateLocked()); !st && on_save_error_) {
    on_save_error_(st.error());
  }
}

}  // namespace vlt::simd
