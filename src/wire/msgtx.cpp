/*
 * Writes a transaction to bytes, reads it back, hashes it and builds the coinbase. Encoding runs
 * from TxHash through Serialize, which sizes the buffer with SerializeSize and fills it with
 * SerializeTo. Decoding uses one ByteReader whose position is shared by the read helpers, so they
 * must be called in wire order. SerializeTo, SerializeSize and DeserializeTx each spell out the
 * same layout, so a field changed in one has to change in the others. The first failed read ends
 * decoding with its error, and the partly built transaction is dropped.
 */
#include "wire/msgtx.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "wire/blake256.h"
#include "wire/varint.h"

namespace vlt::wire {
namespace {

// Smallest encodings, used to refuse counts the remaining bytes cannot hold
// before anything is allocated for them.
constexpr std::size_t kMinTxInSize = kHashSize + 4 + 1 + 4;  // empty script
constexpr std::size_t kMinTxOutSize = 8 + 1;                 // empty script

// The zero-based i is used just for error texts, so a failure in the third input is reported as
// "input 2 ...".
Result<TxIn> readTxIn(ByteReader& r, std::size_t i) {
  TxIn in;
  auto hash = r.ReadBytes(kHashSize, fmt::format("input {} previous hash", i));
  if (!hash) return Fail(hash.error());
  // ReadBytes returned exactly kHashSize bytes, so the copy fills the hash. The bytes are not
  // reversed.
  std::copy(hash->begin(), hash->end(), in.PreviousOutPoint.Hash.bytes.begin());
  auto index = r.ReadUint32LE(fmt::format("input {} previous index", i));
  if (!index) return Fail(index.error());
  in.PreviousOutPoint.Index = *index;
  auto script = r.ReadVarBytes(fmt::format("input {} signature script", i));
  if (!script) return Fail(script.error());
  in.SignatureScript = std::move(*script);
  auto sequence = r.ReadUint32LE(fmt::format("input {} sequence", i));
  if (!sequence) return Fail(sequence.error());
  in.Sequence = *sequence;
  return in;
}

Result<TxOut> readTxOut(ByteReader& r, std::size_t i) {
  TxOut out;
  auto value = r.ReadUint64LE(fmt::format("output {} value", i));
  if (!value) return Fail(value.error());
  // The cast keeps the bit pattern: eight 0xff bytes become -1, and SerializeTo turns that back
  // into the same bytes.
  out.Value = static_cast<std::int64_t>(*value);
  auto script = r.ReadVarBytes(fmt::format("output {} script", i));
  if (!script) return Fail(script.error());
  out.PkScript = std::move(*script);
  return out;
}

Result<std::uint64_t> readCount(ByteReader& r, std::string_view what, std::size_t min_item_size) {
  auto count = r.ReadVarInt(what);
  if (!count) return Fail(count.error());
  // Dividing avoids the overflow that multiplying a huge count by the item size could cause. With
  // 100 bytes left after the count and 41 per input, the limit is 2, so a count of 3 is refused.
  if (*count > r.remaining() / min_item_size) {
    return Fail(fmt::format("{} {} is more than the remaining {} bytes can hold", what, *count, r.remaining()));
  }
  return count;
}

}  // namespace

void MsgTx::SerializeTo(std::vector<std::uint8_t>& buf) const {
  writeUint32LE(buf, static_cast<std::uint32_t>(Version));
  writeVarInt(buf, TxIn.size());
  // The wire:: prefix is needed because the member TxIn hides the type of the same name inside
  // MsgTx.
  for (const wire::TxIn& in : TxIn) {
    buf.insert(buf.end(), in.PreviousOutPoint.Hash.bytes.begin(), in.PreviousOutPoint.Hash.bytes.end());
    writeUint32LE(buf, in.PreviousOutPoint.Index);
    writeVarBytes(buf, in.SignatureScript);
    writeUint32LE(buf, in.Sequence);
  }
  writeVarInt(buf, TxOut.size());
  for (const wire::TxOut& out : TxOut) {
    writeUint64LE(buf, static_cast<std::uint64_t>(out.Value));
    writeVarBytes(buf, out.PkScript);
  }
  writeUint32LE(buf, LockTime);
}

std::size_t MsgTx::SerializeSize() const {
  // One input with an empty script and one output with a 25-byte script give 4+1+1+4 = 10, plus
  // 41, plus 8+1+25 = 34, so 85 bytes.
  std::size_t n = 4 + VarIntSerializeSize(TxIn.size()) + VarIntSerializeSize(TxOut.size()) + 4;
  for (const wire::TxIn& in : TxIn) {
    n += kHashSize + 4 + VarIntSerializeSize(in.SignatureScript.size()) + in.SignatureScript.size() + 4;
  }
  for (const wire::TxOut& out : TxOut) {
    n += 8 + VarIntSerializeSize(out.PkScript.size()) + out.PkScript.size();
  }
  return n;
}

Result<std::vector<std::uint8_t>> MsgTx::Serialize() const {
  std::vector<std::uint8_t> buf;
  buf.reserve(SerializeSize());
  SerializeTo(buf);
  return buf;
}

Result<wire::Hash> MsgTx::TxHash() const {
  auto bytes = Serialize();
  if (!bytes) return Fail(bytes.error());
  return Blake256Sum(*bytes);
}

wire::Hash MsgTx::MustTxHash() const {
  auto h = TxHash();
  if (!h) {
    std::fprintf(stderr, "tx hash failed: %s\n", h.error().message().c_str());
    std::abort();
  }
  return *h;
}

bool MsgTx::IsCoinbase() const {
  // The size test comes first, so TxIn[0] is not touched when there are no inputs.
  return TxIn.size() == 1 && TxIn[0].PreviousOutPoint.Index == kMaxPrevOutIndex &&
         TxIn[0].PreviousOutPoint.Hash.IsZero();
}

MsgTx NewCoinbaseTx(std::uint32_t height, std::string_view message, std::vector<wire::TxOut> outputs) {
  wire::TxIn in;
  in.PreviousOutPoint.Index = kMaxPrevOutIndex;
  in.Sequence = kMaxTxInSequenceNum;
  // The script is still empty here, so the height takes its first four bytes: 258 gives 02 01 00
  // 00, then the message follows.
  writeUint32LE(in.SignatureScript, height);
  in.SignatureScript.insert(in.SignatureScript.end(), message.begin(), message.end());

  MsgTx tx;
  tx.Version = 1;
  tx.LockTime = 0;
  tx.TxIn.push_back(std::move(in));
  tx.TxOut = std::move(outputs);
  return tx;
}

Result<MsgTx> DeserializeTx(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  MsgTx tx;
  auto version = r.ReadUint32LE("version");
  if (!version) return Fail(version.error());
  tx.Version = static_cast<std::int32_t>(*version);

  auto in_count = readCount(r, "input count", kMinTxInSize);
  if (!in_count) return Fail(in_count.error());
  // readCount has tied the count to the bytes left, so a short message cannot ask for a huge
  // reservation.
  tx.TxIn.reserve(*in_count);
  for (std::size_t i = 0; i < *in_count; ++i) {
    auto in = readTxIn(r, i);
    if (!in) return Fail(in.error());
    tx.TxIn.push_back(std::move(*in));
  }

  auto out_count = readCount(r, "output count", kMinTxOutSize);
  if (!out_count) return Fail(out_count.error());
  tx.TxOut.reserve(*out_count);
  for (std::size_t i = 0; i < *out_count; ++i) {
    auto out = readTxOut(r, i);
    if (!out) return Fail(out.error());
    tx.TxOut.push_back(std::move(*out));
  }

  auto lock_time = r.ReadUint32LE("lock time");
  if (!lock_time) return Fail(lock_time.error());
  tx.LockTime = *lock_time;

  // Together with the minimal varints this makes decoding exact: an accepted input encodes back to
  // the same bytes, and so to the same hash.
  if (r.remaining() != 0) return Fail(fmt::format("{} trailing bytes after transaction", r.remaining()));
  return tx;
}

}  // namespace vlt::wire
