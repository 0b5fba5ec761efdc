/*
 * Builds the JSON reply bodies as text. Small replies go through the JSON writer in one piece.
 * Block and mempool replies are assembled from transaction texts that RenderTx made earlier, so a
 * transaction is rendered once and its text reused in both.
 */
#include "vltsimd/replies.h"

#include "base/json.h"
#include "base/text.h"

namespace vlt::simd {
namespace {

// Joins stored compact JSON texts into an array without parsing them again.
void appendArray(std::string& out, std::span<const std::string> items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    out += items[i];
  }
  out += ']';
}

}  // namespace

// The id is taken from the caller and not computed again. The text holds nothing that depends on
// where the transaction is, such as a height, so Node can reuse a mempool entry's text unchanged
// in the block.
std::string RenderTx(const wire::MsgTx& tx, const wire::Hash& txid) {
  Json vin = Json::array();
  for (const wire::TxIn& in : tx.TxIn) {
    vin.push_back(Json{{"hash", in.PreviousOutPoint.Hash.String()}, {"index", in.PreviousOutPoint.Index}});
  }
  Json vout = Json::array();
  for (std::size_t n = 0; n < tx.TxOut.size(); ++n) {
    vout.push_back(Json{{"n", static_cast<std::uint32_t>(n)},
                        {"value", tx.TxOut[n].Value},
                        {"pkscript", HexEncode(tx.TxOut[n].PkScript)}});
  }
  Json out = {{"hash", txid.String()}, {"coinbase", tx.IsCoinbase()}, {"vin", std::move(vin)},
              {"vout", std::move(vout)}};
  return EncodeJsonCompactNoNewline(out);
}

std::string RenderBlock(std::uint32_t height, const wire::Hash& hash, std::span<const std::string> renderedTxs) {
  // The head goes through the JSON writer; the stored transaction texts
  // are already JSON and are joined as they are.
  std::string head = EncodeJsonCompactNoNewline(Json{{"height", height}, {"hash", hash.String()}});
  // Works only because the head is a non-empty object without a line feed: the last character is
  // then the brace, and the comma added next follows a member.
  head.pop_back();  // the closing brace
  head += ",\"tx\":";
  appendArray(head, renderedTxs);
  head += "}\n";
  return head;
}

// Spliced in the same way as RenderBlock. With no transactions, {"size":0} loses its brace and
// becomes {"size":0,"tx":[]} plus the line feed.
std::string RenderMempool(std::span<const std::string> renderedTxs) {
  std::string out = EncodeJsonCompactNoNewline(Json{{"size", renderedTxs.size()}});
  out.pop_back();
  out += ",\"tx\":";
  appendArray(out, renderedTxs);
  out += "}\n";
  return out;
}

std::string RenderChainTip(const ChainTip& tip) {
  return EncodeJsonCompact(Json{{"height", tip.Height}, {"hash", tip.Hash.String()}});
}

// Keeps the order of the records it is given. The list starts as an array, so an address without
// outputs still gets [] for "utxos".
std::string RenderAddressUtxos(std::string_view address, std::span<const UtxoRecord> utxos) {
  Json list = Json::array();
  for (const UtxoRecord& u : utxos) {
    list.push_back(Json{{"address", u.Address},
                        {"tx_hash", u.TxHash.String()},
                        {"vout", u.Vout},
                        {"value", u.Value},
                        {"height", u.Height},
                        {"coinbase", u.Coinbase},
                        {"mature", u.Mature},
                        {"pending", u.Pending}});
  }
  return EncodeJsonCompact(Json{{"address", address}, {"utxos", std::move(list)}});
}

std::string RenderNetworkInfo(std::string_view network, const ChainTip& tip, std::int64_t mempoolSize,
                              std::int64_t peerCount) {
  return EncodeJsonCompact(Json{{"network", network},
                                {"bestheight", tip.Height},
                                {"bestblockhash", tip.Hash.String()},
                                {"mempoolsize", mempoolSize},
                                {"peercount", peerCount}});
}

std::string RenderSubmitResult(const SubmitResult& result) {
  return EncodeJsonCompact(
      Json{{"accepted", result.Accepted}, {"txid", result.TxID.String()}, {"mempoolsize", result.MempoolSize}});
}

// The message goes through the writer so that quotes inside it are escaped.
std::string RenderError(std::string_view message) { return EncodeJsonCompact(Json{{"error", message}}); }

}  // namespace vlt::simd
