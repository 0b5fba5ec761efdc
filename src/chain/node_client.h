// The node client: the wallet's whole conversation with its upstream node,
// as typed calls on an object bound to one node's base URL.
//
// `NodeClient` is the interface the scan, the lookup, payments and the
// service's node probe talk to; http_node_client.h has the production
// client over HTTP(S) and tests may put an in-process fake in its place.
// `NodeConnector` makes clients for base URLs, for callers whose node can
// change between requests (the service, whose user may select another node
// profile at any time).
//
// Errors are values with the texts of the conversation: the transport's own
// message prefixed with "GET <url>: " (or "POST"), "<url> returned <status
// line>" for a reply other than 200, and the reply decoder's errors
// unchanged. No call is retried.
//
// Implementations are safe for concurrent use and keep no chain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "chain/replies.h"
#include "wire/msgtx.h"

namespace vlt::chain {

class NodeClient {
 public:
  virtual ~NodeClient() = default;

  // The base URL every endpoint hangs below, trailing "/" removed.
  virtual const std::string& BaseURL() const = 0;

  // GET /getbestblock.
  [[nodiscard]] virtual Result<chainTip> BestBlock() const = 0;
  // GET /getblock/<height>.
  [[nodiscard]] virtual Result<rpcBlock> Block(std::uint32_t height) const = 0;
  // GET /getrawmempool.
  [[nodiscard]] virtual Result<rpcMempool> Mempool() const = 0;
  // GET /getaddressutxos/<address>, the address inserted as given.
  [[nodiscard]] virtual Result<rpcAddressUTXOs> AddressUTXOs(std::string_view address) const = 0;
  // GET /getnetworkinfo.
  [[nodiscard]] virtual Result<upstreamNetworkInfo> NetworkInfo() const = 0;
  // POST /submitrawtransaction with {"txhex":"<lower-case hex>"}. A 200
  // reply is returned as the node gave it, "accepted" false included. Any
  // other status fails with "<url> returned <status line>: <the node's
  // error text>", or without the last part when the body carries no error
  // text.
  [[nodiscard]] virtual Result<SubmitResult> SubmitRawTransaction(const wire::MsgTx& tx) const = 0;

  // Blocks 0..count-1 handed to consume(height, block) strictly in height
  // order on the calling thread, with up to `window` requests in flight
  // where the client can do that. The first failure in height order
  // (request, status, decoding or consume) is returned and nothing after
  // it is consumed: the outcome is that of a loop of Block calls, which is
  // what this default does.
  using BlockConsumer = std::function<Status(std::uint32_t height, const rpcBlock& block)>;
  [[nodiscard]] virtual Status BlocksInOrder(std::uint64_t count, unsigned window,
                                             const BlockConsumer& consume) const;

  // GET /getaddressutxos/ for every address, with up to `window` requests
  // in flight, each reply (or failed request) handed to consume(i, reply)
  // strictly in index order on the calling thread. The run ends at the
  // first failure: consume's, or else the first failed request's error
  // once it has been handed over. Nothing after it is handed over, so the
  // outcome is that of a loop of AddressUTXOs calls. This default makes
  // those calls on up to `window` threads.
  using AddressConsumer = std::function<Status(std::size_t index, Result<rpcAddressUTXOs> reply)>;
  [[nodiscard]] virtual Status AddressUTXOsInOrder(const std::vector<std::string>& addresses, unsigned window,
                                                   const AddressConsumer& consume) const;
};

class NodeConnector {
 public:
  virtual ~NodeConnector() = default;

  // A client bound to `baseURL` (trailing "/" removed). Cheap: clients of
  // one connector share its connections. Once `stop` is requested, the
  // client's calls fail soon (requests under way are abandoned) with an
  // error saying the request was cancelled.
  virtual std::unique_ptr<NodeClient> Connect(std::string_view baseURL, std::stop_token stop) const = 0;
  std::unique_ptr<NodeClient> Connect(std::string_view baseURL) const { return Connect(baseURL, {}); }
};

}  // namespace vlt::chain
