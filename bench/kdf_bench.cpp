// The cost of the passphrase: one Argon2id derivation with the parameters a
// new wallet gets, and reading or re-sealing every key of a 20-key
// encrypted wallet, which must stay close to one (or two) derivations
// because the wallet key is derived once per operation, not once per key.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "chaincfg/params.h"
#include "wallet/encryption.h"
#include "wallet/key_opener.h"
#include "wallet/keys.h"
#include "wallet/wallet_file.h"

namespace {

using namespace vlt;
using namespace vlt::wallet;

constexpr char kPassphrase[] = "benchmark passphrase";

// CPU time of the whole process (every thread), in milliseconds. The
// benchmark's own CPU figure counts only the calling thread, while Argon2id
// works on four.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_Argon2idWalletDefaults(benchmark::State& state) {
  const std::uint8_t salt[kSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const double cpuBefore = ProcessCpuMs();
  for (auto _ : state) {
    Result<SecretBytes> key =
        Argon2idKey(kPassphrase, salt, kDefaultKDFTime, kDefaultKDFMemoryKiB, kDefaultKDFThreads, kWalletKeyLen);
    if (!key) state.SkipWithError(key.error().message().c_str());
    benchmark::DoNotOptimize(key);
  }
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Argon2idWalletDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

Wallet TwentyKeyWallet() {
  Wallet w;
  w.Version = 1;
  w.Network = "simnet";
  for (int i = 0; i < 20; ++i) {
    if (!w.AddKey(chaincfg::SimNetParams(), "")) std::abort();
  }
  if (!w.Encrypt(kPassphrase)) std::abort();
  return w;
}

void BM_OpenTwentyKeys(benchmark::State& state) {
  const Wallet w = TwentyKeyWallet();
  for (auto _ : state) {
    KeyOpener opener(w, kPassphrase);
    for (const Key& k : w.KeyList()) {
      Result<SecretBytes> priv = opener.PrivateKeyBytes(k);
      if (!priv) state.SkipWithError(priv.error().message().c_str());
    }
  }
}
BENCHMARK(BM_OpenTwentyKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_ChangePassphraseTwentyKeys(benchmark::State& state) {
  Wallet w = TwentyKeyWallet();
  for (auto _ : state) {
    if (!w.ChangePassphrase(kPassphrase, kPassphrase)) state.SkipWithError("change failed");
  }
}
BENCHMARK(BM_ChangePassphraseTwentyKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
