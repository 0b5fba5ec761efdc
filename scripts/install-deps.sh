#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed once, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libssl-dev libsecp256k1-dev libargon2-dev libcurl4-openssl-dev
  libcpp-httplib-dev libmicrohttpd-dev nlohmann-json3-dev libfmt-dev
  libqrcodegencpp-dev libpng-dev libmstch-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zbar-tools chromium iproute2
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  fonts-noto-cjk
)
# Node.js drives the browser tests; the machine may bring its own build.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
# Extra groups: "bench" adds the tools the benchmarks compare against.
for group in "$@"; do
  case "$group" in
    bench) packages+=(argon2 wrk) ;;
    # Looking at the desktop client in a real window.
    screenshots) packages+=(xvfb x11-utils imagemagick xdotool) ;;
    # clang 19 is the first whose concepts support lets libstdc++ 12 offer
    # std::expected, which every module uses.
    fuzz) packages+=(clang-19 libclang-rt-19-dev) ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
