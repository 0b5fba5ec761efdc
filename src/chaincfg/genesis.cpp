#include "chaincfg/genesis.h"

#include <cstdio>
#include <cstdlib>

namespace vlt::chaincfg {

wire::MsgBlock genesisBlock(std::uint32_t bits, Timestamp timestamp) {
  wire::TxOut out;
  out.Value = 0;
  out.PkScript.assign(kGenesisMessage.begin(), kGenesisMessage.end());

  wire::MsgBlock block;
  block.Header.Version = 1;
  block.Header.Timestamp = timestamp.unix_seconds;
  block.Header.Bits = bits;
  block.Header.Nonce = 0;
  block.Header.Height = 0;
  block.Transactions.push_back(wire::NewCoinbaseTx(0, kGenesisMessage, {std::move(out)}));
  // The content is fixed, so this cannot fail unless hashing itself is broken.
  if (auto st = block.RefreshMerkleRoot(); !st) {
    std::fprintf(stderr, "genesis merkle root failed: %s\n", st.error().message().c_str());
    std::abort();
  }
  return block;
}

}  // namespace vlt::chaincfg
