/*
 * Supplies default ways to fetch many replies and hand them to a callback in order, one sequential
 * and one threaded, built on the single-request calls an implementation provides.
 */
#include "chain/node_client.h"

#include <optional>

#include "chain/index_order_tasks.h"

namespace vlt::chain {

Status NodeClient::BlocksInOrder(std::uint64_t count, unsigned, const BlockConsumer& consume) const {
  for (std::uint64_t h = 0; h < count; ++h) {
    // The loop counts in 64 bits so that a count of 4294967296 can end it; a 32-bit counter would
    // wrap to 0.
    const auto height = static_cast<std::uint32_t>(h);
    Result<rpcBlock> block = Block(height);
    if (!block) return Fail(block.error());
    if (Status s = consume(height, *block); !s) return s;
  }
  return Ok();
}

Status NodeClient::AddressUTXOsInOrder(const std::vector<std::string>& addresses, unsigned window,
                                       const AddressConsumer& consume) const {
  // Each task writes only its own slot, so the threads need no lock.
  std::vector<std::optional<Result<rpcAddressUTXOs>>> replies(addresses.size());
  // A failed request stops later ones from starting; every reply below it
  // is in by the time the run returns.
  (void)RunInIndexOrder(addresses.size(), window, [&](std::size_t i) -> Status {
    Result<rpcAddressUTXOs> reply = AddressUTXOs(addresses[i]);
    Status s = reply ? Ok() : Status(Fail(reply.error()));
    replies[i] = std::move(reply);
    return s;
  });
  for (std::size_t i = 0; i < replies.size() && replies[i]; ++i) {
    std::optional<Error> failed;
    // Copied before the reply is moved into consume. If request 2 of 5 fails, consume gets 0, 1
    // and 2, then this error is returned unless consume failed first.
    if (!*replies[i]) failed = replies[i]->error();
    if (Status s = consume(i, std::move(*replies[i])); !s) return s;
    if (failed) return Fail(std::move(*failed));
  }
  return Ok();
}

}  // namespace vlt::chain
