#!/usr/bin/env bash
# The wallet's speed against a node at a distance: the overview through the
# node's address index and the full chain walk, at node latencies of 0, 1,
# 10 and 50 ms (vltsimd -latency-ms delays every reply by that much).
#
#   bash bench/latency_bench.sh <build-dir> [latencies] [runs]
#
# latencies: a quoted list, default "0 1 10 50"; runs: how many times each
# timed figure is taken, the median printed (default 3). The machine's cores
# are shared, so single runs are noisy.
#
# For every latency it prints:
#   - overview (GET /api/overview of "vltwallet serve") of a 20-key and of a
#     200-key wallet: the time, the time with one request at a time
#     (VLTWALLET_SCAN_CONNECTIONS=1), and both in round trips (time divided
#     by the latency). Targets: 4 round trips for 20 keys, 20 for 200 keys.
#   - full walk ("vltwallet balance" against a node without the address
#     index) of 20,000 blocks (5,000 at 50 ms): blocks/s, one request at a
#     time, and the node's own rate measured with wrk over 1, 4 and 64
#     connections (64 is the most the walk opens); target 70 % of the node.
#   - on the loopback (latency 0): the wallet's CPU time (user + system) per
#     walked block; target 30 µs.
#
# SEQUENTIAL_WALK=0 skips the one-at-a-time walks (minutes at 10 and 50 ms);
# PARTS="overview" or PARTS="walk" runs only that part.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=simd_bench.sh
source "$here/simd_bench.sh"

median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)]}'; }

# A free loopback port for the wallet service.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Seconds of one GET of the overview, run against an already started service.
overview_seconds() {
  curl -s -o /dev/null -w '%{time_total}\n' "http://127.0.0.1:$1/api/overview"
}

# Starts "vltwallet serve" on wallet dir $2 against $SIMD_URL; extra
# environment in $3 (e.g. VLTWALLET_SCAN_CONNECTIONS=1). Sets SERVE_PID, SERVE_PORT.
serve_start() {
  local build=$1 dir=$2 envs=$3
  SERVE_PORT=$(free_port)
  # The service remembers the node it was first given as its active
  # profile; start every run from the node given now.
  rm -f "$dir"/w/*/upstreams.json
  # shellcheck disable=SC2086
  env $envs HOME="$dir" "$build/bin/vltwallet" serve -walletdir "$dir/w" -rpc "$SIMD_URL" \
    -listen "127.0.0.1:$SERVE_PORT" >"$dir/serve.log" 2>&1 &
  SERVE_PID=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$SERVE_PORT/healthz" && return 0
    sleep 0.1
  done
  echo "latency_bench: the wallet service did not start" >&2
  cat "$dir/serve.log" >&2
  return 1
}

serve_stop() {
  if [[ -n ${SERVE_PID:-} ]]; then
    kill "$SERVE_PID" 2>/dev/null || true
    wait "$SERVE_PID" 2>/dev/null || true
    SERVE_PID=""
  fi
}

# Median overview time in seconds over $runs runs (after one warm-up).
overview_median() {
  local build=$1 dir=$2 envs=$3 runs=$4
  serve_start "$build" "$dir" "$envs"
  overview_seconds "$SERVE_PORT" >/dev/null
  for _ in $(seq 1 "$runs"); do overview_seconds "$SERVE_PORT"; done | median
  serve_stop
}

# Makes a wallet with $2 keys under $1/w; prints its first address.
make_wallet() {
  local dir=$1 keys=$2 build=$3
  mkdir -p "$dir"
  local first
  first=$(HOME=$dir "$build/bin/vltwallet" create -walletdir "$dir/w" | awk '/^address: / {print $2}')
  for _ in $(seq 2 "$keys"); do
    HOME=$dir "$build/bin/vltwallet" newaddress -walletdir "$dir/w" >/dev/null
  done
  echo "$first"
}

# Seconds and CPU seconds ("wall user sys") of one walk, balance to file $3.
walk_once() {
  local build=$1 dir=$2 out=$3 envs=$4
  local t0 t1 cpu
  t0=$(date +%s.%N)
  # shellcheck disable=SC2086
  cpu=$( { env $envs HOME="$dir" /usr/bin/time -f '%U %S' "$build/bin/vltwallet" balance -walletdir "$dir/w" \
           -rpc "$SIMD_URL" >"$out"; } 2>&1 | tail -1)
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v c="$cpu" 'BEGIN {printf "%.3f %s\n", b - a, c}'
}

latency_bench_main() {
  set -euo pipefail
  local build=${1:?usage: latency_bench.sh <build-dir> [latencies] [runs]}
  local latencies=${2:-"0 1 10 50"}
  local runs=${3:-3}
  for tool in wrk curl python3 /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
      echo "latency_bench: $tool is not installed" >&2
      return 1
    fi
  done
  latency_bench_work=$(mktemp -d "${TMPDIR:-/tmp}/latency-bench.XXXXXX")
  trap 'serve_stop; simd_stop_node; rm -rf "$latency_bench_work"' EXIT
  local work=$latency_bench_work
  if [[ ! -x $build/bin/vltwallet || ! -x $build/bin/vltsimd ]]; then
    echo "latency_bench: $build/bin/vltwallet or $build/bin/vltsimd not found" >&2
    return 1
  fi
  local addr20 addr200
  addr20=$(make_wallet "$work/k20" 20 "$build")
  addr200=$(make_wallet "$work/k200" 200 "$build")
  cp -r "$work/k20/w" "$work/walk-w"
  mkdir -p "$work/walk" && mv "$work/walk-w" "$work/walk/w"

  for latency in $latencies; do
    local p="latency_bench [${latency} ms]:"
    local parts=${PARTS:-overview walk}
    # --- overview through the address index ---
    if [[ $parts == *overview* ]]; then
      simd_start_node "$build" -bench-chain 100 -mine-to "$addr20" -latency-ms "$latency"
      local o20 o20s o200 o200s
      o20=$(overview_median "$build" "$work/k20" "" "$runs")
      o20s=$(overview_median "$build" "$work/k20" "VLTWALLET_SCAN_CONNECTIONS=1" "$runs")
      o200=$(overview_median "$build" "$work/k200" "" "$runs")
      o200s=$(overview_median "$build" "$work/k200" "VLTWALLET_SCAN_CONNECTIONS=1" "$runs")
      simd_stop_node
      awk -v p="$p" -v l="$latency" -v a="$o20" -v b="$o20s" -v c="$o200" -v d="$o200s" '
        function rt(t) { return l > 0 ? sprintf("%6.1f RT", 1000 * t / l) : "     - RT" }
        BEGIN {
          printf "%s overview  20 keys: %8.1f ms %s   one at a time %8.1f ms %s\n", p, 1000 * a, rt(a), 1000 * b, rt(b)
          printf "%s overview 200 keys: %8.1f ms %s   one at a time %8.1f ms %s\n", p, 1000 * c, rt(c), 1000 * d, rt(d)
        }'
    fi

    # --- full walk ---
    [[ $parts == *walk* ]] || continue
    local blocks=20000
    [[ $latency -ge 50 ]] && blocks=5000
    local started=$SECONDS
    simd_start_node "$build" -no-address-index -bench-chain "$blocks" -mine-to "$addr20" -latency-ms "$latency"
    echo "$p built a ${blocks}-block chain in $((SECONDS - started)) s"
    # A first walk warms the node's caches; far away, serving costs little
    # beside the delay, and the warm-up would only cost minutes.
    [[ $latency -le 1 ]] && walk_once "$build" "$work/walk" "$work/warm.txt" "" >/dev/null
    local walls=() cpus=()
    for _ in $(seq 1 "$runs"); do
      read -r wall user sys < <(walk_once "$build" "$work/walk" "$work/concurrent.txt" "")
      walls+=("$wall")
      cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')")
    done
    local wall cpu seq="nan"
    wall=$(printf '%s\n' "${walls[@]}" | median)
    cpu=$(printf '%s\n' "${cpus[@]}" | median)
    if [[ ${SEQUENTIAL_WALK:-1} != 0 ]]; then
      read -r seq _ < <(walk_once "$build" "$work/walk" "$work/sequential.txt" "VLTWALLET_SCAN_CONNECTIONS=1")
      if ! cmp -s "$work/concurrent.txt" "$work/sequential.txt"; then
        echo "latency_bench: the two walks printed different balances" >&2
        return 1
      fi
    fi
    export SIMD_TIP=$blocks
    local w1 w4 w64 node
    w1=$(simd_wrk_rate 1 1 5)
    w4=$(simd_wrk_rate 2 4 5)
    w64=$(simd_wrk_rate 2 64 5)
    node=$(printf '%s\n' "$w1" "$w4" "$w64" | sort -g | tail -1)
    simd_stop_node
    awk -v p="$p" -v n="$((blocks + 1))" -v w="$wall" -v s="$seq" -v node="$node" -v w1="$w1" -v w4="$w4" \
        -v w64="$w64" -v cpu="$cpu" -v l="$latency" '
      BEGIN {
        r = n / w
        printf "%s walk of %d blocks: %.3f s, %.0f blocks/s (median of runs)\n", p, n, w, r
        if (s != "nan") printf "%s one request at a time: %.3f s, %.0f blocks/s; speed-up %.2fx\n", p, s, n / s, s / w
        printf "%s node rate (wrk): 1 conn %d, 4 conns %d, 64 conns %d replies/s; walk = %.0f %% of %d (target 70 %%)\n",
               p, w1, w4, w64, 100 * r / node, node
        if (l == 0) printf "%s wallet CPU (user+sys) per block: %.1f us (target 30 us)\n", p, 1e6 * cpu / n
      }'
  done
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  latency_bench_main "$@"
fi
