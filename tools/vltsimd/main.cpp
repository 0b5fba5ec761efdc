// vltsimd: a validating simnet node for demos and end-to-end tests. See
// README.md for the options and endpoints.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "address/script.h"
#include "base/files.h"
#include "chaincfg/params.h"
#include "vltsimd/bench_chain.h"
#include "vltsimd/node.h"
#include "vltsimd/options.h"
#include "vltsimd/server.h"

namespace {

using vlt::simd::Node;
using vlt::simd::Options;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "vltsimd: %s\n", message.c_str());
  std::exit(1);
}

// Any name other than the two tested here gives simnet.
const vlt::chaincfg::Params& paramsFor(const std::string& network) {
  if (network == "mainnet") return vlt::chaincfg::MainNetParams();
  if (network == "testnet") return vlt::chaincfg::TestNetParams();
  return vlt::chaincfg::SimNetParams();
}

std::unique_ptr<Node> loadNode(const vlt::chaincfg::Params& params, const std::string& stateFile) {
  if (stateFile.empty()) return std::make_unique<Node>(params);
  auto text = vlt::ReadFile(stateFile);
  if (!text) {
    // A missing file counts as a first start and gives a fresh node. Any other failure ends the
    // program, because main later saves to this same path and would overwrite a state it could not
    // read.
    if (text.error().Is(vlt::ErrNotExist)) return std::make_unique<Node>(params);
    die(text.error().message());
  }
  auto node = Node::Restore(params, *text);
  if (!node) die(fmt::format("state {}: {}", stateFile, node.error().message()));
  return std::move(*node);
}

// Mines one block every `period` until stopped.
class Autominer {
 public:
  // The thread uses the node by reference, so the node must outlive this object. The wait returns
  // false when the period passes without a stop, which mines a block, and true once stop_ is set,
  // which ends the loop.
  Autominer(Node& node, std::vector<std::uint8_t> script, std::chrono::duration<double> period)
      : thread_([this, &node, script = std::move(script), period] {
          std::unique_lock lock(mu_);
          while (!cv_.wait_for(lock, period, [this] { return stop_; })) {
            // Mining runs without the lock so that the destructor can set stop_ meanwhile. The
            // loop tests stop_ before it sleeps again, so a notification sent during mining is not
            // lost.
            lock.unlock();
            (void)node.Mine(1, script);
            lock.lock();
          }
        }) {}
  ~Autominer() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    // Waits for a block being mined to finish, so the thread no longer touches the node after
    // this.
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = vlt::simd::ParseOptions(args);
  if (!parsed) {
    std::fprintf(stderr, "vltsimd: %s\n%s", parsed.error().message().c_str(), vlt::simd::Usage().c_str());
    return 2;
  }
  const Options& opts = *parsed;
  if (opts.Help) {
    std::fputs(vlt::simd::Usage().c_str(), stdout);
    return 0;
  }

  const vlt::chaincfg::Params& params = paramsFor(opts.Network);
  std::vector<std::uint8_t> miner_script;
  if (!opts.MineTo.empty()) {
    auto script = vlt::address::DecodeAddressScript(params, opts.MineTo);
    if (!script) die(fmt::format("-mine-to {}: {}", opts.MineTo, script.error().message()));
    miner_script = std::move(*script);
  }

  std::unique_ptr<Node> node = loadNode(params, opts.StateFile);
  if (opts.BenchChain > 0) {
    vlt::simd::BenchChainOptions bench{opts.BenchChain, opts.BenchTxPerBlock, miner_script};
    if (auto st = vlt::simd::AppendBenchChain(*node, bench); !st) die("bench chain: " + st.error().message());
  }
  if (opts.Premine > 0) (void)node->Mine(opts.Premine, miner_script);
  if (!opts.StateFile.empty()) {
    node->SaveStateTo(opts.StateFile, [](const vlt::Error& e) {
      std::fprintf(stderr, "vltsimd: save state: %s\n", e.message().c_str());
    });
    // Writes the restored or newly built chain once, and ends the program on a failed save before
    // the server binds its port.
    if (auto st = node->SaveState(); !st) die("save state: " + st.error().message());
  }

  // Signals are taken by one thread with sigwait; block them before any
  // other thread starts so that none of those receives them.
  sigset_t stop_signals;
  // Threads inherit the signal mask of the thread that starts them, and sigwait needs its signals
  // to be blocked.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  vlt::simd::ServerOptions server_opts;
  server_opts.AddressIndex = opts.AddressIndex;
  server_opts.NetworkInfo = opts.NetworkInfo;
  server_opts.Latency = std::chrono::milliseconds(opts.LatencyMs);
  server_opts.Threads = opts.Threads;
  server_opts.MineTo = opts.MineTo;
  vlt::simd::Server server(*node, server_opts);
  auto port = server.Bind(opts.ListenHost, opts.ListenPort);
  if (!port) die(port.error().message());

  // A colon marks an IPv6 literal, which a URL needs in brackets: ::1 becomes [::1].
  const bool v6 = opts.ListenHost.find(':') != std::string::npos;
  std::printf("vltsimd listening on http://%s%s%s:%d\n", v6 ? "[" : "", opts.ListenHost.c_str(), v6 ? "]" : "",
              *port);
  // stdout is fully buffered when piped, so without the flush a script waiting for this line might
  // not see it.
  std::fflush(stdout);

  std::jthread signal_waiter([&server, &stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.Stop();
  });
  std::unique_ptr<Autominer> autominer;
  if (opts.AutomineSeconds > 0) {
    autominer = std::make_unique<Autominer>(*node, miner_script, std::chrono::duration<double>(opts.AutomineSeconds));
  }
  auto served = server.Serve();
  // Stops and joins the miner before either way out, since die exits without running the
  // destructors of locals.
  autominer.reset();
  if (!served) die(served.error().message());
  // The signal thread may still wait if the server stopped by itself.
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  // Locals are destroyed in reverse order: the signal thread is joined first, which needs its
  // sigwait to have returned, and only then do the server and the node it refers to go away.
  return 0;
}
