/*
 * Turns 20-byte hashes and public keys into Base58Check address texts. Both hash-based functions
 * go through hashAddress, which rejects any other length before encoding under the network's
 * version byte. AddressFromPubKey checks the key first, then derives the text and the output
 * script from one hash, so the two agree.
 */
#include "address/address.h"

#include <fmt/format.h>

#include "address/base58.h"
#include "address/script.h"

namespace vlt::address {
namespace {

Result<std::string> hashAddress(std::uint8_t version, std::span<const std::uint8_t> hash, std::string_view kind) {
  if (hash.size() != kHash160Size) {
    return Fail(fmt::format("{} hash length is {}, want {}", kind, hash.size(), kHash160Size));
  }
  return EncodeBase58Check(version, hash);
}

}  // namespace

Result<std::string> PubKeyHashAddress(const chaincfg::Params& params, std::span<const std::uint8_t> pubKeyHash) {
  return hashAddress(params.PubKeyHashAddrID, pubKeyHash, "pubkey");
}

Result<std::string> ScriptHashAddress(const chaincfg::Params& params, std::span<const std::uint8_t> scriptHash) {
  return hashAddress(params.ScriptHashAddrID, scriptHash, "script");
}

Status validatePubKey(std::span<const std::uint8_t> pubKey) {
  // The size test comes first, so an empty key never has its first byte read.
  const bool compressed = pubKey.size() == kCompressedPubKeySize && (pubKey[0] == 0x02 || pubKey[0] == 0x03);
  const bool uncompressed = pubKey.size() == kUncompressedPubKeySize && pubKey[0] == 0x04;
  if (!compressed && !uncompressed) {
    return Fail("public key must be compressed secp256k1-like 33 bytes or uncompressed 65 bytes");
  }
  return Ok();
}

Result<PubKeyAddress> AddressFromPubKey(const chaincfg::Params& params, std::span<const std::uint8_t> pubKey) {
  if (auto st = validatePubKey(pubKey); !st) return Fail(st.error());
  PubKeyAddress out;
  out.PubKeyHash = Hash160(pubKey);
  // This can skip hashAddress because Hash160 returns a fixed 20-byte array, which leaves no
  // length to check.
  out.Address = EncodeBase58Check(params.PubKeyHashAddrID, out.PubKeyHash);
  out.PkScript = PayToPubKeyHashScript(out.PubKeyHash);
  return out;
}

}  // namespace vlt::address
