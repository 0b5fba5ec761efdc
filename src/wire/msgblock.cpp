/*
 * Encodes and decodes blocks and computes the block hash and the merkle root. The block hash
 * covers the header alone, so after a change to the transactions RefreshMerkleRoot has to run
 * before hashing, or the hash will not reflect them. BlockHeader::Serialize and readHeader must
 * keep the same field order and widths. Decoding stops at the first problem and returns it as an
 * error.
 */
#include "wire/msgblock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "wire/blake256.h"
#include "wire/varint.h"

namespace vlt::wire {
namespace {

// A transaction inside a block takes at least its length varint and the
// 10 bytes of an empty transaction.
constexpr std::size_t kMinBlockTxSize = 1 + 10;

// Never returns, which lets MustBlockHash dereference its result right after the check.
[[noreturn]] void dieHashFailed(const Error& e) {
  std::fprintf(stderr, "block hash failed: %s\n", e.message().c_str());
  std::abort();
}

}  // namespace

Result<std::array<std::uint8_t, kBlockHeaderSize>> BlockHeader::Serialize() const {
  std::vector<std::uint8_t> buf;
  buf.reserve(kBlockHeaderSize);
  // The cast keeps the bit pattern, so Version -1 is written as four ff bytes and readHeader's
  // cast back restores it.
  writeUint32LE(buf, static_cast<std::uint32_t>(Version));
  buf.insert(buf.end(), PrevBlock.bytes.begin(), PrevBlock.bytes.end());
  buf.insert(buf.end(), MerkleRoot.bytes.begin(), MerkleRoot.bytes.end());
  writeUint64LE(buf, static_cast<std::uint64_t>(Timestamp));
  writeUint32LE(buf, Bits);
  writeUint32LE(buf, Nonce);
  writeUint32LE(buf, Height);
  // The fields add up to 4 + 32 + 32 + 8 + 4 + 4 + 4 = 88. The copy below relies on this size, so
  // a field added without changing the constant fails here.
  if (buf.size() != kBlockHeaderSize) {
    return Fail(fmt::format("block header is {} bytes, want {}", buf.size(), kBlockHeaderSize));
  }
  std::array<std::uint8_t, kBlockHeaderSize> out;
  std::memcpy(out.data(), buf.data(), kBlockHeaderSize);
  return out;
}

Result<wire::Hash> BlockHeader::BlockHash() const {
  auto bytes = Serialize();
  if (!bytes) return Fail(bytes.error());
  return Blake256Sum(*bytes);
}

wire::Hash BlockHeader::MustBlockHash() const {
  auto h = BlockHash();
  if (!h) dieHashFailed(h.error());
  return *h;
}

Result<std::vector<std::uint8_t>> MsgBlock::Serialize() const {
  auto header = Header.Serialize();
  if (!header) return Fail(header.error());
  std::vector<std::uint8_t> buf(header->begin(), header->end());
  writeVarInt(buf, Transactions.size());
  std::vector<std::uint8_t> tx_bytes;
  for (const MsgTx& tx : Transactions) {
    // The buffer is reused to save allocations; clearing it keeps the previous transaction's bytes
    // out of this one's length and data.
    tx_bytes.clear();
    tx.SerializeTo(tx_bytes);
    writeVarBytes(buf, tx_bytes);
  }
  return buf;
}

Result<wire::Hash> MsgBlock::BlockHash() const { return Header.BlockHash(); }

wire::Hash MsgBlock::MustBlockHash() const { return Header.MustBlockHash(); }

Status MsgBlock::RefreshMerkleRoot() {
  auto root = CalcMerkleRoot(Transactions);
  if (!root) return Fail(root.error());
  Header.MerkleRoot = *root;
  return Ok();
}

Result<Hash> CalcMerkleRoot(std::span<const MsgTx> transactions) {
  if (transactions.empty()) return Hash{};
  std::vector<Hash> level;
  level.reserve(transactions.size());
  for (const MsgTx& tx : transactions) {
    auto h = tx.TxHash();
    if (!h) return Fail(h.error());
    level.push_back(*h);
  }
  // Each pass halves the level, rounding up: five hashes become three, then two, then one. In the
  // first pass the fifth hash is paired with itself. A single hash skips the loop.
  while (level.size() > 1) {
    std::vector<Hash> next;
    next.reserve((level.size() + 1) / 2);
    for (std::size_t i = 0; i < level.size(); i += 2) {
      const Hash& left = level[i];
      const Hash& right = i + 1 < level.size() ? level[i + 1] : level[i];
      // Two writes give the same digest as one write of the joined 64 bytes, without building that
      // buffer.
      Blake256 b;
      b.Write(left.bytes);
      b.Write(right.bytes);
      next.push_back(b.Sum());
    }
    // `left` and `right` refer into `level`, so it is replaced only once the whole pass is done.
    level = std::move(next);
  }
  return level[0];
}

namespace {

// Takes exactly the header's bytes from `r` and leaves it at whatever follows, so both decoders
// can share it and apply their own rule for the rest.
Result<BlockHeader> readHeader(ByteReader& r) {
  auto bytes = r.ReadBytes(kBlockHeaderSize, "block header");
  if (!bytes) return Fail(bytes.error());
  ByteReader h(*bytes);
  // The 88 bytes are present, so none of these reads can fail.
  BlockHeader header;
  header.Version = static_cast<std::int32_t>(*h.ReadUint32LE("version"));
  auto prev = *h.ReadBytes(kHashSize, "previous block");
  std::copy(prev.begin(), prev.end(), header.PrevBlock.bytes.begin());
  auto merkle = *h.ReadBytes(kHashSize, "merkle root");
  std::copy(merkle.begin(), merkle.end(), header.MerkleRoot.bytes.begin());
  header.Timestamp = static_cast<std::int64_t>(*h.ReadUint64LE("timestamp"));
  header.Bits = *h.ReadUint32LE("bits");
  header.Nonce = *h.ReadUint32LE("nonce");
  header.Height = *h.ReadUint32LE("height");
  return header;
}

}  // namespace

Result<BlockHeader> DeserializeBlockHeader(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  auto header = readHeader(r);
  if (!header) return header;
  if (r.remaining() != 0) return Fail(fmt::format("{} trailing bytes after block header", r.remaining()));
  return header;
}

Result<MsgBlock> DeserializeBlock(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  MsgBlock block;
  auto header = readHeader(r);
  if (!header) return Fail(header.error());
  block.Header = *header;

  auto count = r.ReadVarInt("transaction count");
  if (!count) return Fail(count.error());
  // Bounds the count before memory is reserved for it. With 100 bytes left, at most 100 / 11 = 9
  // transactions fit. Dividing the remainder avoids the overflow that multiplying a huge count
  // could cause.
  if (*count > r.remaining() / kMinBlockTxSize) {
    return Fail(fmt::format("transaction count {} is more than the remaining {} bytes can hold", *count,
                            r.remaining()));
  }
  block.Transactions.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    // Names the transaction by its zero-based index in the errors below.
    const std::string what = fmt::format("transaction {}", i);
    auto length = r.ReadVarInt(what + " length");
    if (!length) return Fail(length.error());
    // Compared before the cast to size_t, so an oversized length is refused rather than cut down
    // to a smaller one.
    if (*length > r.remaining()) {
      return Fail(fmt::format("{} length {} exceeds the {} bytes left", what, *length, r.remaining()));
    }
    auto bytes = r.ReadBytes(static_cast<std::size_t>(*length), what);
    if (!bytes) return Fail(bytes.error());
    // The decoder is given this transaction's bytes only, so it cannot run on into the next one.
    auto tx = DeserializeTx(*bytes);
    if (!tx) return Fail(Error::Wrap(what, tx.error()));
    block.Transactions.push_back(std::move(*tx));
  }
  if (r.remaining() != 0) return Fail(fmt::format("{} trailing bytes after block", r.remaining()));
  return block;
}

}  // namespace vlt::wire
