// The chain's variable-length integer and length-prefixed byte forms, and a
// bounds-checked reader for decoding them.
//
// Varint of an unsigned 64-bit value v:
//   v < 0xfd            1 byte: v
//   0xfd..0xffff        0xfd, then v as 2 bytes little-endian
//   0x10000..0xffffffff 0xfe, then v as 4 bytes little-endian
//   above               0xff, then v as 8 bytes little-endian
// Varbytes: the varint of the length, then the bytes.
//
// The writers append to a caller-owned buffer. A `ByteReader` reads from a
// span it does not own; it never reads past the end, and every failure is a
// returned error naming what was being read. Not thread-safe per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vlt::wire {

void writeVarInt(std::vector<std::uint8_t>& buf, std::uint64_t v);
void writeVarBytes(std::vector<std::uint8_t>& buf, std::span<const std::uint8_t> bytes);
// Number of bytes writeVarInt produces for v (1, 3, 5 or 9).
std::size_t VarIntSerializeSize(std::uint64_t v);

// Little-endian fixed-width writers used by the record encoders.
void writeUint32LE(std::vector<std::uint8_t>& buf, std::uint32_t v);
void writeUint64LE(std::vector<std::uint8_t>& buf, std::uint64_t v);

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return data_.size() - offset_; }

  // `what` names the field in error messages, e.g. "input 2 sequence".
  // Truncation fails with "unexpected end of data reading %s at offset %d".
  [[nodiscard]] Result<std::uint32_t> ReadUint32LE(std::string_view what);
  [[nodiscard]] Result<std::uint64_t> ReadUint64LE(std::string_view what);
  // Refuses non-minimal encodings ("non-canonical varint for %s"), so that
  // decoding and re-encoding always give the same bytes and the same hash.
  [[nodiscard]] Result<std::uint64_t> ReadVarInt(std::string_view what);
  // A varbytes field; the length is checked against the bytes left before
  // anything is allocated.
  [[nodiscard]] Result<std::vector<std::uint8_t>> ReadVarBytes(std::string_view what);
  [[nodiscard]] Result<std::span<const std::uint8_t>> ReadBytes(std::size_t n, std::string_view what);

 private:
  std::span<const std::uint8_t> data_;
  std::size_t offset_ = 0;
};

}  // namespace vlt::wire
