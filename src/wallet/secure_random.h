// The system's cryptographically secure random source (OpenSSL RAND_bytes),
// behind one call so its failures are converted in one place. Thread-safe.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"

namespace vlt::wallet {

// Fills `out` with random bytes, or fails with "secure random source: %s"
// and the library's reason.
[[nodiscard]] Status SecureRandom(std::span<std::uint8_t> out);

}  // namespace vlt::wallet
