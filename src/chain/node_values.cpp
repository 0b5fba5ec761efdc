/*
 * Tests amounts against a range from 0 to a network limit fixed at construction, and adds them
 * with overflow detection. For UTXOs and transaction outputs the bare numbers are tried first; the
 * text naming the output is built only after a failure and passed to the overload that words the
 * error.
 */
#include "chain/node_values.h"

#include <fmt/format.h>

#include <optional>

#include "chaincfg/supply.h"
#include "wallet/amount.h"

namespace vlt::chain {

NodeValues::NodeValues(const chaincfg::Params& params) : maxSupply_(chaincfg::MaxSupply(params)) {}

Status NodeValues::Check(std::int64_t value, std::string_view output) const {
  if (value < 0) return Fail(fmt::format("node value {} for output {} is negative", value, output));
  // Both ends are allowed: with a limit of 1000, values 0 and 1000 pass while -1 and 1001 fail.
  if (value > maxSupply_) {
    return Fail(fmt::format("node value {} for output {} is above the maximum supply of {} VLT", value, output,
                            wallet::FormatVLT(maxSupply_)));
  }
  return Ok();
}

Status NodeValues::Check(const UTXO& utxo) const {
  if (InRange(utxo.Value)) return Ok();
  return Check(utxo.Value, OutputName(utxo));
}

Status NodeValues::CheckOutputs(const rpcTx& tx) const {
  // The name is formatted only for a value out of range: a full walk
  // checks every output of the chain.
  for (const rpcOut& out : tx.Vout) {
    if (!InRange(out.Value)) return Check(out.Value, OutpointKey(tx.Hash, out.N));
  }
  return Ok();
}

std::string OutputName(const UTXO& utxo) {
  return fmt::format("{} (address {})", OutpointKey(utxo.TxHash, utxo.Vout), utxo.Address);
}

Status AddToTotal(std::int64_t& sum, std::int64_t value, std::string_view total, std::string_view output) {
  std::optional<std::int64_t> next = wallet::AddAtoms(sum, value);
  if (!next) return Fail(fmt::format("{} overflows at output {}", total, output));
  sum = *next;
  return Ok();
}

Status AddToTotal(std::int64_t& sum, const UTXO& utxo, std::string_view total) {
  std::optional<std::int64_t> next = wallet::AddAtoms(sum, utxo.Value);
  // Repeats the addition that just failed, with sum still unchanged, so it fails again and returns
  // the finished message.
  if (!next) return AddToTotal(sum, utxo.Value, total, OutputName(utxo));
  sum = *next;
  return Ok();
}

}  // namespace vlt::chain
