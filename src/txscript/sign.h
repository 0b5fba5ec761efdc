// Signature hashes and the signing (and checking) of pay-to-pubkey-hash
// inputs.
//
// There is one signature-hash type, "all" (0x01): the digest of input i is
// the BLAKE-256 of a copy of the transaction in which every signature
// script is empty except input i's, which holds the script of the output it
// spends, serialised and followed by the byte 0x01. Every input's outpoint
// and sequence and every output are committed to, and signing one input
// never changes another input's digest.
//
// Functions are thread-safe; SignP2PKHInput modifies only the transaction
// passed to it, which the caller must not share while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "wire/hash.h"
#include "wire/msgtx.h"

namespace vlt::txscript {

inline constexpr std::uint8_t kSigHashAll = 0x01;

// Fails with "input index %d out of range" when inputIndex is negative or
// not below the number of inputs. `tx` is not modified.
[[nodiscard]] Result<wire::Hash> SignatureHash(const wire::MsgTx& tx, std::int64_t inputIndex,
                                               std::span<const std::uint8_t> prevPkScript);

// The longest signature script SignP2PKHInput writes: a one-byte push of
// at most 72 bytes of DER signature and the hash-type byte, then a one-byte
// push of the 33-byte compressed public key.
inline constexpr std::size_t kMaxP2PKHSignatureScriptSize = 1 + 72 + 1 + 1 + 33;

// Signs input `inputIndex` with `privKey` (32 bytes) over `prevPkScript` and
// replaces its signature script with: push(DER signature || 0x01),
// push(33-byte compressed public key). Deterministic. It does not check that
// prevPkScript pays this key. On any error the transaction is unchanged.
[[nodiscard]] Status SignP2PKHInput(wire::MsgTx& tx, std::int64_t inputIndex,
                                    std::span<const std::uint8_t> prevPkScript,
                                    std::span<const std::uint8_t> privKey);

struct P2PKHSignatureParts {
  std::vector<std::uint8_t> Signature;  // DER followed by the hash-type byte
  std::vector<std::uint8_t> PubKey;
};

// Splits a signature script made of exactly two data pushes. Fails with
// "malformed signature script" otherwise.
[[nodiscard]] Result<P2PKHSignatureParts> ParseP2PKHSignatureScript(std::span<const std::uint8_t> script);

// The check a node makes for an input spending a pay-to-pubkey-hash output
// with script `prevPkScript`: the signature script holds a signature with
// hash type 0x01 and a public key whose Hash160 is the one the script names,
// and the signature (strict DER, low S) verifies over SignatureHash. Fails
// with a message naming the first check that failed.
[[nodiscard]] Status VerifyP2PKHInput(const wire::MsgTx& tx, std::int64_t inputIndex,
                                      std::span<const std::uint8_t> prevPkScript);

}  // namespace vlt::txscript
