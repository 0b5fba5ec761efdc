/*
 * Implements a byte buffer whose old contents are wiped through clear() before they are replaced
 * or destroyed.
 */
#include "wallet/secret_bytes.h"

#include <utility>

#include "base/secrets.h"

namespace vlt::wallet {

SecretBytes::SecretBytes(std::size_t size) : bytes_(size) {}

SecretBytes::SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

SecretBytes::SecretBytes(std::vector<std::uint8_t>&& bytes) : bytes_(std::move(bytes)) {
  bytes.clear();
}

SecretBytes::SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  // Without this check, self-assignment would wipe the very bytes it is about to copy.
  if (this != &other) {
    clear();
    bytes_ = other.bytes_;
  }
  return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

SecretBytes::~SecretBytes() { clear(); }

void SecretBytes::clear() {
  // The wipe must come first: once the vector is cleared its size is 0, and there would be nothing
  // left to overwrite.
  SecureWipe(bytes_);
  bytes_.clear();
}

}  // namespace vlt::wallet
