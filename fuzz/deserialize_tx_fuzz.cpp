// The transaction and block decoders on arbitrary bytes: errors only, never a
// crash, an overread or a huge allocation, and whatever decodes serialises
// back to exactly the input (the encoding has one form per value).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "wire/msgblock.h"
#include "wire/msgtx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt::wire;
  const std::span<const std::uint8_t> input(data, size);

  if (auto tx = DeserializeTx(input)) {
    auto again = tx->Serialize();
    if (!again || !std::equal(again->begin(), again->end(), input.begin(), input.end())) std::abort();
    if (tx->SerializeSize() != size) std::abort();
    if (!tx->TxHash()) std::abort();
  }

  if (auto block = DeserializeBlock(input)) {
    auto again = block->Serialize();
    if (!again || !std::equal(again->begin(), again->end(), input.begin(), input.end())) std::abort();
    if (!CalcMerkleRoot(block->Transactions)) std::abort();
  }
  return 0;
}
