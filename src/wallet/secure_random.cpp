/*
 * Fills a buffer from OpenSSL's random generator and turns its failures into a Status.
 */
#include "wallet/secure_random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>

#include <fmt/format.h>

namespace vlt::wallet {

Status SecureRandom(std::span<std::uint8_t> out) {
  // RAND_bytes takes an int length, so a larger size would not survive the cast below.
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return Fail("secure random source: request too large");
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    return Fail(fmt::format("secure random source: {}", reason));
  }
  return Ok();
}

}  // namespace vlt::wallet
