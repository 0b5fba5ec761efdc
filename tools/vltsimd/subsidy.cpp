#include "vltsimd/subsidy.h"

namespace vlt::simd {
namespace {

// The coinbase text after the height; it keeps the node's blocks apart from
// the genesis block's in a hex dump.
constexpr std::string_view kCoinbaseMessage = "vltsimd";

}  // namespace

wire::MsgTx BlockCoinbase(const chaincfg::Params& params, std::uint32_t height,
                          std::span<const std::uint8_t> minerScript) {
  const std::int64_t subsidy = BlockSubsidy(params, height);
  std::vector<wire::TxOut> outputs;
  outputs.push_back(wire::TxOut{subsidy * params.MinerRewardPercent / 100,
                                std::vector<std::uint8_t>(minerScript.begin(), minerScript.end())});
  outputs.push_back(wire::TxOut{subsidy * params.ProjectRewardPercent / 100, params.ProjectPayoutScript});
  return wire::NewCoinbaseTx(height, kCoinbaseMessage, std::move(outputs));
}

}  // namespace vlt::simd
