#!/usr/bin/env bash
# Screenshots of the desktop client in a real X window:
#   bash scripts/desktop-screenshots.sh <build-dir> [out-dir]
#
# Builds nothing. Takes vltwallet-qt, vltwallet and vltsimd from
# <build-dir>/bin (VLT_CONSOLE_BIN_DIR may name another folder for the two
# console programs, for example a sanitizer build's bin). Makes a funded
# simnet wallet of five keys with some history (a payment out, one to the
# wallet itself, one in from another wallet, one still pending), starts Xvfb
# on a free display, and for each language (en, zh_CN) opens the client at
# its start size 1024x648, waits for the first wallet sync, visits the seven
# pages with Ctrl+1..Ctrl+7 and captures each, then shrinks the window to its
# minimum 880x620 and does the same again. On Transactions the first row is
# selected (its detail shown), on Multisig the wallet's own keys are
# previewed, Receive shows the first address's QR code.
#
# Writes 28 PNGs named <language>-<width>x<height>-<n>-<page>.png to
# [out-dir] (default: build/screenshots in the repository). Every program it
# starts is stopped when it ends. Needs Xvfb, xdotool and ImageMagick:
#   bash scripts/install-deps.sh screenshots
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: desktop-screenshots.sh <build-dir> [out-dir]}" && pwd)
out=${2:-$repo/build/screenshots}
console_bin=${VLT_CONSOLE_BIN_DIR:-$build/bin}
desktop="$build/bin/vltwallet-qt"
wallet="$console_bin/vltwallet"
node="$console_bin/vltsimd"

for bin in "$desktop" "$wallet" "$node"; do
  if [[ ! -x $bin ]]; then
    echo "screenshots: $bin not found (build vltwallet-qt, vltwallet and vltsimd first)" >&2
    exit 1
  fi
done
for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots: $tool is missing (bash scripts/install-deps.sh screenshots)" >&2
    exit 1
  fi
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Sanitizer builds of the console programs would report leaks at every exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

work=$(mktemp -d "${TMPDIR:-/tmp}/vltwallet-shots.XXXXXX")
node_pid=""
xvfb_pid=""
desktop_pid=""

stop_desktop() {
  [[ -n $desktop_pid ]] || return 0
  # A signal ends the client without its own shutdown, so its backend (a
  # child process) is stopped here by id as well.
  local children
  children=$(ps -o pid= --ppid "$desktop_pid" 2>/dev/null || true)
  kill "$desktop_pid" 2>/dev/null || true
  wait "$desktop_pid" 2>/dev/null || true
  for pid in $children; do kill "$pid" 2>/dev/null || true; done
  for pid in $children; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  desktop_pid=""
}

cleanup() {
  trap - EXIT INT TERM
  stop_desktop
  for pid in "$node_pid" "$xvfb_pid"; do
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  done
  for pid in "$node_pid" "$xvfb_pid"; do
    [[ -n $pid ]] && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

log() { echo "screenshots: $*" >&2; }

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local candidate
  for _ in $(seq 1 100); do
    candidate=$((20000 + RANDOM % 40000))
    if port_free "$candidate"; then echo "$candidate"; return 0; fi
  done
  return 1
}

# --- A funded simnet wallet with some history --------------------------------

export HOME=$work
vw() { "$wallet" "$@"; }
field() { awk -v key="$1:" '$1 == key {print $2; exit}'; }

address=$(vw create -walletdir "$work/wallets" | field address)
payee=$(vw create -walletdir "$work/payee" | field address)
declare -A key_address
for label in "Savings" "Cold storage" "Exchange deposit" "Mining payout"; do
  key_address[$label]=$(vw newaddress -walletdir "$work/wallets" -label "$label" | field address)
done
if [[ -z $address || -z $payee || -z ${key_address[Savings]} ]]; then
  log "could not create the wallets"
  exit 1
fi

"$node" -listen 127.0.0.1:0 -mine-to "$address" -premine 110 >"$work/vltsimd.log" 2>&1 &
node_pid=$!
node_url=""
for _ in $(seq 1 300); do
  node_url=$(grep -m1 -o 'http://[0-9.:]*' "$work/vltsimd.log" || true)
  [[ -n $node_url ]] && break
  kill -0 "$node_pid" 2>/dev/null || { cat "$work/vltsimd.log" >&2; exit 1; }
  sleep 0.1
done
[[ -n $node_url ]] || { log "vltsimd did not start"; exit 1; }

mine() {  # mine <blocks> [address]
  local body="{\"blocks\": $1${2:+, \"address\": \"$2\"}}"
  curl -fsS -X POST -H 'Content-Type: application/json' -d "$body" "$node_url/admin/mine" >/dev/null
}
pay() {  # pay <walletdir> <to> <amount>
  vw send -walletdir "$1" -rpc "$node_url" -to "$2" -amount "$3" >/dev/null
}

pay "$work/wallets" "$payee" 12.5
pay "$work/wallets" "${key_address[Savings]}" 3.25
mine 1
# The other wallet earns coinbase rewards, waits for them to mature and pays
# one of ours.
mine 3 "$payee"
pay "$work/payee" "${key_address[Exchange deposit]}" 4.2
mine 1
# Left in the mempool: a pending payment.
pay "$work/wallets" "$payee" 0.75
log "wallet ready on $node_url"

# --- The X server ------------------------------------------------------------

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 5>&-
display=""
for _ in $(seq 1 100); do
  display=$(head -n1 "$work/display" 2>/dev/null || true)
  [[ -n $display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[[ -n $display ]] || { log "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
log "Xvfb on $DISPLAY"

# The client refuses a backend program named vltwallet that is not beside
# it, so it is given the console program under another name.
mkdir -p "$work/bin"
ln -s "$wallet" "$work/bin/vltwallet-backend"

pages=(welcome overview receive send transactions multisig settings)

# Captures the window once it has settled: on a busy machine the client may
# still be drawing the page a key asked for, so the window is taken again
# until two pictures half a second apart are the same (at most 10 s).
capture() {  # capture <file>
  local previous="" now
  for _ in $(seq 1 20); do
    import -window "$wid" "$work/capture.png"
    now=$(convert "$work/capture.png" -format '%#' info:)
    [[ $now == "$previous" ]] && break
    previous=$now
    sleep 0.5
  done
  mv "$work/capture.png" "$1"
}

# Signature of the page area (below the header, above the status bar, right
# of the sidebar); it changes when the first sync leaves the Welcome page.
page_signature() {
  import -window "$wid" png:- 2>/dev/null |
    convert png:- -crop 600x360+240+120 +repage -format '%#' info: 2>/dev/null || true
}

# The first sync leaves the Welcome page, which changes the page area. When
# the client synced before the first picture could be taken, nothing changes
# any more; then the backend's own answer says the wallet is there, and the
# client's 15 s refresh timer has shown it after at most that long.
wait_for_sync() {  # wait_for_sync <backend-url>
  local backend=$1 before now ready_at="" i
  sleep 1
  before=$(page_signature)
  for i in $(seq 1 90); do
    sleep 1
    now=$(page_signature)
    if [[ -n $now && $now != "$before" ]]; then
      sleep 2  # the receive QR image and the other pages' data follow
      return 0
    fi
    if [[ -z $ready_at ]] && curl -fsS --max-time 5 "$backend/api/overview" 2>/dev/null |
      grep -Eq '"exists": ?true'; then
      ready_at=$i
    fi
    if [[ -n $ready_at ]] && ((i - ready_at >= 17)); then
      return 0
    fi
    kill -0 "$desktop_pid" 2>/dev/null || { log "vltwallet-qt exited"; return 1; }
  done
  log "no wallet sync within 90 seconds"
  return 1
}

keys() { xdotool key --delay 150 "$@"; sleep 0.6; }

shoot_pages() {  # shoot_pages <language> <width>x<height>
  local lang=$1 size=$2 n file
  for n in 1 2 3 4 5 6 7; do
    keys "ctrl+$n"
    case ${pages[n - 1]} in
      receive)
        sleep 1 ;;
      transactions)
        # From the navigation list: filter, search, table; select the first
        # row and ask for its detail with Enter. Shift+Tab leads back.
        keys Tab Tab Tab Down Up Return
        sleep 2 ;;
      multisig)
        # Export view, Copy Export, Save Export, Use Local Pubkeys (Space),
        # Required, Public Keys, Preview Multisig Address (Space).
        keys Tab Tab Tab Tab space Tab Tab Tab space
        sleep 2 ;;
    esac
    file="$out/$lang-$size-$n-${pages[n - 1]}.png"
    capture "$file"
    case ${pages[n - 1]} in
      transactions) keys shift+Tab shift+Tab shift+Tab ;;
      multisig) keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab ;;
    esac
    log "wrote $file"
  done
}

run_language() {  # run_language <language>
  local lang=$1 port config
  port=$(free_port)
  config="$work/config-$lang"
  mkdir -p "$config/Veltrium"
  cat >"$config/Veltrium/vltwallet-qt.conf" <<EOF
[ui]
language=$lang

[backend]
program=$work/bin/vltwallet-backend
arguments=serve, --network, simnet, --walletdir, $work/wallets, --rpc, $node_url, --listen, 127.0.0.1:$port
url=http://127.0.0.1:$port
EOF
  XDG_CONFIG_HOME=$config "$desktop" >"$work/vltwallet-qt-$lang.log" 2>&1 &
  desktop_pid=$!
  wid=$(xdotool search --sync --onlyvisible --pid "$desktop_pid" | tail -n1)
  xdotool windowfocus --sync "$wid"
  # The pointer rests on the header, where it highlights nothing.
  xdotool mousemove --window "$wid" 900 24
  wait_for_sync "http://127.0.0.1:$port"

  shoot_pages "$lang" 1024x648
  xdotool windowsize --sync "$wid" 880 620
  sleep 2
  xdotool mousemove --window "$wid" 760 24
  shoot_pages "$lang" 880x620
  stop_desktop
}

for lang in en zh_CN; do
  run_language "$lang"
done
log "done: $(find "$out" -maxdepth 1 -name '*.png' | wc -l) images in $out"
