// The node's replies as records, and the decoders that read a reply body
// into them. The node speaks plain HTTP(S) with JSON bodies; the client that
// sends the requests is behind node_client.h.
//
// Reading follows the JSON conventions of base/json.h: the first JSON value
// only, keys without regard to letter case, unknown keys ignored, missing
// keys left at zero, a value of the wrong type or range a decode error
// naming the field ("json: cannot unmarshal number -1 into field
// chainTip.height of type uint32").
//
// Plain values; the decoders are pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "chain/records.h"

namespace vlt::chain {

struct chainTip {  // "/getbestblock"
  std::uint32_t Height = 0;
  std::string Hash;
};

struct rpcIn {
  std::string Hash;  // transaction whose output is spent
  std::uint32_t Index = 0;

  bool operator==(const rpcIn&) const = default;
};

struct rpcOut {
  std::uint32_t N = 0;
  std::int64_t Value = 0;  // atoms
  std::string PkScript;    // hex

  bool operator==(const rpcOut&) const = default;
};

struct rpcTx {
  std::string Hash;
  bool Coinbase = false;
  std::vector<rpcIn> Vin;
  std::vector<rpcOut> Vout;

  bool operator==(const rpcTx&) const = default;
};

struct rpcBlock {  // "/getblock/<height>"
  std::uint32_t Height = 0;
  std::string Hash;
  std::vector<rpcTx> Tx;

  bool operator==(const rpcBlock&) const = default;
};

struct rpcMempool {  // "/getrawmempool"
  std::int64_t Size = 0;
  std::vector<rpcTx> Tx;
};

struct rpcAddressUTXOs {  // "/getaddressutxos/<address>"
  std::string Address;
  std::vector<UTXO> UTXOs;
};

struct upstreamNetworkInfo {  // "/getnetworkinfo"
  std::string Network;
  std::uint32_t BestHeight = 0;
  std::string BestHash;
  std::int64_t MempoolSize = 0;
  std::int64_t PeerCount = 0;
};

struct SubmitResult {  // reply to a submission with status 200
  bool Accepted = false;
  std::string TxID;
  std::int64_t MempoolSize = 0;
};

// Decode a reply body into `out`, which is left partly filled on failure.
[[nodiscard]] Status decodeReply(std::string_view body, chainTip& out);
[[nodiscard]] Status decodeReply(std::string_view body, rpcBlock& out);
[[nodiscard]] Status decodeReply(std::string_view body, rpcMempool& out);
[[nodiscard]] Status decodeReply(std::string_view body, rpcAddressUTXOs& out);
[[nodiscard]] Status decodeReply(std::string_view body, upstreamNetworkInfo& out);
[[nodiscard]] Status decodeReply(std::string_view body, SubmitResult& out);

// The "error" text of a refused submission's body; empty when the body is
// not an error object or its text is empty.
std::string submissionError(std::string_view body);

}  // namespace vlt::chain
