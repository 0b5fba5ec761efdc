/*
 * Builds and recognises the two standard output scripts and converts between them and address
 * texts. An address is decoded to a version and payload, and the version picks the script form; in
 * the other direction, an exact byte match picks the address form. A multisig redeem script is
 * assembled here from validated keys, and AddressFromScript hashes such a script to get the
 * address that pays to it.
 */
#include "address/script.h"

#include <cassert>

#include <fmt/format.h>

#include "address/address.h"
#include "address/base58.h"

namespace vlt::address {
namespace {

constexpr std::size_t kMaxMultiSigKeys = 16;
// A length byte up to 75 is itself the push opcode; 76 is OP_PUSHDATA1, so longer data needs that
// prefix.
constexpr std::uint8_t kMaxSingleBytePush = 75;

// Maps a count to its opcode: 2 gives 0x52 and 16 gives 0x60. Larger counts would run into
// unrelated opcodes, so callers check the range first.
std::uint8_t smallIntOpcode(std::size_t k) {
  assert(k >= 1 && k <= 16);
  return static_cast<std::uint8_t>(OP_1 - 1 + k);
}

}  // namespace

std::vector<std::uint8_t> PayToPubKeyHashScript(const Hash160Bytes& pubKeyHash) {
  std::vector<std::uint8_t> s;
  s.reserve(kP2PKHScriptSize);
  s.push_back(OP_DUP);
  s.push_back(OP_HASH160);
  s.push_back(static_cast<std::uint8_t>(kHash160Size));
  s.insert(s.end(), pubKeyHash.begin(), pubKeyHash.end());
  s.push_back(OP_EQUALVERIFY);
  s.push_back(OP_CHECKSIG);
  return s;
}

std::vector<std::uint8_t> PayToScriptHashScript(const Hash160Bytes& scriptHash) {
  std::vector<std::uint8_t> s;
  s.reserve(kP2SHScriptSize);
  s.push_back(OP_HASH160);
  s.push_back(static_cast<std::uint8_t>(kHash160Size));
  s.insert(s.end(), scriptHash.begin(), scriptHash.end());
  s.push_back(OP_EQUAL);
  return s;
}

bool IsPayToPubKeyHashScript(std::span<const std::uint8_t> script) {
  // The length test guards the fixed indexes. The hash fills bytes 3 to 22, which puts the last
  // two opcodes at 23 and 24.
  return script.size() == kP2PKHScriptSize && script[0] == OP_DUP && script[1] == OP_HASH160 &&
         script[2] == kHash160Size && script[23] == OP_EQUALVERIFY && script[24] == OP_CHECKSIG;
}

bool IsPayToScriptHashScript(std::span<const std::uint8_t> script) {
  return script.size() == kP2SHScriptSize && script[0] == OP_HASH160 && script[1] == kHash160Size &&
         script[22] == OP_EQUAL;
}

void appendPush(std::vector<std::uint8_t>& script, std::span<const std::uint8_t> data) {
  assert(data.size() <= 0xff);
  // A 33-byte key is pushed as 21 and the key, while 80 bytes of data would start with 4c 50.
  if (data.size() > kMaxSingleBytePush) script.push_back(OP_PUSHDATA1);
  script.push_back(static_cast<std::uint8_t>(data.size()));
  script.insert(script.end(), data.begin(), data.end());
}

Result<std::vector<std::uint8_t>> DecodeAddressScript(const chaincfg::Params& params, std::string_view address) {
  auto decoded = DecodeBase58Check(address);
  if (!decoded) return Fail(decoded.error());
  const std::vector<std::uint8_t>& payload = decoded->Payload;

  // The hash stays all zeros when the length is wrong, so both branches below test is_hash before
  // using it. The length error waits until the version is known because its text names the kind of
  // address.
  Hash160Bytes hash{};
  const bool is_hash = payload.size() == kHash160Size;
  if (is_hash) std::copy(payload.begin(), payload.end(), hash.begin());

  // Pay-to-pubkey-hash first: on simnet both version bytes are equal.
  if (decoded->Version == params.PubKeyHashAddrID) {
    if (!is_hash) return Fail(fmt::format("pubkey hash length is {}, want {}", payload.size(), kHash160Size));
    return PayToPubKeyHashScript(hash);
  }
  if (decoded->Version == params.ScriptHashAddrID) {
    if (!is_hash) return Fail(fmt::format("script hash length is {}, want {}", payload.size(), kHash160Size));
    return PayToScriptHashScript(hash);
  }
  return Fail(fmt::format("address version 0x{:02x} is not valid for {}", decoded->Version, params.Name));
}

std::optional<std::string> AddressFromPkScript(const chaincfg::Params& params, std::span<const std::uint8_t> script) {
  if (IsPayToPubKeyHashScript(script)) {
    // The hash is 20 bytes by construction, so this cannot fail.
    if (auto a = PubKeyHashAddress(params, script.subspan(3, kHash160Size))) return *a;
  }
  if (IsPayToScriptHashScript(script)) {
    if (auto a = ScriptHashAddress(params, script.subspan(2, kHash160Size))) return *a;
  }
  return std::nullopt;
}

Result<ScriptAddress> AddressFromScript(const chaincfg::Params& params, std::span<const std::uint8_t> redeemScript) {
  ScriptAddress out;
  // The script's bytes are hashed as they stand, without checking that they form a valid script.
  out.ScriptHash = Hash160(redeemScript);
  auto address = ScriptHashAddress(params, out.ScriptHash);
  if (!address) return Fail(address.error());
  out.Address = std::move(*address);
  out.PkScript = PayToScriptHashScript(out.ScriptHash);
  return out;
}

Result<std::vector<std::uint8_t>> MultiSigRedeemScript(std::int64_t required,
                                                       std::span<const std::vector<std::uint8_t>> pubKeys) {
  // Together these checks keep both counts within 1 to 16, as smallIntOpcode requires, and ensure
  // that no more signatures are required than there are keys.
  if (required < 1 || required > static_cast<std::int64_t>(kMaxMultiSigKeys)) {
    return Fail("required signatures must be between 1 and 16");
  }
  if (static_cast<std::int64_t>(pubKeys.size()) < required) {
    return Fail(fmt::format("pubkey count {} is less than required signatures {}", pubKeys.size(), required));
  }
  if (pubKeys.size() > kMaxMultiSigKeys) return Fail("pubkey count must be <= 16");
  for (std::size_t i = 0; i < pubKeys.size(); ++i) {
    if (auto st = validatePubKey(pubKeys[i]); !st) return Fail(Error::Wrap(fmt::format("pubkey {}", i + 1), st.error()));
  }

  std::vector<std::uint8_t> script;
  // Two of three compressed keys give 52, three pushes of 34 bytes each, 53 and ae: 105 bytes. Key
  // order changes the script's hash and so its address.
  script.push_back(smallIntOpcode(static_cast<std::size_t>(required)));
  for (const auto& key : pubKeys) appendPush(script, key);
  script.push_back(smallIntOpcode(pubKeys.size()));
  script.push_back(OP_CHECKMULTISIG);
  return script;
}

}  // namespace vlt::address
