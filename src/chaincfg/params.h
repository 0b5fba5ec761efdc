// Network parameters: everything that differs between mainnet, testnet and
// simnet, and the chain constants that are the same on all three, in one
// record per network.
//
// The wallet itself reads only Name, the address version bytes,
// AddressPrefix, Ticker and CoinbaseMaturity; the other fields describe the
// chain for the node side so that every part agrees on one description.
//
// The three records are built once per process on first use (thread-safe
// static initialisation) and are immutable afterwards, so the references
// returned may be shared freely between threads. Copy a record to get a
// separate, modifiable value.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/timeutil.h"
#include "chaincfg/uint256.h"
#include "wire/hash.h"
#include "wire/msgblock.h"

namespace vlt::chaincfg {

struct Params {
  std::string Name;           // "mainnet", "testnet", "simnet"
  std::string Ticker;         // "VLT"
  std::string DefaultPort;
  std::string AddressPrefix;  // first character of pay-to-pubkey-hash addresses
  std::uint8_t PubKeyHashAddrID = 0;
  std::uint8_t ScriptHashAddrID = 0;
  wire::MsgBlock GenesisBlock;
  wire::Hash GenesisHash;  // block hash of GenesisBlock
  Uint256 PowLimit;
  std::uint32_t PowLimitBits = 0;
  std::uint32_t GenesisBits = 0;
  std::chrono::nanoseconds TargetTimePerBlock{};
  std::chrono::nanoseconds ASERTHalfLife{};
  std::int64_t BaseSubsidy = 0;  // atoms
  std::int64_t MulSubsidy = 0;
  std::int64_t DivSubsidy = 0;
  std::int64_t ReductionInterval = 0;  // blocks
  std::uint32_t CoinbaseMaturity = 0;  // blocks
  std::int64_t MinerRewardPercent = 0;
  std::int64_t ProjectRewardPercent = 0;
  std::int64_t ProjectMultisigM = 0;
  std::int64_t ProjectMultisigN = 0;
  // Placeholder text on every network, not a valid script.
  std::vector<std::uint8_t> ProjectPayoutScript;

  bool operator==(const Params&) const = default;
};

const Params& MainNetParams();
const Params& TestNetParams();
const Params& SimNetParams();

// The shared constructor behind the three: sets every common field,
// PowLimit = 2^powLimitShift - 1, and GenesisBlock/GenesisHash built from
// genesisBits and genesisTime. The callers then apply their own overrides
// (CoinbaseMaturity, ProjectPayoutScript, and ASERTHalfLife on simnet).
Params commonParamsWithGenesisTime(std::string name, std::string addressPrefix, std::string defaultPort,
                                   std::uint8_t pubKeyHashAddrID, std::uint8_t scriptHashAddrID,
                                   std::uint32_t powLimitBits, std::uint32_t genesisBits,
                                   unsigned powLimitShift, Timestamp genesisTime);

}  // namespace vlt::chaincfg
