// Base58Check and address decoding of arbitrary text: errors only, never a
// crash or a read past the end, and whatever decodes re-encodes to the very
// same text (leading "1"s and zero bytes correspond one to one, and the rest
// of a valid text is the number's only representation).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "address/base58.h"
#include "address/script.h"
#include "chaincfg/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto raw = address::DecodeBase58(text);
  if (raw && address::EncodeBase58(*raw) != text) std::abort();

  auto decoded = address::DecodeBase58Check(text);
  if (decoded && address::EncodeBase58Check(decoded->Version, decoded->Payload) != text) std::abort();
  if (decoded && (!raw || raw->size() < 5)) std::abort();

  for (const chaincfg::Params* p : {&chaincfg::MainNetParams(), &chaincfg::SimNetParams()}) {
    auto script = address::DecodeAddressScript(*p, text);
    if (!script) continue;
    // A decodable address is one of the two output forms and maps back.
    if (address::AddressFromPkScript(*p, *script) != text) std::abort();
  }
  return 0;
}
