// Blocks: header and block records, their serialised forms, the block hash
// and the merkle root.
//
// Serialised block header, 88 bytes (integers little-endian):
//   offset 0  Version     4, signed
//          4  PrevBlock   32
//         36  MerkleRoot  32
//         68  Timestamp   8, signed (Unix seconds)
//         76  Bits        4
//         80  Nonce       4
//         84  Height      4
// The block hash is the BLAKE-256 of these 88 bytes (the height included).
// Serialised block: the header, the number of transactions as a varint, then
// each serialised transaction as varbytes (preceded by its own length).
//
// Records are plain values; const methods are safe for concurrent readers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "wire/hash.h"
#include "wire/msgtx.h"

namespace vlt::wire {

inline constexpr std::size_t kBlockHeaderSize = 88;

struct BlockHeader {
  std::int32_t Version = 0;
  wire::Hash PrevBlock;
  wire::Hash MerkleRoot;
  std::int64_t Timestamp = 0;  // seconds since the Unix epoch
  std::uint32_t Bits = 0;
  std::uint32_t Nonce = 0;
  std::uint32_t Height = 0;

  [[nodiscard]] Result<std::array<std::uint8_t, kBlockHeaderSize>> Serialize() const;
  [[nodiscard]] Result<wire::Hash> BlockHash() const;
  // Aborts with "block hash failed: %v" on failure (a programming error).
  wire::Hash MustBlockHash() const;

  bool operator==(const BlockHeader&) const = default;
};

struct MsgBlock {
  BlockHeader Header;
  std::vector<MsgTx> Transactions;

  [[nodiscard]] Result<std::vector<std::uint8_t>> Serialize() const;
  // The hash of the header.
  [[nodiscard]] Result<wire::Hash> BlockHash() const;
  wire::Hash MustBlockHash() const;
  // Sets Header.MerkleRoot from Transactions; on failure the header is
  // left unchanged.
  [[nodiscard]] Status RefreshMerkleRoot();

  bool operator==(const MsgBlock&) const = default;
};

// No transactions: 32 zero bytes. Otherwise the transaction hashes in order
// form the first level; each next level pairs entries from the start, the
// last entry of an odd-length level pairing with itself, and a parent is
// BLAKE-256(left || right). One transaction gives its own hash.
[[nodiscard]] Result<Hash> CalcMerkleRoot(std::span<const MsgTx> transactions);

// Decoders for the forms above, consuming all of `data`; they fail on
// truncation, absurd counts and trailing bytes and never read past the end.
[[nodiscard]] Result<BlockHeader> DeserializeBlockHeader(std::span<const std::uint8_t> data);
[[nodiscard]] Result<MsgBlock> DeserializeBlock(std::span<const std::uint8_t> data);

}  // namespace vlt::wire
