/*
 * Builds the text key that identifies an output and converts output records to and from JSON,
 * using the same eight keys in both directions.
 */
#include "wallet/utxo.h"

#include <fmt/format.h>

#include "base/json.h"

namespace vlt::wallet {

std::string OutpointKey(std::string_view txHash, std::uint32_t index) {
  // Hash "ab" with index 1 gives "ab:1". The hash's letter case is kept, so "AB" makes a different
  // key.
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
  // The braced list runs all eight reads, left to right, before the loop starts; the loop then
  // returns the first failure in that order.
  for (Status s : {reader->Read("address", utxo.Address), reader->Read("tx_hash", utxo.TxHash),
                   reader->Read("vout", utxo.Vout), reader->Read("value", utxo.Value),
                   reader->Read("height", utxo.Height), reader->Read("coinbase", utxo.Coinbase),
                   reader->Read("mature", utxo.Mature), reader->Read("pending", utxo.Pending)}) {
    if (!s) return Fail(s.error());
  }
  return utxo;
}

}  // namespace vlt::wallet
