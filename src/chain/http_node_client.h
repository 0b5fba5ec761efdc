// The production node client: the calls of node_client.h as HTTP(S)
// requests through libcurl (http_fetch.h).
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
// A client and a connector are safe for concurrent use: every request
// borrows a libcurl handle from a shared pool and returns it afterwards, so
// connections to the node are kept alive and reused across requests and
// threads. The blocks of a walk and the address lookups of a scan are
// fetched several at a time over libcurl's multi interface, on the calling
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "chain/http_fetch.h"
#include "chain/node_client.h"

namespace vlt::chain {

// Endpoint URLs below an already trimmed base URL.
std::string bestBlockURL(std::string_view base);
std::string blockURL(std::string_view base, std::uint32_t height);
std::string mempoolURL(std::string_view base);
std::string addressUTXOsURL(std::string_view base, std::string_view address);
std::string networkInfoURL(std::string_view base);
std::string submitURL(std::string_view base);

class HttpNodeClient final : public NodeClient {
 public:
  // A client with a pool of its own. A full chain walk makes one request
  // per block, so the time-outs bound each request, never the whole walk.
  explicit HttpNodeClient(std::string_view baseURL, HttpLimits limits = {});
  // A client that shares `http`'s pool. Once `stop` is requested its
  // requests fail with "<METHOD> <url>: request cancelled".
  HttpNodeClient(std::string_view baseURL, std::shared_ptr<const HttpFetcher> http, std::stop_token stop = {});

  const std::string& BaseURL() const override { return base_; }

  [[nodiscard]] Result<chainTip> BestBlock() const override;
  [[nodiscard]] Result<rpcBlock> Block(std::uint32_t height) const override;
  [[nodiscard]] Result<rpcMempool> Mempool() const override;
  [[nodiscard]] Result<rpcAddressUTXOs> AddressUTXOs(std::string_view address) const override;
  [[nodiscard]] Result<upstreamNetworkInfo> NetworkInfo() const override;
  [[nodiscard]] Result<SubmitResult> SubmitRawTransaction(const wire::MsgTx& tx) const override;
  [[nodiscard]] Status BlocksInOrder(std::uint64_t count, unsigned window,
                                     const BlockConsumer& consume) const override;
  [[nodiscard]] Status AddressUTXOsInOrder(const std::vector<std::string>& addresses, unsigned window,
                                           const AddressConsumer& consume) const override;

 private:
  // GET `url`; on status 200 decode the body into a Record. Any other
  // status fails with "%s returned %s" (the URL and the status line as the
  // node sent it, e.g. "404 Not Found"); that body is not read.
  template <class Record>
  [[nodiscard]] Result<Record> getJSON(const std::string& url) const;

  std::string base_;
  std::shared_ptr<const HttpFetcher> http_;
  std::stop_token stop_;
};

// Clients for any base URL over one shared pool.
class HttpNodeConnector final : public NodeConnector {
 public:
  explicit HttpNodeConnector(HttpLimits limits = {});

  using NodeConnector::Connect;
  std::unique_ptr<NodeClient> Connect(std::string_view baseURL, std::stop_token stop) const override;

 private:
  std::shared_ptr<const HttpFetcher> http_;
};

}  // namespace vlt::chain
