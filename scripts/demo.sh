#!/usr/bin/env bash
# A local demo of the wallet service:  bash scripts/demo.sh <build-dir>
#
# Creates a simnet wallet in a folder of its own, starts the simnet node
# (vltsimd) with 110 blocks pre-mined to the wallet (the oldest coinbase
# outputs spendable, the other hundred still maturing) and a new block every
# 30 seconds, starts `vltwallet serve` against it, and prints the address to
# open in a browser. When a display is available (DISPLAY or
# WAYLAND_DISPLAY set) it also opens the desktop client, vltwallet-qt, with
# settings of its own in the demo folder: it starts its own `vltwallet serve`
# over the same demo wallet on another free port. Ctrl-C stops every program;
# the demo folder is kept so the wallet can be looked at afterwards.
#
# Environment: VLT_DEMO_PORT (default 19709) for the wallet service; when it
# is taken a free port is used instead. VLT_DEMO_DESKTOP=0 skips the desktop
# client.
set -euo pipefail

build=$(cd "${1:?usage: demo.sh <build-dir>}" && pwd)
wallet="$build/bin/vltwallet"
node="$build/bin/vltsimd"
desktop="$build/bin/vltwallet-qt"
for bin in "$wallet" "$node"; do
  if [[ ! -x $bin ]]; then
    echo "demo: $bin not found (build the project first: make release)" >&2
    exit 1
  fi
done

demo=$(mktemp -d "${TMPDIR:-/tmp}/vltwallet-demo.XXXXXX")
node_pid=""
serve_pid=""
desktop_pid=""
stop() {
  trap - INT TERM EXIT
  # The desktop client stops its own backend when it is asked to quit.
  for pid in "$desktop_pid" "$serve_pid" "$node_pid"; do
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  done
  for pid in "$desktop_pid" "$serve_pid" "$node_pid"; do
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

free_port() {
  local candidate
  for _ in $(seq 1 100); do
    candidate=$((20000 + RANDOM % 40000))
    if [[ $candidate != "$port" ]] && port_free "$candidate"; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

# The desktop client reads its settings from $XDG_CONFIG_HOME/Veltrium/
# vltwallet-qt.conf; the demo gives it a folder of its own so the user's
# settings stay untouched.
desktop_note="The desktop client was not started (no display)."
if [[ ${VLT_DEMO_DESKTOP:-1} != 0 && ( -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ) ]]; then
  if [[ -x $desktop ]] && desktop_port=$(free_port); then
    mkdir -p "$demo/config/Veltrium"
    cat >"$demo/config/Veltrium/vltwallet-qt.conf" <<EOF
[backend]
program=$wallet
arguments=serve, --network, simnet, --walletdir, $demo/wallets, --rpc, $node_url, --listen, 127.0.0.1:$desktop_port
url=http://127.0.0.1:$desktop_port
EOF
    XDG_CONFIG_HOME=$demo/config HOME=$demo "$desktop" >"$demo/vltwallet-qt.log" 2>&1 &
    desktop_pid=$!
    desktop_note="The desktop client vltwallet-qt is open (its own service: http://127.0.0.1:$desktop_port/)."
  else
    desktop_note="The desktop client was not started ($desktop not built or no free port)."
  fi
fi

cat <<EOF
demo: wallet folder  $demo/wallets
demo: node           $node_url (a new block every 30 s)
demo: wallet address $address

    Open http://127.0.0.1:$port/ in a browser.
    $desktop_note

Press Ctrl-C to stop.
EOF
wait "$serve_pid" "$node_pid"
