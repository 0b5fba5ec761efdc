#include "chain/replies.h"

#include <optional>

#include "base/json.h"
#include "base/json_record.h"

namespace vlt::chain {
namespace {

Result<rpcIn> DecodeIn(const Json& value, std::string_view record) {
  auto r = ObjectReader::Open(value, record);
  if (!r) return Fail(r.error());
  rpcIn in;
  if (Status s = FirstError({r->Read("hash", in.Hash), r->Read("index", in.Index)}); !s) {
    return Fail(s.error());
  }
  return in;
}

Result<rpcOut> DecodeOut(const Json& value, std::string_view record) {
  auto r = ObjectReader::Open(value, record);
  if (!r) return Fail(r.error());
  rpcOut out;
  if (Status s = FirstError({r->Read("n", out.N), r->Read("value", out.Value),
                             r->Read("pkscript", out.PkScript)});
      !s) {
    return Fail(s.error());
  }
  return out;
}

// A list field read into a plain vector: missing or null leaves it empty.
template <class T, class Decode>
Status ReadVector(const ObjectReader& r, std::string_view key, std::vector<T>& out, Decode&& decode) {
  std::optional<std::vector<T>> list;
  if (Status s = r.ReadList(key, list, decode); !s) return s;
  if (list) out = std::move(*list);
  return Ok();
}

Result<rpcTx> DecodeTx(const Json& value, std::string_view record) {
  auto r = ObjectReader::Open(value, record);
  if (!r) return Fail(r.error());
  rpcTx tx;
  if (Status s = FirstError({r->Read("hash", tx.Hash), r->Read("coinbase", tx.Coinbase),
                             ReadVector(*r, "vin", tx.Vin, DecodeIn),
                             ReadVector(*r, "vout", tx.Vout, DecodeOut)});
      !s) {
    return Fail(s.error());
  }
  return tx;
}

}  // namespace

Status decodeReply(std::string_view body, chainTip& out) {
  return DecodeJsonRecord(body, "chainTip", [&](const ObjectReader& r) {
    return FirstError({r.Read("height", out.Height), r.Read("hash", out.Hash)});
  });
}

Status decodeReply(std::string_view body, rpcBlock& out) {
  return DecodeJsonRecord(body, "rpcBlock", [&](const ObjectReader& r) {
    return FirstError({r.Read("height", out.Height), r.Read("hash", out.Hash),
                       ReadVector(r, "tx", out.Tx, DecodeTx)});
  });
}

Status decodeReply(std::string_view body, rpcMempool& out) {
  return DecodeJsonRecord(body, "rpcMempool", [&](const ObjectReader& r) {
    return FirstError({r.Read("size", out.Size), ReadVector(r, "tx", out.Tx, DecodeTx)});
  });
}

Status decodeReply(std::string_view body, rpcAddressUTXOs& out) {
  return DecodeJsonRecord(body, "rpcAddressUTXOs", [&](const ObjectReader& r) {
    return FirstError({r.Read("address", out.Address), ReadVector(r, "utxos", out.UTXOs, UTXOFromJson)});
  });
}

Status decodeReply(std::string_view body, upstreamNetworkInfo& out) {
  return DecodeJsonRecord(body, "upstreamNetworkInfo", [&](const ObjectReader& r) {
    return FirstError({r.Read("network", out.Network), r.Read("bestheight", out.BestHeight),
                       r.Read("bestblockhash", out.BestHash), r.Read("mempoolsize", out.MempoolSize),
                       r.Read("peercount", out.PeerCount)});
  });
}

Status decodeReply(std::string_view body, SubmitResult& out) {
  return DecodeJsonRecord(body, "SubmitResult", [&](const ObjectReader& r) {
    return FirstError({r.Read("accepted", out.Accepted), r.Read("txid", out.TxID),
                       r.Read("mempoolsize", out.MempoolSize)});
  });
}

std::string submissionError(std::string_view body) {
  std::string nodeError;
  Result<Json> json = ParseJson(body);
  if (json) {
    if (auto r = ObjectReader::Open(*json, "rpcError"); r) {
      if (!r->Read("error", nodeError)) nodeError.clear();
    }
  }
  return nodeError;
}

}  // namespace vlt::chain
