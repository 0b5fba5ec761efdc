// ParseVLTAmount on arbitrary text: an amount or an error, never a crash or
// undefined behaviour. Whatever parses is not negative, and its printed form
// parses back to the same number of atoms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wallet/amount.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt::wallet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto atoms = ParseVLTAmount(text);
  if (!atoms) {
    if (atoms.error().message().empty()) std::abort();
    return 0;
  }
  if (*atoms < 0) std::abort();
  const std::string printed = FormatVLT(*atoms);
  auto again = ParseVLTAmount(printed);
  if (!again || *again != *atoms) std::abort();
  return 0;
}
