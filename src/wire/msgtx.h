// Transactions: the records, their one serialised form and their hash.
//
// Serialised transaction (integers little-endian):
//   Version                    4 bytes, signed
//   number of inputs           varint
//   per input:  previous hash  32 bytes, stored order
//               previous index 4 bytes
//               signature script varbytes
//               sequence       4 bytes
//   number of outputs          varint
//   per output: value          8 bytes, signed
//               output script  varbytes
//   LockTime                   4 bytes
// The transaction hash (txid) is the BLAKE-256 of these bytes.
//
// Records are plain values owned by their holder; methods do not modify
// them and are thread-safe for concurrent readers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/hash.h"

namespace vlt::wire {

// Sequence of every input the wallet builds, and of the coinbase input.
inline constexpr std::uint32_t kMaxTxInSequenceNum = 0xffffffff;
// Previous-output index of the coinbase input.
inline constexpr std::uint32_t kMaxPrevOutIndex = 0xffffffff;
// Version of the transactions the wallet builds.
inline constexpr std::int32_t kTxVersion = 1;

struct OutPoint {
  wire::Hash Hash;
  std::uint32_t Index = 0;

  bool operator==(const OutPoint&) const = default;
};

struct TxIn {
  OutPoint PreviousOutPoint;
  std::vector<std::uint8_t> SignatureScript;
  std::uint32_t Sequence = kMaxTxInSequenceNum;

  bool operator==(const TxIn&) const = default;
};

struct TxOut {
  std::int64_t Value = 0;  // atoms
  std::vector<std::uint8_t> PkScript;

  bool operator==(const TxOut&) const = default;
};

struct MsgTx {
  std::int32_t Version = kTxVersion;
  std::vector<wire::TxIn> TxIn;
  std::vector<wire::TxOut> TxOut;
  std::uint32_t LockTime = 0;

  // The serialised form above. Cannot fail in memory; the error is part of
  // the interface so that callers pass failures on uniformly.
  [[nodiscard]] Result<std::vector<std::uint8_t>> Serialize() const;
  // Appends the serialised form to `buf`.
  void SerializeTo(std::vector<std::uint8_t>& buf) const;
  std::size_t SerializeSize() const;

  // BLAKE-256 of the serialised transaction.
  [[nodiscard]] Result<wire::Hash> TxHash() const;
  // As TxHash; a failure is a programming error and aborts with
  // "tx hash failed: %v".
  wire::Hash MustTxHash() const;

  // True exactly when there is one input and its previous outpoint is the
  // zero hash with index 0xffffffff.
  bool IsCoinbase() const;

  bool operator==(const MsgTx&) const = default;
};

// Version 1, lock time 0, one input spending the zero hash at index
// 0xffffffff with sequence 0xffffffff, whose signature script is the height
// as 4 little-endian bytes directly followed by the message bytes (no push
// opcodes), and the given outputs in order.
MsgTx NewCoinbaseTx(std::uint32_t height, std::string_view message, std::vector<wire::TxOut> outputs);

// Decodes one serialised transaction occupying all of `data`. Fails on
// truncated input, non-minimal varints, counts or lengths that the remaining
// bytes cannot hold, and trailing bytes ("%d trailing bytes after
// transaction"); never reads past the end.
[[nodiscard]] Result<MsgTx> DeserializeTx(std::span<const std::uint8_t> data);

}  // namespace vlt::wire
