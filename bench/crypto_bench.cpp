// Throughput of the chain's hash and the cost of signing one input: the two
// computations every payment and every block walk repeat.
#include <benchmark/benchmark.h>

#include <vector>

#include "address/address.h"
#include "address/script.h"
#include "chaincfg/params.h"
#include "txscript/keys.h"
#include "txscript/sign.h"
#include "wire/blake256.h"

namespace {

using namespace vlt;

// Times one hash of a buffer of the requested size, so the four sizes show how the cost grows from
// 88 bytes to 64 KiB.
void BM_Blake256(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(wire::Blake256Sum(data));
  // Bytes hashed over the run: 1000 iterations at size 88 make 88000, from which the library
  // reports a rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Blake256)->Arg(88)->Arg(250)->Arg(1024)->Arg(64 * 1024);

// A typical payment: one input, payment and change outputs.
struct Payment {
  txscript::PrivateKey key{};
  std::vector<std::uint8_t> prev;
  wire::MsgTx tx;

  Payment() {
    // The braces above zero the remaining bytes, so each run signs with the same key and results
    // stay comparable.
    key[31] = 42;
    auto pub = txscript::PubKeyFromPrivKey(key);
    prev = address::AddressFromPubKey(chaincfg::MainNetParams(), *pub)->PkScript;
    wire::TxIn in;
    in.PreviousOutPoint.Hash.bytes.fill(0x33);
    tx.TxIn.push_back(in);
    tx.TxOut.push_back({100000000, prev});
    tx.TxOut.push_back({49990000, prev});
  }
};

void BM_SignP2PKHInput(benchmark::State& state) {
  // Built ahead of the loop, so deriving the key and address is not timed.
  Payment p;
  for (auto _ : state) {
    if (!txscript::SignP2PKHInput(p.tx, 0, p.prev, p.key)) state.SkipWithError("signing failed");
    benchmark::DoNotOptimize(p.tx.TxIn[0].SignatureScript.data());
  }
}
BENCHMARK(BM_SignP2PKHInput);

void BM_VerifyP2PKHInput(benchmark::State& state) {
  Payment p;
  // Verification needs a signed input; signing once here keeps its cost out of the loop.
  if (!txscript::SignP2PKHInput(p.tx, 0, p.prev, p.key)) state.SkipWithError("signing failed");
  for (auto _ : state) {
    if (!txscript::VerifyP2PKHInput(p.tx, 0, p.prev)) state.SkipWithError("verification failed");
  }
}
BENCHMARK(BM_VerifyP2PKHInput);

void BM_DecodeAddressScript(benchmark::State& state) {
  const chaincfg::Params& params = chaincfg::MainNetParams();
  address::Hash160Bytes h;
  h.fill(0x77);
  // Encoded once beforehand, so the loop measures only decoding.
  const std::string addr = *address::PubKeyHashAddress(params, h);
  for (auto _ : state) benchmark::DoNotOptimize(address::DecodeAddressScript(params, addr));
}
BENCHMARK(BM_DecodeAddressScript);

}  // namespace
