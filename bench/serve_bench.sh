#!/usr/bin/env bash
# How many requests per second `vltwallet serve` answers on loopback, and
# how long they take.
#
#   bash bench/serve_bench.sh <build-dir> [seconds]
#
# Creates a wallet of 20 keys, starts vltsimd with its address index and
# mines coins to every key (so each overview scans 20 addresses with a few
# outputs each), starts `vltwallet serve` against it, and drives it with
# wrk over keep-alive connections for <seconds> seconds per line (default
# 10):
#   - "/api/overview" from 1 and from 20 concurrent clients: a node probe
#     and a wallet scan per request (concurrent overviews of one wallet
#     share the scan in flight);
#   - "/healthz" from 8 clients: the same overview, answered with five keys.
# It does so against the node on bare loopback and against the node with
# 10 ms added to every reply (-latency-ms), which stands for a node across
# a network. Prints requests per second and the 50th, 90th and 99th
# latency percentiles of each line. To compare two versions, run it on a
# release build of each, one after the other.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=simd_bench.sh
source "$here/simd_bench.sh"

# A loopback port nothing listens on right now.
serve_bench_free_port() {
  local port
  for _ in $(seq 1 100); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# "requests/s p50 p90 p99" from wrk's --latency report.
serve_bench_wrk() {
  local url=$1 seconds=$2 clients=$3
  local threads=$((clients < 2 ? 1 : 2))
  wrk -t"$threads" -c"$clients" -d"${seconds}s" --latency "$url" | awk '
    /^ +50%/ { p50 = $2 }
    /^ +90%/ { p90 = $2 }
    /^ +99%/ { p99 = $2 }
    /^Requests\/sec:/ { rate = $2 }
    /Non-2xx or 3xx responses/ { bad = $NF }
    END { printf "%s %s %s %s %s\n", rate, p50, p90, p99, (bad == "" ? 0 : bad) }'
}

serve_bench_cleanup() {
  if [[ -n ${serve_pid:-} ]]; then
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
  fi
  simd_stop_node
  rm -rf "$work"
}

serve_bench_main() {
  set -euo pipefail
  local build=${1:?usage: serve_bench.sh <build-dir> [seconds]}
  local seconds=${2:-10}
  local wallet="$build/bin/vltwallet"
  if [[ ! -x $wallet ]]; then
    echo "serve_bench: $wallet not found (build the vltwallet target first)" >&2
    return 1
  fi
  if ! command -v wrk >/dev/null; then
    echo "serve_bench: wrk is not installed (scripts/install-deps.sh bench)" >&2
    return 1
  fi

  work=$(mktemp -d "${TMPDIR:-/tmp}/serve-bench.XXXXXX")
  serve_pid=""
  trap serve_bench_cleanup EXIT

  local addresses=()
  addresses+=("$(HOME=$work "$wallet" create -walletdir "$work/w" | awk '/^address: / {print $2}')")
  for i in $(seq 2 20); do
    addresses+=("$(HOME=$work "$wallet" newaddress -walletdir "$work/w" -label "key $i" |
      awk '/^address: / {print $2}')")
  done

  local latency
  for latency in 0 10; do
    serve_bench_round "$build" "$wallet" "$seconds" "$latency" "${addresses[@]}"
  done
}

# One node and one service: the node answers every request <latency> ms
# late.
serve_bench_round() {
  local build=$1 wallet=$2 seconds=$3 latency=$4
  shift 4
  local addresses=("$@")
  simd_start_node "$build" -mine-to "${addresses[0]}" -premine 100 -latency-ms "$latency"
  local a
  for a in "${addresses[@]}"; do
    curl -fsS -X POST -H 'Content-Type: application/json' \
      -d "{\"blocks\":3,\"address\":\"$a\"}" "$SIMD_URL/admin/mine" >/dev/null
  done

  local port
  port=$(serve_bench_free_port)
  # A copy of the wallet folder per round: serve keeps the node it was
  # given in the folder's profile file, which would lead the next round to
  # the previous round's node.
  rm -rf "$work/w-$latency"
  cp -r "$work/w" "$work/w-$latency"
  HOME=$work "$wallet" serve -walletdir "$work/w-$latency" -rpc "$SIMD_URL" \
    -listen "127.0.0.1:$port" >"$work/serve.log" 2>&1 &
  serve_pid=$!
  local up=""
  for _ in $(seq 1 300); do
    curl -fsS "http://127.0.0.1:$port/healthz" >/dev/null 2>&1 && up=1 && break
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $up ]]; then
    echo "serve_bench: vltwallet serve did not answer:" >&2
    cat "$work/serve.log" >&2
    return 1
  fi
  local utxos
  utxos=$(curl -fsS "http://127.0.0.1:$port/api/overview" | grep -o '"utxo_count":[0-9]*' | cut -d: -f2)
  echo "serve_bench: node latency ${latency} ms; wallet of ${#addresses[@]} keys, ${utxos} utxos; ${seconds} s per line"

  local line route clients result
  for line in "/api/overview 1" "/api/overview 20" "/healthz 8"; do
    read -r route clients <<<"$line"
    # A short warm-up, not counted.
    wrk -t1 -c2 -d1s "http://127.0.0.1:$port$route" >/dev/null
    result=$(serve_bench_wrk "http://127.0.0.1:$port$route" "$seconds" "$clients")
    read -r rate p50 p90 p99 bad <<<"$result"
    printf 'serve_bench: latency %2s ms %-14s %2s clients %9s requests/s  latency p50 %8s  p90 %8s  p99 %8s  non-2xx %s\n' \
      "$latency" "$route" "$clients" "$rate" "$p50" "$p90" "$p99" "$bad"
  done
  kill "$serve_pid" 2>/dev/null || true
  wait "$serve_pid" 2>/dev/null || true
  serve_pid=""
  simd_stop_node
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  serve_bench_main "$@"
fi
