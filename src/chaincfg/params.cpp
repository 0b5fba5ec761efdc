/*
 * Builds each network's record in layers: the shared constructor fills the common fields and
 * derives the genesis block and its hash, withOverrides then sets the maturity and payout script,
 * and simnet also shortens its half-life. Each public accessor keeps its finished record in a
 * function-local static, so the first call does the work and later calls return the same object.
 */
#include "chaincfg/params.h"

#include <string_view>

#include "chaincfg/genesis.h"

namespace vlt::chaincfg {
namespace {

using std::chrono::seconds;

// The fields each network sets after the common constructor.
Params withOverrides(Params p, std::uint32_t coinbaseMaturity, std::string_view projectPayoutScript) {
  p.CoinbaseMaturity = coinbaseMaturity;
  p.ProjectPayoutScript.assign(projectPayoutScript.begin(), projectPayoutScript.end());
  return p;
}

// Mainnet is the one network whose genesis bits (0x1b01ffff) differ from its limit bits
// (0x1d00ffff).
Params buildMainNet() {
  return withOverrides(commonParamsWithGenesisTime("mainnet", "P", "9508", 0x37, 0x38, 0x1d00ffff, 0x1b01ffff,
                                                   224, kGenesisTime),
                       100, "VLT_MAINNET_3_OF_5_PROJECT_MULTISIG_SCRIPT_REPLACE_BEFORE_LAUNCH");
}

Params buildTestNet() {
  return withOverrides(commonParamsWithGenesisTime("testnet", "T", "19508", 0x41, 0x42, 0x207fffff, 0x207fffff,
                                                   255, kGenesisTime),
                       100, "VLT_TESTNET_3_OF_5_PROJECT_MULTISIG_SCRIPT");
}

// Both address version bytes are 0x3f here, so on simnet that byte alone cannot tell a key-hash
// address from a script-hash one.
Params buildSimNet() {
  Params p = withOverrides(commonParamsWithGenesisTime("simnet", "S", "29508", 0x3f, 0x3f, 0x207fffff, 0x207fffff,
                                                       255, kGenesisTime),
                           2, "VLT_SIMNET_3_OF_5_PROJECT_MULTISIG_SCRIPT");
  // Must follow the common constructor, which sets 7200 s; 600 s is the time of four 150 s blocks.
  p.ASERTHalfLife = seconds(600);
  return p;
}

}  // namespace

Params commonParamsWithGenesisTime(std::string name, std::string addressPrefix, std::string defaultPort,
                                   std::uint8_t pubKeyHashAddrID, std::uint8_t scriptHashAddrID,
                                   std::uint32_t powLimitBits, std::uint32_t genesisBits,
                                   unsigned powLimitShift, Timestamp genesisTime) {
  Params p;
  p.PowLimit = Uint256::PowerOfTwoMinusOne(powLimitShift);
  p.GenesisBlock = genesisBlock(genesisBits, genesisTime);

  p.Name = std::move(name);
  p.Ticker = "VLT";
  p.DefaultPort = std::move(defaultPort);
  p.AddressPrefix = std::move(addressPrefix);
  p.PubKeyHashAddrID = pubKeyHashAddrID;
  p.ScriptHashAddrID = scriptHashAddrID;
  p.PowLimitBits = powLimitBits;
  p.GenesisBits = genesisBits;
  p.TargetTimePerBlock = seconds(150);
  p.ASERTHalfLife = seconds(7200);
  // With the 100/101 ratio and integer division, the first reduction gives 1692065961 * 100 / 101
  // = 1675312832 atoms.
  p.BaseSubsidy = 1692065961;
  p.MulSubsidy = 100;
  p.DivSubsidy = 101;
  p.ReductionInterval = 12288;
  p.CoinbaseMaturity = 100;
  p.MinerRewardPercent = 95;
  p.ProjectRewardPercent = 5;
  p.ProjectMultisigM = 3;
  p.ProjectMultisigN = 5;

  // Hashes the header stored above, so a later change to GenesisBlock would leave GenesisHash
  // stale.
  p.GenesisHash = p.GenesisBlock.Header.MustBlockHash();
  return p;
}

const Params& MainNetParams() {
  static const Params params = buildMainNet();
  return params;
}

const Params& TestNetParams() {
  static const Params params = buildTestNet();
  return params;
}

const Params& SimNetParams() {
  static const Params params = buildSimNet();
  return params;
}

}  // namespace vlt::chaincfg
