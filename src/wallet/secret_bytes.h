// Byte buffers that hold secrets: private keys, keys derived from a
// passphrase, opened seals. The buffer is overwritten when it is destroyed or
// reassigned, so a secret does not outlive the value that owns it. Copies are
// separate secrets that wipe themselves too; a moved-from value is empty.
//
// Plain value type; not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vlt::wallet {

class SecretBytes {
 public:
  SecretBytes() = default;
  // `size` zero bytes, to be filled through data().
  explicit SecretBytes(std::size_t size);
  explicit SecretBytes(std::span<const std::uint8_t> bytes);
  // Takes over the buffer of `bytes`, which is left empty.
  explicit SecretBytes(std::vector<std::uint8_t>&& bytes);
  SecretBytes(const SecretBytes& other);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(const SecretBytes& other);
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes();

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<const std::uint8_t> span() const { return bytes_; }
  std::span<std::uint8_t> span() { return bytes_; }

  // Wipes the bytes and leaves the buffer empty.
  void clear();

  // Not constant-time; for tests and duplicate checks of keys that the
  // caller already holds in the clear.
  bool operator==(const SecretBytes& other) const { return bytes_ == other.bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace vlt::wallet
