/*
 * Turns calls for chain data into HTTP requests below one base URL and decodes the replies into
 * records. A single GET runs through getJSON, then bodyOf for the status check and decodeBody for
 * the parse; the two in-order runs put the same helpers behind GetInOrder's reply callback.
 * Submitting a transaction takes its own path, since it posts a body and reads the node's error
 * text. A client holds its base URL, a stop token and a fetcher that other clients may share.
 */
#include "chain/http_node_client.h"

#include <fmt/format.h>

#include <optional>

#include "base/json.h"
#include "base/text.h"

namespace vlt::chain {
namespace {

// The body of a reply to GET `url` if its status is 200, else the
// "%s returned %s" error.
Result<std::string> bodyOf(const std::string& url, Result<HttpReply> reply) {
  if (!reply) return Fail(reply.error());
  if (reply->Code != 200) return Fail(fmt::format("{} returned {}", url, reply->StatusLine));
  return std::move(reply->Body);
}

// Passes an earlier error through unchanged, so transport, status and decode failures reach the
// caller as one Result.
template <class Record>
Result<Record> decodeBody(Result<std::string> body) {
  if (!body) return Fail(body.error());
  Record decoded;
  if (Status s = decodeReply(*body, decoded); !s) return Fail(s.error());
  return decoded;
}

}  // namespace

std::string bestBlockURL(std::string_view base) { return fmt::format("{}/getbestblock", base); }
std::string blockURL(std::string_view base, std::uint32_t height) {
  return fmt::format("{}/getblock/{}", base, height);
}
std::string mempoolURL(std::string_view base) { return fmt::format("{}/getrawmempool", base); }
std::string addressUTXOsURL(std::string_view base, std::string_view address) {
  return fmt::format("{}/getaddressutxos/{}", base, address);
}
std::string networkInfoURL(std::string_view base) { return fmt::format("{}/getnetworkinfo", base); }
std::string submitURL(std::string_view base) { return fmt::format("{}/submitrawtransaction", base); }

// The delegated constructor's default stop token has no stop state, so requests of such a client
// are never cancelled.
HttpNodeClient::HttpNodeClient(std::string_view baseURL, HttpLimits limits)
    : HttpNodeClient(baseURL, std::make_shared<const HttpFetcher>(limits)) {}

HttpNodeClient::HttpNodeClient(std::string_view baseURL, std::shared_ptr<const HttpFetcher> http,
                               std::stop_token stop)
    : base_(TrimBaseURL(baseURL)), http_(std::move(http)), stop_(std::move(stop)) {}

template <class Record>
Result<Record> HttpNodeClient::getJSON(const std::string& url) const {
  return decodeBody<Record>(bodyOf(url, http_->Perform(url, nullptr, false, stop_)));
}

Result<chainTip> HttpNodeClient::BestBlock() const { return getJSON<chainTip>(bestBlockURL(base_)); }

Result<rpcBlock> HttpNodeClient::Block(std::uint32_t height) const {
  return getJSON<rpcBlock>(blockURL(base_, height));
}

Result<rpcMempool> HttpNodeClient::Mempool() const { return getJSON<rpcMempool>(mempoolURL(base_)); }

Result<rpcAddressUTXOs> HttpNodeClient::AddressUTXOs(std::string_view address) const {
  return getJSON<rpcAddressUTXOs>(addressUTXOsURL(base_, address));
}

Result<upstreamNetworkInfo> HttpNodeClient::NetworkInfo() const {
  return getJSON<upstreamNetworkInfo>(networkInfoURL(base_));
}

Result<SubmitResult> HttpNodeClient::SubmitRawTransaction(const wire::MsgTx& tx) const {
  // A transaction that can't be serialized fails here, before anything is sent.
  Result<std::vector<std::uint8_t>> raw = tx.Serialize();
  if (!raw) return Fail(raw.error());
  Json request = Json::object();
  request["txhex"] = HexEncode(*raw);
  std::string body = EncodeJsonCompactNoNewline(request);

  std::string url = submitURL(base_);
  // Unlike getJSON, this keeps the body of a non-200 reply, because submissionError below reads
  // the node's reason from it.
  Result<HttpReply> reply = http_->Perform(url, &body, true, stop_);
  if (!reply) return Fail(reply.error());
  if (reply->Code == 200) {
    SubmitResult result;
    if (Status s = decodeReply(reply->Body, result); !s) return Fail(s.error());
    return result;
  }
  std::string nodeError = submissionError(reply->Body);
  if (nodeError.empty()) return Fail(fmt::format("{} returned {}", url, reply->StatusLine));
  return Fail(fmt::format("{} returned {}: {}", url, reply->StatusLine, nodeError));
}

Status HttpNodeClient::BlocksInOrder(std::uint64_t count, unsigned window, const BlockConsumer& consume) const {
  if (window <= 1) return NodeClient::BlocksInOrder(count, window, consume);
  Status result = Ok();
  // The callbacks run on this thread and before GetInOrder returns, so they can capture locals by
  // reference and write `result` without a lock. The index is narrowed to a 32-bit height, so
  // `count` must not exceed 2^32.
  http_->GetInOrder(
      count, window, [&](std::uint64_t h) { return blockURL(base_, static_cast<std::uint32_t>(h)); },
      [&](std::uint64_t h, const std::string& url, Result<HttpReply> reply) {
        Result<rpcBlock> block = decodeBody<rpcBlock>(bodyOf(url, std::move(reply)));
        // A block that failed to arrive or decode never reaches `consume`. If height 5 fails,
        // `consume` has seen 0 to 4 and the run returns the error for 5.
        Status s = block ? consume(static_cast<std::uint32_t>(h), *block) : Status(std::unexpected(block.error()));
        if (!s) result = std::move(s);
        return result.has_value();
      },
      stop_);
  return result;
}

Status HttpNodeClient::AddressUTXOsInOrder(const std::vector<std::string>& addresses, unsigned window,
                                           const AddressConsumer& consume) const {
  if (window <= 1) return NodeClient::AddressUTXOsInOrder(addresses, window, consume);
  Status result = Ok();
  // A few dozen lookups at most: every request goes out at once.
  http_->GetInOrder(
      addresses.size(), window, [&](std::uint64_t i) { return addressUTXOsURL(base_, addresses[i]); },
      [&](std::uint64_t i, const std::string& url, Result<HttpReply> reply) {
        Result<rpcAddressUTXOs> decoded = decodeBody<rpcAddressUTXOs>(bodyOf(url, std::move(reply)));
        // Copied before `decoded` is moved into `consume`, which here receives failed lookups too.
        // The consumer's own error wins; if it returns Ok for a failed lookup, the lookup's error
        // still ends the run.
        std::optional<Error> failed;
        if (!decoded) failed = decoded.error();
        if (Status s = consume(static_cast<std::size_t>(i), std::move(decoded)); !s) {
          result = std::move(s);
        } else if (failed) {
          result = Fail(std::move(*failed));
        }
        return result.has_value();
      },
      stop_, HttpFetcher::Window::kFixed);
  return result;
}

HttpNodeConnector::HttpNodeConnector(HttpLimits limits) : http_(std::make_shared<const HttpFetcher>(limits)) {}

// Each client takes a share of the fetcher, so the pool stays alive even if the connector is
// destroyed first.
std::unique_ptr<NodeClient> HttpNodeConnector::Connect(std::string_view baseURL, std::stop_token stop) const {
  return std::make_unique<HttpNodeClient>(baseURL, http_, std::move(stop));
}

}  // namespace vlt::chain
