#!/usr/bin/env bash
# How fast the wallet's full chain walk is, against one request at a time
# and against how fast the node can serve the same blocks at all.
#
#   bash bench/scan_bench.sh <build-dir> [blocks] [latency-ms]
#
# Starts vltsimd without its address index on a generated chain of <blocks>
# blocks (default 20000; three signed transactions in most blocks, every
# coinbase paying the benchmark's wallet) and times "vltwallet balance",
# which walks every block and then the mempool:
#   - with the concurrent fetching the wallet uses by default;
#   - with one request at a time (VLTWALLET_SCAN_CONNECTIONS=1);
# checks that both print the same balance, and measures with wrk how many
# "/getblock/" replies per second the node serves over 1 and 4 keep-alive
# connections; the node's rate is the better of the two.
#
# It does this twice: on the bare loopback, where the node answers in tens
# of microseconds and both programs compete for the same cores, and with
# the node delaying every reply by <latency-ms> (default 1), as a node
# across a network does. In the second run the node's rate is also
# measured over as many connections as the wallet may open (64).
# bench/latency_bench.sh runs the walk at several latencies.
#
# Targets: the concurrent walk at least 3 times as fast as one request at a
# time, and at least 70 % of the node's rate.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=simd_bench.sh
source "$here/simd_bench.sh"

# One scenario: start the node with the given extra options, walk, measure.
scan_bench_scenario() {
  local label=$1 build=$2 blocks=$3 work=$4 address=$5
  shift 5
  local wallet="$build/bin/vltwallet"
  local started=$SECONDS
  simd_start_node "$build" -no-address-index -bench-chain "$blocks" -mine-to "$address" "$@"
  echo "scan_bench [$label]: built a ${blocks}-block chain in $((SECONDS - started)) s"

  # Prints the walk's time in seconds; the balance goes to the named file.
  walk() {
    local out=$1
    shift
    local t0 t1
    t0=$(date +%s.%N)
    env "$@" HOME="$work" "$wallet" balance -walletdir "$work/w" -rpc "$SIMD_URL" >"$out"
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}'
  }

  # A first walk warms the node and the file system; it is not counted.
  walk "$work/warm.txt" >/dev/null
  local concurrent sequential
  concurrent=$(walk "$work/concurrent.txt")
  sequential=$(walk "$work/sequential.txt" VLTWALLET_SCAN_CONNECTIONS=1)
  if ! cmp -s "$work/concurrent.txt" "$work/sequential.txt"; then
    echo "scan_bench: the two walks printed different balances" >&2
    diff "$work/concurrent.txt" "$work/sequential.txt" | head >&2
    return 1
  fi
  local utxos
  utxos=$(awk '/^utxos: / {print $2}' "$work/concurrent.txt")

  export SIMD_TIP=$blocks
  local single multi same="" node
  single=$(simd_wrk_rate 1 1 10)
  multi=$(simd_wrk_rate 2 4 10)
  node=$((single > multi ? single : multi))
  if [[ $label != loopback ]]; then
    same=$(simd_wrk_rate 2 64 10)
    node=$((same > node ? same : node))
  fi
  simd_stop_node

  awk -v label="$label" -v n="$((blocks + 1))" -v c="$concurrent" -v s="$sequential" -v node="$node" \
      -v single="$single" -v multi="$multi" -v same="$same" -v utxos="$utxos" '
    BEGIN {
      crate = n / c; srate = n / s
      p = "scan_bench [" label "]: "
      printf "%sfull walk of %d blocks (%d wallet utxos)\n", p, n, utxos
      printf "%sconcurrent fetching:    %7.3f s  %8.0f blocks/s\n", p, c, crate
      printf "%sone request at a time:  %7.3f s  %8.0f blocks/s\n", p, s, srate
      printf "%snode serving rate:      %8d replies/s (wrk: 1 connection %d, 4 connections %d%s)\n", p, node,
             single, multi, same == "" ? "" : ", 64 connections " same
      printf "%sspeed-up over one at a time: %.2fx (target 3x)\n", p, s / c
      printf "%sshare of the node rate:      %.0f %% (target 70 %%)\n", p, 100 * crate / node
    }'
}

scan_bench_main() {
  set -euo pipefail
  local build=${1:?usage: scan_bench.sh <build-dir> [blocks] [latency-ms]}
  local blocks=${2:-20000}
  local latency=${3:-1}
  if [[ ! -x $build/bin/vltwallet ]]; then
    echo "scan_bench: $build/bin/vltwallet not found (build the vltwallet target first)" >&2
    return 1
  fi
  if ! command -v wrk >/dev/null; then
    echo "scan_bench: wrk is not installed (scripts/install-deps.sh bench)" >&2
    return 1
  fi
  scan_bench_work=$(mktemp -d "${TMPDIR:-/tmp}/scan-bench.XXXXXX")
  trap 'simd_stop_node; rm -rf "$scan_bench_work"' EXIT
  local address
  address=$(HOME=$scan_bench_work "$build/bin/vltwallet" create -walletdir "$scan_bench_work/w" |
            awk '/^address: / {print $2}')

  scan_bench_scenario loopback "$build" "$blocks" "$scan_bench_work" "$address"
  scan_bench_scenario "latency ${latency} ms" "$build" "$blocks" "$scan_bench_work" "$address" \
    -latency-ms "$latency"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  scan_bench_main "$@"
fi
