#!/usr/bin/env bash
# A local demo of the wallet service:  bash scripts/demo.sh <build-dir>
#
# Creates a simnet wallet in a folder of its own, starts the simnet node
# (vltsimd) with 110 blocks pre-mined to the wallet (the oldest coinbase
# outputs spendable, the other hundred still maturing) and a new block every
# 30 seconds, starts `vltwallet serve` against it, and prints the address to
# open in a browser. Ctrl-C stops both programs; the demo folder is kept so
# the wallet can be looked at afterwards.
#
# Environment: VLT_DEMO_PORT (default 19709) for the wallet service; when it
# is taken a free port is used instead.
set -euo pipefail

build=$(cd "${1:?usage: demo.sh <build-dir>}" && pwd)
wallet="$build/bin/vltwallet"
node="$build/bin/vltsimd"
for bin in "$wallet" "$node"; do
  if [[ ! -x $bin ]]; then
    echo "demo: $bin not found (build the project first: make release)" >&2
    exit 1
  fi
done

demo=$(mktemp -d "${TMPDIR:-/tmp}/vltwallet-demo.XXXXXX")
node_pid=""
serve_pid=""
stop() {
  trap - INT TERM EXIT
  for pid in "$serve_pid" "$node_pid"; do
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  done
  for pid in "$serve_pid" "$node_pid"; do
    [[ -n $pid ]] && wait "$pid" 2>/dev/null || true
  done
  echo
  echo "demo: stopped; the demo wallet stays in $demo"
}
trap stop EXIT
trap 'exit 0' INT TERM

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

address=$(HOME=$demo "$wallet" create -walletdir "$demo/wallets" | awk '/^address: / {print $2}')
if [[ -z $address ]]; then
  echo "demo: could not create the demo wallet" >&2
  exit 1
fi

"$node" -listen 127.0.0.1:0 -mine-to "$address" -premine 110 -automine 30 >"$demo/vltsimd.log" 2>&1 &
node_pid=$!
node_url=""
for _ in $(seq 1 200); do
  node_url=$(grep -m1 -o 'http://[0-9.:]*' "$demo/vltsimd.log" || true)
  [[ -n $node_url ]] && break
  if ! kill -0 "$node_pid" 2>/dev/null; then
    echo "demo: vltsimd exited:" >&2
    cat "$demo/vltsimd.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ -z $node_url ]]; then
  echo "demo: vltsimd did not start" >&2
  exit 1
fi

port=${VLT_DEMO_PORT:-19709}
if ! port_free "$port"; then
  for _ in $(seq 1 100); do
    port=$((20000 + RANDOM % 40000))
    port_free "$port" && break
  done
fi
HOME=$demo "$wallet" serve -walletdir "$demo/wallets" -rpc "$node_url" \
  -listen "127.0.0.1:$port" >"$demo/serve.log" 2>&1 &
serve_pid=$!
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  if ! kill -0 "$serve_pid" 2>/dev/null; then
    echo "demo: vltwallet serve exited:" >&2
    cat "$demo/serve.log" >&2
    exit 1
  fi
  sleep 0.1
done

cat <<EOF
demo: wallet folder  $demo/wallets
demo: node           $node_url (a new block every 30 s)
demo: wallet address $address

    Open http://127.0.0.1:$port/ in a browser.

Press Ctrl-C to stop.
EOF
wait "$serve_pid" "$node_pid"
