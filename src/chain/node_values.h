// Amounts the node reports, checked before the wallet computes with them.
//
// The node is trusted for how much each coin holds: a signature does not
// commit to the amounts it spends, so the wallet has no way to check them
// (see the README on choosing a node). It is not trusted to keep its
// numbers in the coin's range. Every value a reply carries must lie between
// 0 and the coin's maximum supply (chaincfg/supply.h), and every sum the
// wallet takes of such values is checked for overflow. Both failures name
// the output, so a user can tell which reply was wrong.
//
// Plain values; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "chain/records.h"
#include "chain/replies.h"
#include "chaincfg/params.h"

namespace vlt::chain {

class NodeValues {
 public:
  // Computes the network's maximum supply once.
  explicit NodeValues(const chaincfg::Params& params);

  std::int64_t MaxSupply() const { return maxSupply_; }

  // Fails with "node value %d for output %s is negative" or "node value %d
  // for output %s is above the maximum supply of %s VLT".
  [[nodiscard]] Status Check(std::int64_t value, std::string_view output) const;
  // Check of a UTXO's value, named by OutputName.
  [[nodiscard]] Status Check(const UTXO& utxo) const;
  // Check of every output of `tx`, each named "<hash>:<n>".
  [[nodiscard]] Status CheckOutputs(const rpcTx& tx) const;

 private:
  bool InRange(std::int64_t value) const { return value >= 0 && value <= maxSupply_; }

  std::int64_t maxSupply_;
};

// "<hash>:<vout> (address <address>)": an unspent output as errors name it.
std::string OutputName(const UTXO& utxo);

// Adds `value` to `sum`. When the result does not fit 64 bits, fails with
// "%s overflows at output %s" (`total` says which sum, e.g. "balance
// total"; `output` names the output being added) and leaves `sum` as it
// was.
[[nodiscard]] Status AddToTotal(std::int64_t& sum, std::int64_t value, std::string_view total,
                                std::string_view output);
// The same for a UTXO's value, named by OutputName only when the sum fails
// (balances and selections add thousands of them).
[[nodiscard]] Status AddToTotal(std::int64_t& sum, const UTXO& utxo, std::string_view total);

}  // namespace vlt::chain
