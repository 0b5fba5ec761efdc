// The node client: the wallet's whole conversation with its upstream node,
// plain HTTP(S) with JSON bodies. It owns the reply records, the rule that
// turns a base URL into endpoint URLs, and the error texts of the
// conversation; it keeps no chain data.
//
// Endpoints below the base URL (trailing "/" removed, then plain
// concatenation, no escaping):
//   GET  /getbestblock            -> chainTip
//   GET  /getblock/<height>       -> rpcBlock
//   GET  /getrawmempool           -> rpcMempool
//   GET  /getaddressutxos/<addr>  -> rpcAddressUTXOs
//   GET  /getnetworkinfo          -> upstreamNetworkInfo
//   POST /submitrawtransaction    {"txhex":"..."} -> SubmitResult
//
// A NodeClient is safe for concurrent use: every request borrows a libcurl
// handle from the client's pool and returns it afterwards, so connections
// to the node are kept alive and reused across requests and threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wallet/http_fetch.h"
#include "wallet/utxo.h"
#include "wire/msgtx.h"

namespace vlt::wallet {

// Reply records. Reading follows the JSON conventions of base/json.h: the
// first JSON value only, keys without regard to letter case, unknown keys
// ignored, missing keys left at zero, a value of the wrong type or range a
// decode error naming the field.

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

// Decoders of a reply body into a record (used by getJSON; exposed for
// callers that already hold a body).
[[nodiscard]] Status decodeReply(std::string_view body, chainTip& out);
[[nodiscard]] Status decodeReply(std::string_view body, rpcBlock& out);
[[nodiscard]] Status decodeReply(std::string_view body, rpcMempool& out);
[[nodiscard]] Status decodeReply(std::string_view body, rpcAddressUTXOs& out);
[[nodiscard]] Status decodeReply(std::string_view body, upstreamNetworkInfo& out);
[[nodiscard]] Status decodeReply(std::string_view body, SubmitResult& out);

// The base URL with every trailing "/" removed.
std::string TrimBaseURL(std::string_view rpcURL);

// Endpoint URLs below an already trimmed base URL.
std::string bestBlockURL(std::string_view base);
std::string blockURL(std::string_view base, std::uint32_t height);
std::string mempoolURL(std::string_view base);
std::string addressUTXOsURL(std::string_view base, std::string_view address);
std::string networkInfoURL(std::string_view base);
std::string submitURL(std::string_view base);

class NodeClient {
 public:
  // A full chain walk makes one request per block, so the time-outs bound
  // each request, never the whole walk.
  explicit NodeClient(HttpLimits limits = {}) : http_(limits) {}

  const HttpLimits& limits() const { return http_.limits(); }

  // GET `url`; on status 200 decode the body into `dest`. Errors: the
  // transport's own message prefixed with "GET <url>: ", the decoder's
  // error unchanged, or "%s returned %s" (the URL and the status line as
  // the node sent it, e.g. "404 Not Found") for any other status, whose
  // body is not read. `dest` is changed only on success.
  template <class Record>
  [[nodiscard]] Status getJSON(const std::string& url, Record& dest) const {
    Result<std::string> body = getBody(url);
    if (!body) return Fail(body.error());
    Record decoded;
    if (Status s = decodeReply(*body, decoded); !s) return s;
    dest = std::move(decoded);
    return Ok();
  }

  // getJSON of urlOf(i) for every i in [0, count), with up to `window`
  // requests in flight, handing each decoded record to consume(i, record)
  // strictly in index order on the calling thread. The first failure in
  // index order (request, status, decoding or consume) is returned and
  // nothing after it is consumed: the outcome is that of a plain loop.
  template <class Record, class UrlOf, class Consume>
  [[nodiscard]] Status getJSONInOrder(std::uint64_t count, unsigned window, UrlOf&& urlOf,
                                      Consume&& consume) const {
    Status result = Ok();
    http_.GetInOrder(count, window, urlOf,
                     [&](std::uint64_t i, const std::string& url, Result<HttpReply> reply) {
                       Result<std::string> body = bodyOf(url, std::move(reply));
                       Record record;
                       Status s = body ? decodeReply(*body, record) : Status(std::unexpected(body.error()));
                       if (s) s = consume(i, record);
                       if (!s) result = std::move(s);
                       return result.has_value();
                     });
    return result;
  }

  // Serialises the transaction and POSTs {"txhex":"<lower-case hex>"} to
  // the trimmed base URL plus "/submitrawtransaction". A 200 reply is
  // returned as the node gave it, including "accepted" false. Any other
  // status fails with "%s returned %s: %s" carrying the node's "error"
  // text, or "%s returned %s" when the body is not an error object or its
  // text is empty.
  [[nodiscard]] Result<SubmitResult> SubmitRawTransaction(std::string_view rpcURL,
                                                          const wire::MsgTx& tx) const;

  // The body of a 200 reply to GET `url`, with the errors of getJSON.
  [[nodiscard]] Result<std::string> getBody(const std::string& url) const;

  // The body of a reply to GET `url` if its status is 200, else the
  // "%s returned %s" error.
  [[nodiscard]] static Result<std::string> bodyOf(const std::string& url, Result<HttpReply> reply);

 private:
  HttpFetcher http_;
};

// The process-wide client with the default options.
const NodeClient& DefaultNodeClient();

// getJSON on the default client. The service's node probe (fetchJSON) is
// this same operation.
template <class Record>
[[nodiscard]] Status getJSON(const std::string& url, Record& dest) {
  return DefaultNodeClient().getJSON(url, dest);
}
template <class Record>
[[nodiscard]] Status fetchJSON(const std::string& url, Record& dest) {
  return DefaultNodeClient().getJSON(url, dest);
}

// SubmitRawTransaction on the default client.
[[nodiscard]] Result<SubmitResult> SubmitRawTransaction(std::string_view rpcURL, const wire::MsgTx& tx);

}  // namespace vlt::wallet
