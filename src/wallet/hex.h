// Hex decoding with a reason: the wallet reports why a hex text it reads
// (keys, salts, nonces, sealed keys) was refused. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vlt::wallet {

// Digits of either case. Fails with "invalid byte: U+007A 'z'" naming the
// first byte that is not a hex digit, else "odd length hex string".
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeHex(std::string_view hex);

}  // namespace vlt::wallet
