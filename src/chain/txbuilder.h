// The builder and signer front: an unsigned draft transaction from a scan's
// UTXOs, and its inputs signed with the wallet's keys. The whole payment
// (scan, build, sign, submit) is in payment.h; submission is the node
// client's SubmitRawTransaction.
//
// Shape of a built transaction: version 1, lock time 0; one input per
// selected UTXO in selection order (outpoint hash = the UTXO's hash text
// decoded in the order written, sequence 0xffffffff, empty signature
// script until signed); one output per payment in the order given; and a
// change output last, only when the change is above zero (there is no
// minimum: any positive change gets an output, zero change none).
//
// Only pay-to-pubkey-hash wallet outputs are spent; recipients may be
// pay-to-pubkey-hash or pay-to-script-hash addresses. There is no fee
// estimation: the fee is always the caller's figure.
//
// Pure functions except signing, which writes into the draft it is given.
// Nothing reserves coins: two drafts from one scan may spend the same UTXOs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "chain/records.h"
#include "chaincfg/params.h"
#include "wallet/wallet_file.h"
#include "wire/msgtx.h"

namespace vlt::chain {

// The largest serialised transaction the wallet builds, in bytes: what a
// node relays, and a bound on the time signing takes.
inline constexpr std::size_t kMaxTxSize = 1'000'000;

struct PaymentOutput {
  std::string Address;
  std::int64_t Amount = 0;  // atoms, must be positive
};

struct DraftTx {
  wire::MsgTx Tx;               // unsigned after building, signed in place
  std::vector<UTXO> Selected;   // one per input, in input order
  std::int64_t InputTotal = 0;
  std::int64_t OutputTotal = 0;  // InputTotal - Fee
  std::int64_t Fee = 0;
  std::int64_t Change = 0;       // 0 when there is no change output
  std::string ChangeAddr;        // also set when Change is 0
  std::string Destination;       // the first payment's address
};

struct Selection {
  std::vector<UTXO> Selected;
  std::int64_t Total = 0;
};

// Walks `utxos` in the order given (a scan's order: oldest first) and takes
// every eligible one (not pending; not a coinbase or mature) until the
// total reaches `need`. Fails with "insufficient funds: need %d atoms,
// have %d atoms" (the need, the total of every eligible UTXO), or with
// "input total overflows at output %s" when the values do not fit 64 bits.
[[nodiscard]] Result<Selection> selectUTXOs(std::span<const UTXO> utxos, std::int64_t need);

// Checks in order: "at least one payment output is required"; each amount
// positive ("amount must be positive") and their sum within 64 bits
// ("amount overflow"); "fee must not be negative"; the change address (the
// given one, else the first key's; "wallet has no change address"; decode
// failure "change address: %w"); need = fee + amounts ("amount overflow");
// selection; input hashes ("hash length is %d, want %d" and the like);
// each payment address ("destination address %q: %w"); and last the size
// the transaction will have once signed, at most kMaxTxSize ("transaction
// would be up to %d bytes once signed (%d inputs), above the limit ...;
// send a smaller amount ..."), so that an oversized draft is refused before
// anything is signed. Payment addresses are used exactly as passed.
[[nodiscard]] Result<DraftTx> BuildDraftTxMany(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                               std::span<const PaymentOutput> outputs, std::int64_t fee,
                                               std::string_view changeAddress, const Balance& balance);

// BuildDraftTxMany with one payment.
[[nodiscard]] Result<DraftTx> BuildDraftTx(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                           std::string_view destination, std::int64_t amount,
                                           std::int64_t fee, std::string_view changeAddress,
                                           const Balance& balance);

// Signs every input with the key of its selected UTXO's address (a later
// key with the same address wins). The wallet key is derived from the
// passphrase once for the whole payment. Fails with "selected utxo count
// does not match input count", "no wallet key for %s", or the key
// reading, address decoding and signing errors unchanged (for a wrong
// passphrase "invalid passphrase or corrupted wallet secret"). On failure
// the inputs signed so far keep their scripts; the caller drops the draft.
[[nodiscard]] Status SignDraftTxWithPassphrase(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                               std::string_view passphrase, DraftTx& draft);

}  // namespace vlt::chain
