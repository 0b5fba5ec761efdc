// BLAKE-256 with 14 rounds (the SHA-3 competition finalist, not BLAKE2s):
// the hash of the chain's transactions, blocks and signature digests.
//
// No packaged library provides this function, so it is implemented here
// from the algorithm's published description and checked against its
// published known answers.
//
// A `Blake256` object is a running hash owned by one thread at a time;
// `Blake256Sum` is pure and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/hash.h"

namespace vlt::wire {

class Blake256 {
 public:
  Blake256();

  // Appends bytes to the message. May be called any number of times.
  void Write(std::span<const std::uint8_t> data);
  // The digest of everything written so far. Does not change the state, so
  // more bytes may be written afterwards.
  Hash Sum() const;

 private:
  std::array<std::uint32_t, 8> h_;
  // Message bits compressed so far (the counter t of the algorithm).
  std::uint64_t bits_ = 0;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
};

// BLAKE-256 of `data`, computed once.
Hash Blake256Sum(std::span<const std::uint8_t> data);

}  // namespace vlt::wire
