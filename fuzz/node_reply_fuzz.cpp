// The decoders of the node's reply bodies on arbitrary bytes. The first byte
// picks the reply, the rest is the body as the node would send it. Every
// body gives a record or an error, never a crash, an overread or undefined
// behaviour, and a body that is not valid JSON never decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "chain/replies.h"

namespace {

template <class Reply>
void DecodeAs(std::string_view body) {
  Reply reply;
  const bool decoded = static_cast<bool>(vlt::chain::decodeReply(body, reply));
  if (decoded && !vlt::ParseJson(body)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt::chain;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0: DecodeAs<chainTip>(body); break;
    case 1: DecodeAs<rpcBlock>(body); break;
    case 2: DecodeAs<rpcMempool>(body); break;
    case 3: DecodeAs<rpcAddressUTXOs>(body); break;
    case 4: DecodeAs<upstreamNetworkInfo>(body); break;
    case 5: DecodeAs<SubmitResult>(body); break;
    default: (void)submissionError(body); break;
  }
  return 0;
}
