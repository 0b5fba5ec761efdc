/*
 * Turns wallet records into JSON objects and reads an unspent output back from one. The writers
 * copy stored fields and recompute nothing, so totals and net amounts must already be right. Keys
 * are added in the order they should appear, and the UTXO writer and reader have to agree on key
 * names.
 */
#include "chain/records.h"

#include <fmt/format.h>

#include "base/json.h"

namespace vlt::chain {

// Hash text "ab" with index 1 gives "ab:1". Letter case is kept, so "AB" makes a different key.
// The transaction replay formats the same text itself for inputs; the two must stay identical or
// spends would not be found.
std::string OutpointKey(std::string_view txHash, std::uint32_t index) {
  return fmt::format("{}:{}", txHash, index);
}

Json ToJson(const UTXO& utxo) {
  Json out = Json::object();
  out["address"] = utxo.Address;
  out["tx_hash"] = utxo.TxHash;
  out["vout"] = utxo.Vout;
  out["value"] = utxo.Value;
  out["height"] = utxo.Height;
  out["coinbase"] = utxo.Coinbase;
  out["mature"] = utxo.Mature;
  out["pending"] = utxo.Pending;
  return out;
}

Result<UTXO> UTXOFromJson(const Json& value, std::string_view record) {
  auto reader = ObjectReader::Open(value, record);
  if (!reader) return Fail(reader.error());
  UTXO utxo;
  // Braced arguments are evaluated left to right, so all eight reads run, even after one has
  // failed, before FirstError sees their statuses.
  if (Status s = FirstError({reader->Read("address", utxo.Address), reader->Read("tx_hash", utxo.TxHash),
                             reader->Read("vout", utxo.Vout), reader->Read("value", utxo.Value),
                             reader->Read("height", utxo.Height), reader->Read("coinbase", utxo.Coinbase),
                             reader->Read("mature", utxo.Mature), reader->Read("pending", utxo.Pending)});
      !s) {
    return Fail(s.error());
  }
  return utxo;
}

Json ToJson(const Balance& balance) {
  Json out = Json::object();
  out["total"] = balance.Total;
  out["spendable"] = balance.Spendable;
  out["immature"] = balance.Immature;
  out["pending"] = balance.Pending;
  out["utxo_count"] = balance.UTXOCount;
  out["best_height"] = balance.BestHeight;
  out["best_hash"] = balance.BestHash;
  // The optional itself is passed on, so a balance no scan filled gives null rather than an empty
  // list.
  out["utxos"] = ListOrNull(balance.UTXOs, [](const UTXO& u) { return ToJson(u); });
  return out;
}

Json ToJson(const HistoryEntry& entry) {
  Json out = Json::object();
  out["tx_hash"] = entry.TxHash;
  out["height"] = entry.Height;
  out["pending"] = entry.Pending;
  out["coinbase"] = entry.Coinbase;
  out["received"] = entry.Received;
  out["sent"] = entry.Sent;
  out["net"] = entry.Net;
  out["addresses"] = entry.Addresses;
  return out;
}

Json ToJson(const TransactionDetail& detail) {
  // Starts as an array so that a transaction without inputs gives [] and not null.
  Json inputs = Json::array();
  for (const TxInputDetail& in : detail.Inputs) {
    Json j = Json::object();
    j["prev_tx_hash"] = in.PrevTxHash;
    j["prev_vout"] = in.PrevVout;
    j["address"] = in.Address;
    j["value"] = in.Value;
    j["wallet_owned"] = in.WalletOwned;
    inputs.push_back(std::move(j));
  }
  Json outputs = Json::array();
  for (const TxOutputDetail& out : detail.Outputs) {
    Json j = Json::object();
    j["index"] = out.Index;
    j["address"] = out.Address;
    j["value"] = out.Value;
    j["wallet_owned"] = out.WalletOwned;
    j["spent"] = out.Spent;
    outputs.push_back(std::move(j));
  }
  Json out = Json::object();
  out["tx_hash"] = detail.TxHash;
  out["height"] = detail.Height;
  out["pending"] = detail.Pending;
  out["coinbase"] = detail.Coinbase;
  out["received"] = detail.Received;
  out["sent"] = detail.Sent;
  out["net"] = detail.Net;
  out["confirmations"] = detail.Confirmations;
  out["best_height"] = detail.BestHeight;
  out["addresses"] = detail.Addresses;
  // Attached last to keep the two lists at the end of the object, and moved to avoid copying them.
  out["inputs"] = std::move(inputs);
  out["outputs"] = std::move(outputs);
  return out;
}

}  // namespace vlt::chain
