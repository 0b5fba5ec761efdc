// The wallet's unspent outputs as the chain view reports them: one record
// per outpoint, keyed everywhere by the outpoint key "<tx hash>:<index>",
// with the hash text exactly as the node wrote it.
//
// Plain values; the functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_fwd.h"

namespace vlt::wallet {

struct UTXO {
  std::string Address;  // the wallet address that owns the output
  std::string TxHash;   // as the node writes it
  std::uint32_t Vout = 0;
  std::int64_t Value = 0;      // atoms
  std::uint32_t Height = 0;    // 0 for a mempool transaction
  bool Coinbase = false;
  bool Mature = false;   // may be spent now
  bool Pending = false;  // its transaction is still in the mempool

  bool operator==(const UTXO&) const = default;
};

// "%s:%d" of a transaction hash text and an output index.
std::string OutpointKey(std::string_view txHash, std::uint32_t index);

// JSON keys "address", "tx_hash", "vout", "value", "height", "coinbase",
// "mature", "pending", in that order.
Json ToJson(const UTXO& utxo);
// Reads the keys above without regard to letter case; `record` names the
// value in decode errors.
[[nodiscard]] Result<UTXO> UTXOFromJson(const Json& value, std::string_view record);

}  // namespace vlt::wallet
