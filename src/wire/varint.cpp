/*
 * Appends integers and length-prefixed bytes to a buffer and reads the same forms back. The typed
 * reads all go through ReadBytes, the one place that checks bounds and moves the offset, and then
 * interpret the span it returns. A failed inner read is passed up with its message unchanged.
 */
#include "wire/varint.h"

#include <fmt/format.h>

namespace vlt::wire {

void writeUint32LE(std::vector<std::uint8_t>& buf, std::uint32_t v) {
  // Shifting gives the low byte first on any host: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void writeUint64LE(std::vector<std::uint8_t>& buf, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) buf.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void writeVarInt(std::vector<std::uint8_t>& buf, std::uint64_t v) {
  // Single bytes stop at 252 because 0xfd, 0xfe and 0xff are markers; 253 becomes fd fd 00.
  if (v < 0xfd) {
    buf.push_back(static_cast<std::uint8_t>(v));
  } else if (v <= 0xffff) {
    buf.push_back(0xfd);
    buf.push_back(static_cast<std::uint8_t>(v));
    buf.push_back(static_cast<std::uint8_t>(v >> 8));
  } else if (v <= 0xffffffff) {
    buf.push_back(0xfe);
    writeUint32LE(buf, static_cast<std::uint32_t>(v));
  } else {
    buf.push_back(0xff);
    writeUint64LE(buf, v);
  }
}

std::size_t VarIntSerializeSize(std::uint64_t v) {
  // These limits must match writeVarInt, or SerializeSize no longer equals the encoded length.
  if (v < 0xfd) return 1;
  if (v <= 0xffff) return 3;
  if (v <= 0xffffffff) return 5;
  return 9;
}

void writeVarBytes(std::vector<std::uint8_t>& buf, std::span<const std::uint8_t> bytes) {
  writeVarInt(buf, bytes.size());
  buf.insert(buf.end(), bytes.begin(), bytes.end());
}

Result<std::span<const std::uint8_t>> ByteReader::ReadBytes(std::size_t n, std::string_view what) {
  // Comparing n with remaining() cannot overflow, as offset_ + n could. On failure the offset
  // stays put.
  if (n > remaining()) {
    return Fail(fmt::format("unexpected end of data reading {} at offset {}", what, offset_));
  }
  // The span points into the reader's input, so it is valid only while those bytes are.
  std::span<const std::uint8_t> out = data_.subspan(offset_, n);
  offset_ += n;
  return out;
}

namespace {
std::uint64_t LoadLE(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  // Starts at the last, most significant byte: 34 12 gives 0x12, then 0x1234.
  for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}
}  // namespace

Result<std::uint32_t> ByteReader::ReadUint32LE(std::string_view what) {
  auto bytes = ReadBytes(4, what);
  if (!bytes) return Fail(bytes.error());
  return static_cast<std::uint32_t>(LoadLE(*bytes));
}

Result<std::uint64_t> ByteReader::ReadUint64LE(std::string_view what) {
  auto bytes = ReadBytes(8, what);
  if (!bytes) return Fail(bytes.error());
  return LoadLE(*bytes);
}

Result<std::uint64_t> ByteReader::ReadVarInt(std::string_view what) {
  auto first = ReadBytes(1, what);
  if (!first) return Fail(first.error());
  const std::uint8_t tag = (*first)[0];
  if (tag < 0xfd) return tag;

  const std::size_t width = tag == 0xfd ? 2 : tag == 0xfe ? 4 : 8;
  // Smallest value that needs this width: fd fc 00 holds 252 and is refused, fd fd 00 holds 253
  // and passes.
  const std::uint64_t min = tag == 0xfd ? 0xfd : tag == 0xfe ? 0x10000 : 0x100000000;
  auto rest = ReadBytes(width, what);
  if (!rest) return Fail(rest.error());
  const std::uint64_t v = LoadLE(*rest);
  if (v < min) return Fail(fmt::format("non-canonical varint for {}", what));
  return v;
}

Result<std::vector<std::uint8_t>> ByteReader::ReadVarBytes(std::string_view what) {
  auto length = ReadVarInt(fmt::format("{} length", what));
  if (!length) return Fail(length.error());
  // Compared in 64 bits, before the cast to size_t below could cut the length.
  if (*length > remaining()) {
    return Fail(fmt::format("{} length {} exceeds the {} bytes left", what, *length, remaining()));
  }
  auto bytes = ReadBytes(static_cast<std::size_t>(*length), what);
  if (!bytes) return Fail(bytes.error());
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace vlt::wire
