#!/usr/bin/env bash
# Whether slow clients starve `vltwallet serve`.
#
#   bash bench/slow_clients_bench.sh <build-dir> [connections] [vltwallet]
#
# Starts vltsimd with a few coins and `vltwallet serve` over a wallet of one
# key (the program of <build-dir>, or the one given as third argument, to
# compare builds), then times "/healthz" and "/" with curl: first alone, then
# while <connections> clients (default 500) hold connections open, each
# having sent a request line and then one more header line every 2 s
# without ever finishing its request. Prints the median and the worst of
# five tries per route; a try gives up after 10 s.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=serve_bench.sh
source "$here/serve_bench.sh"

slow_clients_cleanup() {
  if [[ -n ${slow_pid:-} ]]; then
    kill "$slow_pid" 2>/dev/null || true
    wait "$slow_pid" 2>/dev/null || true
  fi
  serve_bench_cleanup
}

# Opens <count> connections to 127.0.0.1:<port>, each with an unfinished
# request, and sends one more header line on each every 2 s until killed.
# Writes the number it opened to <file>.
slow_clients_hold() {
  local port=$1 count=$2 file=$3 fd i try line=0
  local fds=()
  # A connection the service has closed must not end this loop.
  trap '' PIPE
  for ((i = 0; i < count; i++)); do
    # A server with a short listen queue makes connects wait and fail now
    # and then; try again rather than hold fewer connections.
    for try in 1 2 3 4 5 6 7 8 9 10; do
      exec {fd}<>"/dev/tcp/127.0.0.1/$port" 2>/dev/null && break
      fd=""
      sleep 0.1
    done
    [[ -n $fd ]] || break
    printf 'GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n' >&"$fd"
    fds+=("$fd")
  done
  echo "${#fds[@]}" >"$file"
  while :; do
    sleep 2
    for fd in "${fds[@]}"; do
      printf 'X-Slow-%d: still typing\r\n' "$line" >&"$fd" 2>/dev/null || true
    done
    line=$((line + 1))
  done
}

# "median worst" seconds of five GETs of <url>, "timeout" for a try that
# got no answer within 10 s.
slow_clients_time() {
  local url=$1 times=() t i
  for i in 1 2 3 4 5; do
    if t=$(curl -s -o /dev/null -m 10 -w '%{time_total}' "$url"); then
      times+=("$t")
    else
      times+=(timeout)
    fi
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '
    { v[NR] = $1 }
    END {
      med = v[3]; worst = v[5]
      if (med != "timeout") med = sprintf("%.3f s", med)
      if (worst != "timeout") worst = sprintf("%.3f s", worst)
      print med "|" worst
    }'
}

slow_clients_main() {
  set -euo pipefail
  local build=${1:?usage: slow_clients_bench.sh <build-dir> [connections] [vltwallet]}
  local count=${2:-500}
  local wallet=${3:-$build/bin/vltwallet}
  if [[ ! -x $wallet ]]; then
    echo "slow_clients_bench: $wallet not found (build the vltwallet target first)" >&2
    return 1
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/slow-clients-bench.XXXXXX")
  serve_pid=""
  slow_pid=""
  trap slow_clients_cleanup EXIT
  # The clients' sockets and the service's side of them.
  ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

  local address
  address=$(HOME=$work "$wallet" create -walletdir "$work/w" | awk '/^address: / {print $2}')
  simd_start_node "$build" -mine-to "$address" -premine 110

  local port
  port=$(serve_bench_free_port)
  HOME=$work "$wallet" serve -walletdir "$work/w" -rpc "$SIMD_URL" \
    -listen "127.0.0.1:$port" >"$work/serve.log" 2>&1 &
  serve_pid=$!
  for _ in $(seq 1 100); do
    curl -fsS "http://127.0.0.1:$port/healthz" >/dev/null 2>&1 && break
    sleep 0.1
  done

  local route result
  for route in /healthz /; do
    result=$(slow_clients_time "http://127.0.0.1:$port$route")
    printf 'slow_clients_bench: %-8s alone:          median %9s  worst %9s\n' \
      "$route" "${result%|*}" "${result#*|}"
  done

  slow_clients_hold "$port" "$count" "$work/opened" &
  slow_pid=$!
  for _ in $(seq 1 300); do
    [[ -s $work/opened ]] && break
    sleep 0.1
  done
  # Let the first header lines arrive, so every connection is mid-request.
  sleep 3
  local opened
  opened=$(cat "$work/opened" 2>/dev/null || echo 0)
  for route in /healthz /; do
    result=$(slow_clients_time "http://127.0.0.1:$port$route")
    printf 'slow_clients_bench: %-8s %4s slow clients: median %9s  worst %9s\n' \
      "$route" "$opened" "${result%|*}" "${result#*|}"
  done
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  slow_clients_main "$@"
fi
