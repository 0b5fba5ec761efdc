// The simnet node's transaction rules: what a submitted transaction must
// satisfy before it enters the mempool (and so the next block).
//
// The rules split into a context-free part (shape, values, output scripts)
// and a part that looks up the spent outputs through a caller's view of the
// chain and mempool (existence, maturity, amounts, signatures). Messages
// are short lower-case phrases that name the failing input or output, and
// reach the submitter unchanged.
//
// Pure functions of their arguments; thread-safe as long as the lookup is.
#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"
#include "chaincfg/params.h"
#include "wire/msgtx.h"

namespace vlt::simd {

// An output as the chain or mempool holds it.
struct Coin {
  wire::TxOut Out;
  std::uint32_t Height = 0;  // block height; 0 while pending
  bool Coinbase = false;
  bool Pending = false;
};

// The maturity rule the wallet applies, so node and wallet agree on the
// boundary: pending outputs are never mature, other non-coinbase outputs
// always are, and a coinbase output at height h is mature when
// tip + 1 >= h + CoinbaseMaturity in unsigned 32-bit arithmetic (at least
// CoinbaseMaturity confirmations, its own block counting as one).
bool IsMature(const Coin& coin, std::uint32_t tipHeight, std::uint32_t coinbaseMaturity);

// Shape checks that need no chain: at least one input and one output, no
// coinbase, no outpoint spent twice, no negative output, no overflowing
// total, and every output script pay-to-pubkey-hash or pay-to-script-hash.
[[nodiscard]] Status CheckTransactionSanity(const wire::MsgTx& tx);

// Finds the coin an outpoint names, or fails with the reason it cannot be
// spent ("unknown output", "already spent", ...), which the check wraps
// with the input's position.
using CoinLookup = std::function<Result<Coin>(const wire::OutPoint&)>;

enum class SignatureChecks { kVerify, kSkip };

// Checks every input against the coins `lookup` finds, for a transaction
// that would enter the block after `tipHeight`: coinbase coins must be
// mature, spent coins must be pay-to-pubkey-hash and the signature script
// must satisfy them, and the outputs may not be worth more than the inputs.
// Returns the fee in atoms. `SignatureChecks::kSkip` is for transactions
// the node generated itself.
[[nodiscard]] Result<std::int64_t> CheckTransactionInputs(const wire::MsgTx& tx, const chaincfg::Params& params,
                                                          std::uint32_t tipHeight, const CoinLookup& lookup,
                                                          SignatureChecks checks = SignatureChecks::kVerify);

}  // namespace vlt::simd
