#include "chain/node_client.h"

namespace vlt::chain {

Status NodeClient::BlocksInOrder(std::uint64_t count, unsigned, const BlockConsumer& consume) const {
  for (std::uint64_t h = 0; h < count; ++h) {
    const auto height = static_cast<std::uint32_t>(h);
    Result<rpcBlock> block = Block(height);
    if (!block) return Fail(block.error());
    if (Status s = consume(height, *block); !s) return s;
  }
  return Ok();
}

}  // namespace vlt::chain
