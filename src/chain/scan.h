// The wallet scan: what the wallet owns right now, asked of the node.
//
// ScanWallet returns the wallet's unspent outputs, the balance split into
// spendable, immature and pending parts, and a history of the transactions
// that touched the wallet (records.h). It asks for the chain's tip and
// tries the node's per-address UTXO index (one request per wallet address,
// several in flight, beside the tip's), and otherwise walks every block
// from 0 to the tip and then the mempool, replaying each transaction
// (replay_internal.h, shared with the lookup).
// Only pay-to-pubkey-hash outputs to the wallet's own keys count as the
// wallet's.
//
// Nothing is cached between scans. The functions are thread-safe; the
// records are plain values.
#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"
#include "chain/records.h"
#include "chaincfg/params.h"
#include "wallet/wallet_file.h"

namespace vlt::chain {

class NodeClient;

// Progress of a block walk, reported on the calling thread after each
// block and once more with Done set when the walk ends either way.
struct WalkProgress {
  std::uint32_t Height = 0;  // the block just applied
  std::uint32_t Tip = 0;
  bool Done = false;
};

// The most requests the scan keeps in flight: up to kMaxWalkConnections
// for the block walk and kMaxIndexConnections for the address index. The
// environment variable VLTWALLET_SCAN_CONNECTIONS (a number from 1 to 64,
// where 1 means one request at a time) lowers both; it exists to measure
// the scan, not for users.
inline constexpr unsigned kMaxWalkConnections = 64;
inline constexpr unsigned kMaxIndexConnections = 32;
unsigned defaultWalkConnections();
unsigned defaultIndexConnections();

struct WalkOptions {
  // The most block requests in flight during the walk; 0 takes
  // defaultWalkConnections(). The walk opens connections as it finds that
  // more of them still raise its speed, up to this many. 1 walks one
  // request at a time.
  unsigned Connections = 0;
  std::function<void(const WalkProgress&)> Progress;
  // The most address-index requests in flight; 0 takes
  // defaultIndexConnections(), 1 asks for the tip and then one address at
  // a time.
  unsigned IndexConnections = 0;
};

// The scan itself. Node errors and watched-script errors are returned
// unchanged, the tip's first; the address-index scan's failure is never
// reported (the full walk replaces it), the full walk's is.
[[nodiscard]] Result<ScanResult> ScanWallet(const chaincfg::Params& params, const wallet::Wallet& wallet,
                                            const NodeClient& node, const WalkOptions& options = {});

}  // namespace vlt::chain
