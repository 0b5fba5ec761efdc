#include "wallet/hex.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vlt::wallet {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Result<std::vector<std::uint8_t>> DecodeHex(std::string_view hex) {
  if (auto bytes = HexDecode(hex)) return std::move(*bytes);
  // A bad digit anywhere is reported before an odd length.
  for (char c : hex) {
    if (!IsHexDigit(c)) {
      const auto byte = static_cast<unsigned char>(c);
      return Fail(fmt::format("invalid byte: U+{:04X} {}", byte, QuoteRune(byte)));
    }
  }
  return Fail("odd length hex string");
}

}  // namespace vlt::wallet
