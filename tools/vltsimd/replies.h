// Reply bodies of the simnet node: the JSON records the wallet reads from
// its node, written once here so that every endpoint agrees on keys and
// forms. Hashes are written as Hash::String (stored order, lower case);
// amounts are integers in atoms. Every body is compact JSON ending in one
// line feed.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/hash.h"
#include "wire/msgtx.h"

namespace vlt::simd {

struct ChainTip {
  std::uint32_t Height = 0;
  wire::Hash Hash;

  bool operator==(const ChainTip&) const = default;
};

// One unspent output of an address, as "/getaddressutxos/" lists it.
struct UtxoRecord {
  std::string Address;
  wire::Hash TxHash;
  std::uint32_t Vout = 0;
  std::int64_t Value = 0;
  std::uint32_t Height = 0;  // 0 while pending
  bool Coinbase = false;
  bool Mature = false;
  bool Pending = false;

  bool operator==(const UtxoRecord&) const = default;
};

struct SubmitResult {
  bool Accepted = false;
  wire::Hash TxID;
  std::int64_t MempoolSize = 0;
};

// A transaction as blocks and the mempool list it ("hash", "coinbase",
// "vin", "vout"), compact and without a line feed, so that the mempool
// reply can be joined from stored pieces.
std::string RenderTx(const wire::MsgTx& tx, const wire::Hash& txid);

// {"height","hash","tx"}; `renderedTxs` are RenderTx texts in block order.
std::string RenderBlock(std::uint32_t height, const wire::Hash& hash, std::span<const std::string> renderedTxs);
// {"size","tx"}.
std::string RenderMempool(std::span<const std::string> renderedTxs);
// {"height","hash"}.
std::string RenderChainTip(const ChainTip& tip);
// {"address","utxos"}.
std::string RenderAddressUtxos(std::string_view address, std::span<const UtxoRecord> utxos);
// {"network","bestheight","bestblockhash","mempoolsize","peercount"}.
std::string RenderNetworkInfo(std::string_view network, const ChainTip& tip, std::int64_t mempoolSize,
                              std::int64_t peerCount);
// {"accepted","txid","mempoolsize"}.
std::string RenderSubmitResult(const SubmitResult& result);
// {"error"}.
std::string RenderError(std::string_view message);

}  // namespace vlt::simd
