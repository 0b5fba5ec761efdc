/*
 * Signing and checking both go through SignatureHash, which builds a stripped copy of the
 * transaction and hashes it, so the two sides agree on the digest. Signing feeds that digest to
 * the key functions and packs signature and public key into the input's script. Checking unpacks
 * the script again, ties the public key to the output being spent, and only then recomputes the
 * digest and verifies the signature.
 */
#include "txscript/sign.h"

#include <algorithm>

#include <fmt/format.h>

#include "address/hash160.h"
#include "address/script.h"
#include "txscript/keys.h"
#include "wire/blake256.h"

namespace vlt::txscript {
namespace {

Status checkInputIndex(const wire::MsgTx& tx, std::int64_t inputIndex) {
  // The sign is tested first because the cast would turn a negative index into a huge unsigned
  // one. With two inputs, 0 and 1 pass.
  if (inputIndex < 0 || static_cast<std::uint64_t>(inputIndex) >= tx.TxIn.size()) {
    return Fail(fmt::format("input index {} out of range", inputIndex));
  }
  return Ok();
}

// Reads one data push; advances `pos` past it.
Result<std::vector<std::uint8_t>> readPush(std::span<const std::uint8_t> script, std::size_t& pos) {
  const Error malformed("malformed signature script");
  if (pos >= script.size()) return Fail(malformed);
  std::size_t len = script[pos++];
  // A first byte from 1 to 75 is itself the length; OP_PUSHDATA1 (76) puts the length in the byte
  // after it. Higher opcodes are refused.
  if (len == address::OP_PUSHDATA1) {
    if (pos >= script.size()) return Fail(malformed);
    len = script[pos++];
  } else if (len == 0 || len > address::OP_PUSHDATA1) {
    return Fail(malformed);
  }
  // Compared with what remains: pos never exceeds the size here, so the subtraction cannot wrap.
  if (len > script.size() - pos) return Fail(malformed);
  std::vector<std::uint8_t> data(script.begin() + static_cast<std::ptrdiff_t>(pos),
                                 script.begin() + static_cast<std::ptrdiff_t>(pos + len));
  pos += len;
  return data;
}

}  // namespace

Result<wire::Hash> SignatureHash(const wire::MsgTx& tx, std::int64_t inputIndex,
                                 std::span<const std::uint8_t> prevPkScript) {
  if (auto st = checkInputIndex(tx, inputIndex); !st) return Fail(st.error());

  wire::MsgTx copy;
  copy.Version = tx.Version;
  copy.LockTime = tx.LockTime;
  copy.TxIn.reserve(tx.TxIn.size());
  for (std::size_t i = 0; i < tx.TxIn.size(); ++i) {
    wire::TxIn in;
    in.PreviousOutPoint = tx.TxIn[i].PreviousOutPoint;
    in.Sequence = tx.TxIn[i].Sequence;
    if (i == static_cast<std::size_t>(inputIndex)) in.SignatureScript.assign(prevPkScript.begin(), prevPkScript.end());
    copy.TxIn.push_back(std::move(in));
  }
  copy.TxOut = tx.TxOut;

  auto bytes = copy.Serialize();
  if (!bytes) return Fail(bytes.error());
  bytes->push_back(kSigHashAll);
  return wire::Blake256Sum(*bytes);
}

Status SignP2PKHInput(wire::MsgTx& tx, std::int64_t inputIndex, std::span<const std::uint8_t> prevPkScript,
                      std::span<const std::uint8_t> privKey) {
  auto digest = SignatureHash(tx, inputIndex, prevPkScript);
  if (!digest) return Fail(digest.error());
  auto sig = SignDigestDER(*digest, privKey);
  if (!sig) return Fail(sig.error());
  sig->push_back(kSigHashAll);
  auto pub = PubKeyFromPrivKey(privKey);
  if (!pub) return Fail(pub.error());

  std::vector<std::uint8_t> script;
  script.reserve(1 + sig->size() + 1 + pub->size());
  address::appendPush(script, *sig);
  address::appendPush(script, *pub);
  // SignatureHash has already checked the index, and this is the first write to tx, after the last
  // step that returns an error.
  tx.TxIn[static_cast<std::size_t>(inputIndex)].SignatureScript = std::move(script);
  return Ok();
}

Result<P2PKHSignatureParts> ParseP2PKHSignatureScript(std::span<const std::uint8_t> script) {
  std::size_t pos = 0;
  P2PKHSignatureParts parts;
  auto sig = readPush(script, pos);
  if (!sig) return Fail(sig.error());
  auto pub = readPush(script, pos);
  if (!pub) return Fail(pub.error());
  if (pos != script.size()) return Fail("malformed signature script");
  parts.Signature = std::move(*sig);
  parts.PubKey = std::move(*pub);
  return parts;
}

Status VerifyP2PKHInput(const wire::MsgTx& tx, std::int64_t inputIndex, std::span<const std::uint8_t> prevPkScript) {
  // Needed although SignatureHash checks too, because TxIn is indexed below before that call.
  if (auto st = checkInputIndex(tx, inputIndex); !st) return st;
  if (!address::IsPayToPubKeyHashScript(prevPkScript)) {
    return Fail("previous output script is not pay-to-pubkey-hash");
  }
  auto parts = ParseP2PKHSignatureScript(tx.TxIn[static_cast<std::size_t>(inputIndex)].SignatureScript);
  if (!parts) return Fail(parts.error());

  const std::uint8_t hash_type = parts->Signature.back();
  if (hash_type != kSigHashAll) return Fail(fmt::format("signature hash type 0x{:02x} is not supported", hash_type));

  const address::Hash160Bytes key_hash = address::Hash160(parts->PubKey);
  // The hash starts at offset 3, after OP_DUP, OP_HASH160 and the push length; the script form was
  // checked above.
  if (!std::equal(key_hash.begin(), key_hash.end(), prevPkScript.begin() + 3)) {
    return Fail("public key does not match the previous output's hash");
  }

  auto digest = SignatureHash(tx, inputIndex, prevPkScript);
  if (!digest) return Fail(digest.error());
  // VerifySignature takes bare DER and refuses trailing bytes, so the hash-type byte is left out.
  const std::span<const std::uint8_t> der(parts->Signature.data(), parts->Signature.size() - 1);
  return VerifySignature(*digest, der, parts->PubKey);
}

}  // namespace vlt::txscript
