// A node held in memory as reply records, for tests that need replies no
// HTTP round trip is worth making for (thousands of outputs, values no
// honest node sends): the scan, the lookup and the payment builder talk
// to it through the NodeClient interface as they would to a real node.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain/node_client.h"

namespace vlt::testing {

class RecordsNode final : public chain::NodeClient {
 public:
  // Blocks are numbered by their place in `blocks`; the tip is the last.
  std::vector<std::vector<chain::rpcTx>> blocks{{}};
  std::vector<chain::rpcTx> mempool;
  // Replies of the address index; nullopt answers every address with 404,
  // as a node without the index does.
  std::optional<std::map<std::string, std::vector<chain::UTXO>>> addressUTXOs;

  const std::string& BaseURL() const override { return url_; }
  Result<chain::chainTip> BestBlock() const override {
    return chain::chainTip{static_cast<std::uint32_t>(blocks.size() - 1), "tip"};
  }
  Result<chain::rpcBlock> Block(std::uint32_t height) const override {
    if (height >= blocks.size()) return notFound("/getblock/" + std::to_string(height));
    return chain::rpcBlock{height, "block", blocks[height]};
  }
  Result<chain::rpcMempool> Mempool() const override {
    return chain::rpcMempool{static_cast<std::int64_t>(mempool.size()), mempool};
  }
  Result<chain::rpcAddressUTXOs> AddressUTXOs(std::string_view address) const override {
    if (!addressUTXOs) return notFound("/getaddressutxos/" + std::string(address));
    auto it = addressUTXOs->find(std::string(address));
    if (it == addressUTXOs->end()) return chain::rpcAddressUTXOs{std::string(address), {}};
    return chain::rpcAddressUTXOs{std::string(address), it->second};
  }
  Result<chain::upstreamNetworkInfo> NetworkInfo() const override { return notFound("/getnetworkinfo"); }
  Result<chain::SubmitResult> SubmitRawTransaction(const wire::MsgTx&) const override {
    return notFound("/submitrawtransaction");
  }

 private:
  std::unexpected<Error> notFound(const std::string& path) const {
    return Fail(url_ + path + " returned 404 Not Found");
  }

  std::string url_ = "records://node";
};

}  // namespace vlt::testing
