// Output scripts and multisig redeem scripts, and their conversion to and
// from address texts.
//
// Pay-to-pubkey-hash (25 bytes): 76 a9 14 <20-byte hash> 88 ac
// Pay-to-script-hash (23 bytes): a9 14 <20-byte hash> 87
// m-of-n multisig redeem script: 0x50+m, each key as a push (its length
// byte, or 0x4c and a length byte above 75 bytes, then the key) in the
// caller's order, 0x50+n, 0xae.
//
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/hash160.h"
#include "base/error.h"
#include "chaincfg/params.h"

namespace vlt::address {

inline constexpr std::uint8_t OP_DUP = 0x76;
inline constexpr std::uint8_t OP_HASH160 = 0xa9;
inline constexpr std::uint8_t OP_EQUALVERIFY = 0x88;
inline constexpr std::uint8_t OP_CHECKSIG = 0xac;
inline constexpr std::uint8_t OP_EQUAL = 0x87;
inline constexpr std::uint8_t OP_CHECKMULTISIG = 0xae;
inline constexpr std::uint8_t OP_PUSHDATA1 = 0x4c;
// OP_1 .. OP_16 are OP_1 - 1 + k.
inline constexpr std::uint8_t OP_1 = 0x51;
inline constexpr std::uint8_t OP_16 = 0x60;

inline constexpr std::size_t kP2PKHScriptSize = 25;
inline constexpr std::size_t kP2SHScriptSize = 23;

std::vector<std::uint8_t> PayToPubKeyHashScript(const Hash160Bytes& pubKeyHash);
std::vector<std::uint8_t> PayToScriptHashScript(const Hash160Bytes& scriptHash);

// Exact matches of the two forms above (length and every opcode byte).
bool IsPayToPubKeyHashScript(std::span<const std::uint8_t> script);
bool IsPayToScriptHashScript(std::span<const std::uint8_t> script);

// Appends a data push of up to 255 bytes: one length byte below 76 bytes,
// otherwise OP_PUSHDATA1 and a length byte. Longer data is a programming
// error (asserted).
void appendPush(std::vector<std::uint8_t>& script, std::span<const std::uint8_t> data);

// The output script paying `address` on this network. Base58Check errors
// pass through; a 20-byte payload under PubKeyHashAddrID gives
// pay-to-pubkey-hash (tested first, so on simnet, where both version bytes
// are equal, every address decodes to pay-to-pubkey-hash), under
// ScriptHashAddrID pay-to-script-hash; other payload lengths fail with
// "pubkey hash length is %d, want %d" / "script hash length is %d, want %d",
// other versions with "address version 0x%02x is not valid for %s".
// The text is not trimmed.
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeAddressScript(const chaincfg::Params& params,
                                                                    std::string_view address);

// The address an output script pays, when it is exactly one of the two
// forms above; nullopt for any other script.
std::optional<std::string> AddressFromPkScript(const chaincfg::Params& params,
                                               std::span<const std::uint8_t> script);

struct ScriptAddress {
  std::string Address;
  Hash160Bytes ScriptHash{};
  std::vector<std::uint8_t> PkScript;  // 23-byte pay-to-script-hash script
};

// The pay-to-script-hash address of a redeem script.
[[nodiscard]] Result<ScriptAddress> AddressFromScript(const chaincfg::Params& params,
                                                      std::span<const std::uint8_t> redeemScript);

// Checks, in order: required in 1..16 ("required signatures must be between
// 1 and 16"), at least `required` keys ("pubkey count %d is less than
// required signatures %d"), at most 16 keys ("pubkey count must be <= 16"),
// each key valid ("pubkey %d: %w", 1-based). Keys are not sorted.
[[nodiscard]] Result<std::vector<std::uint8_t>> MultiSigRedeemScript(
    std::int64_t required, std::span<const std::vector<std::uint8_t>> pubKeys);

}  // namespace vlt::address
