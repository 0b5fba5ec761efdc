// The simnet node's chain: one chain kept in memory, its unspent outputs
// with a per-address index, and a mempool whose transactions go into the
// next mined block in arrival order.
//
// Reply bodies are made when the chain changes, not when they are asked
// for: each block's "/getblock/" reply is rendered once as it is connected,
// and the tip and mempool replies whenever they change, so reads copy a
// shared pointer and nothing more.
//
// Thread safety: every method may be called from any thread. Readers take a
// shared lock for a few pointer or record copies. Writers (submission,
// mining) are serialised by a separate mutex and do their slow work
// (signature checks, rendering, saving the state file) under it alone,
// taking the exclusive lock only to publish the finished change, so reads
// never wait behind a signature check or a file write.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "chaincfg/params.h"
#include "vltsimd/replies.h"
#include "vltsimd/validate.h"
#include "wire/msgblock.h"
#include "wire/msgtx.h"

namespace vlt::simd {

struct OutPointHasher {
  std::size_t operator()(const wire::OutPoint& op) const noexcept {
    return std::hash<wire::Hash>()(op.Hash) ^ (static_cast<std::size_t>(op.Index) * 0x9e3779b97f4a7c15ULL);
  }
};

class Node {
 public:
  // A chain holding only the network's genesis block.
  explicit Node(const chaincfg::Params& params);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // A node rebuilt from a state text (EncodeState): every block is checked
  // for linkage and merkle root and every transaction is validated again as
  // if it were submitted. Fails with "block %d: ..." or "mempool
  // transaction %d: ..." naming what is wrong; nothing is kept then.
  [[nodiscard]] static Result<std::unique_ptr<Node>> Restore(const chaincfg::Params& params, std::string_view text);

  const chaincfg::Params& params() const { return params_; }

  // --- Reads ---
  ChainTip Tip() const;
  std::size_t MempoolSize() const;
  // The "/getbestblock" reply.
  std::shared_ptr<const std::string> BestBlockBody() const;
  // The "/getblock/" reply for `height`; nullptr above the tip.
  std::shared_ptr<const std::string> BlockBody(std::uint32_t height) const;
  // The "/getrawmempool" reply.
  std::shared_ptr<const std::string> MempoolBody() const;
  // The "/getnetworkinfo" reply (this node has no peers).
  std::string NetworkInfoBody() const;
  // The block at `height` as it was serialised into the chain.
  std::optional<wire::MsgBlock> Block(std::uint32_t height) const;

  // Unspent outputs paying `address`: confirmed ones not spent by a mempool
  // transaction, then mempool ones (pending, height 0) not spent by a later
  // mempool transaction; ordered by height, pending last, then hash and
  // index. "mature" follows the maturity rule at the current tip. Fails
  // with the address decoding error for a text that is not an address of
  // this network.
  [[nodiscard]] Result<std::vector<UtxoRecord>> AddressUtxos(std::string_view address) const;

  // --- Writes ---
  // Validates a transaction and adds it to the mempool. A transaction that
  // is already in the mempool or the chain gives Accepted false; a refused
  // one an error naming the reason. `checks` kSkip is for the node's own
  // generated transactions only.
  [[nodiscard]] Result<SubmitResult> Submit(const wire::MsgTx& tx, SignatureChecks checks = SignatureChecks::kVerify);
  // As Submit, from the serialised transaction in hex.
  [[nodiscard]] Result<SubmitResult> SubmitHex(std::string_view txhex);

  // Mines `blocks` blocks whose coinbases pay `minerScript`; the first
  // takes the whole mempool. Returns the new tip.
  [[nodiscard]] ChainTip Mine(std::uint32_t blocks, std::span<const std::uint8_t> minerScript);
  // As Mine, to an address of this network (decoding errors pass through).
  [[nodiscard]] Result<ChainTip> MineToAddress(std::uint32_t blocks, std::string_view address);

  // --- Persistence ---
  // The whole chain (without genesis) and the mempool, as JSON text.
  std::string EncodeState() const;
  // From now on every change is followed by an atomic write of the state
  // to `path`. A failed write does not undo the change (the chain in memory
  // stays authoritative); it is passed to `onError`.
  void SaveStateTo(std::string path, std::function<void(const Error&)> onError);
  // Writes the state file now; fails when no path is set or the write fails.
  [[nodiscard]] Status SaveState();

 private:
  struct BlockRecord {
    wire::Hash Hash;
    std::int64_t Timestamp = 0;
    std::string Hex;  // the serialised block, kept for the state file
    std::shared_ptr<const std::string> Body;
  };
  struct MempoolEntry {
    wire::MsgTx Tx;
    wire::Hash TxID;
    std::string Rendered;
  };
  using OutPointSet = std::unordered_set<wire::OutPoint, OutPointHasher>;

  // Steps that expect `write_mu_` to be held: they read state without the
  // shared lock (no one else writes) and take `mu_` exclusively to publish.
  [[nodiscard]] Result<SubmitResult> submitWriting(const wire::MsgTx& tx, SignatureChecks checks);
  [[nodiscard]] Result<Coin> lookupCoinWriting(const wire::OutPoint& op) const;
  // Turns the mempool into the block after the tip under `header` (whose
  // Height, PrevBlock and MerkleRoot the caller has set) with `coinbase`.
  void connectBlockWriting(const wire::BlockHeader& header, const wire::MsgTx& coinbase);
  ChainTip mineWriting(std::span<const std::uint8_t> minerScript);
  // Expects write_mu_ held or a shared lock on mu_.
  std::string encodeStateLocked() const;
  void saveAfterChangeWriting();

  void addCoinLocked(const wire::OutPoint& op, Coin coin);
  void removeCoinLocked(const wire::OutPoint& op);
  ChainTip tipLocked() const;

  const chaincfg::Params params_;

  std::mutex write_mu_;  // serialises writers; taken before mu_
  mutable std::shared_mutex mu_;

  // Guarded by mu_ (written only with write_mu_ held as well).
  std::deque<BlockRecord> blocks_;
  // Confirmed outputs not spent by a block, and mempool outputs.
  std::unordered_map<wire::OutPoint, Coin, OutPointHasher> coins_;
  // Outpoints of `coins_` by the address their script pays.
  std::unordered_map<std::string, OutPointSet> by_address_;
  // Outputs spent by mempool transactions, with the spender's id.
  std::unordered_map<wire::OutPoint, wire::Hash, OutPointHasher> mempool_spends_;
  // Number of outputs of every transaction in the chain or mempool.
  std::unordered_map<wire::Hash, std::uint32_t> tx_outputs_;
  std::vector<MempoolEntry> mempool_;
  std::shared_ptr<const std::string> tip_body_;
  std::shared_ptr<const std::string> mempool_body_;

  // Guarded by write_mu_.
  std::string state_path_;
  std::function<void(const Error&)> on_save_error_;
};

}  // namespace vlt::simd
