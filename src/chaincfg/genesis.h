// The genesis block of each network.
//
// All three networks share the genesis time and the coinbase; only the
// difficulty bits differ, so testnet and simnet (same bits) share one
// genesis block and hash. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/timeutil.h"
#include "wire/msgblock.h"

namespace vlt::chaincfg {

// 2026-06-01 00:00:00 UTC.
inline constexpr Timestamp kGenesisTime{1780272000, 0};

// The text of the genesis coinbase: its signature script after the 4-byte
// height, and the whole of its one output's script.
inline constexpr std::string_view kGenesisMessage =
    "Veltrium VLT genesis: pure PoW, no premine, BLAKE-256 r14, 2026-06-01";

// Version 1, zero previous hash, the merkle root of its one transaction,
// `timestamp` in whole Unix seconds, `bits`, nonce 0, height 0; the one
// transaction is the height-0 coinbase with the genesis message and one
// output of value 0 whose script is the message bytes.
wire::MsgBlock genesisBlock(std::uint32_t bits, Timestamp timestamp);

}  // namespace vlt::chaincfg
