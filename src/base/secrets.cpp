/*
 * Both functions check sizes first, then leave the work to OpenSSL's cleanse and constant-time
 * compare routines.
 */
#include "base/secrets.h"

#include <openssl/crypto.h>

namespace vlt {

void SecureWipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vlt
