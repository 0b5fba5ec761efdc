#!/usr/bin/env bash
# How many "/getblock/" replies per second vltsimd serves from a long chain.
#
#   bash bench/simd_bench.sh <build-dir> [blocks]
#
# Builds a chain of <blocks> blocks (default 20000) with three signed
# transactions in most blocks (vltsimd's hidden -bench-chain generator),
# then walks its heights with wrk (bench/simd_walk.lua): once over a single
# keep-alive connection, the way the wallet's full scan asks, and once over
# four concurrent connections. Prints the replies per second of each.
#
# Other benchmarks can start such a node and leave it running:
#
#   source bench/simd_bench.sh
#   simd_start_node <build-dir> -bench-chain 20000 -mine-to <address>
#   ... use $SIMD_URL (e.g. http://127.0.0.1:41234) ...
#   simd_stop_node
#
# simd_start_node passes its other arguments to vltsimd, waits for the
# listening line and sets SIMD_URL, SIMD_PORT and SIMD_PID.

simd_start_node() {
  local build=$1
  shift
  local bin="$build/bin/vltsimd"
  if [[ ! -x $bin ]]; then
    echo "simd_bench: $bin not found (build the vltsimd target first)" >&2
    return 1
  fi
  SIMD_LOG=$(mktemp "${TMPDIR:-/tmp}/vltsimd-bench.XXXXXX")
  "$bin" -listen 127.0.0.1:0 "$@" >"$SIMD_LOG" 2>&1 &
  SIMD_PID=$!
  local line=""
  # Building a long chain takes a while; the line comes when it is done.
  for _ in $(seq 1 1200); do
    line=$(grep -m1 -o 'listening on http://[^ ]*' "$SIMD_LOG" || true)
    [[ -n $line ]] && break
    if ! kill -0 "$SIMD_PID" 2>/dev/null; then
      echo "simd_bench: vltsimd exited:" >&2
      cat "$SIMD_LOG" >&2
      return 1
    fi
    sleep 0.5
  done
  if [[ -z $line ]]; then
    echo "simd_bench: vltsimd did not start listening" >&2
    simd_stop_node
    return 1
  fi
  SIMD_URL=${line#listening on }
  SIMD_PORT=${SIMD_URL##*:}
  export SIMD_URL SIMD_PORT SIMD_PID
}

simd_stop_node() {
  if [[ -n ${SIMD_PID:-} ]]; then
    kill "$SIMD_PID" 2>/dev/null || true
    wait "$SIMD_PID" 2>/dev/null || true
    SIMD_PID=""
  fi
  if [[ -n ${SIMD_LOG:-} ]]; then
    rm -f "$SIMD_LOG"
    SIMD_LOG=""
  fi
}

# Replies per second from wrk's report.
simd_wrk_rate() {
  local threads=$1 connections=$2 seconds=$3
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  local report
  report=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -s "$here/simd_walk.lua" "$SIMD_URL")
  if grep -q 'Non-2xx' <<<"$report"; then
    echo "simd_bench: some replies were not 200:" >&2
    echo "$report" >&2
    return 1
  fi
  awk '/^Requests\/sec:/ {printf "%d", $2}' <<<"$report"
}

simd_bench_main() {
  set -euo pipefail
  local build=${1:?usage: simd_bench.sh <build-dir> [blocks]}
  local blocks=${2:-20000}
  if ! command -v wrk >/dev/null; then
    echo "simd_bench: wrk is not installed (scripts/install-deps.sh bench)" >&2
    return 1
  fi
  trap simd_stop_node EXIT
  local started=$SECONDS
  simd_start_node "$build" -bench-chain "$blocks"
  echo "simd_bench: built a ${blocks}-block chain in $((SECONDS - started)) s"
  export SIMD_TIP=$blocks
  local single concurrent
  single=$(simd_wrk_rate 1 1 10)
  concurrent=$(simd_wrk_rate 2 4 10)
  echo "simd_bench: /getblock/ walk, 1 keep-alive connection: ${single} replies/s"
  echo "simd_bench: /getblock/ walk, 4 keep-alive connections: ${concurrent} replies/s"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  simd_bench_main "$@"
fi
