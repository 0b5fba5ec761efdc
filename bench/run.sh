#!/usr/bin/env bash
# Runs every benchmark of a release build and prints its figures.
set -euo pipefail
build=${1:-build/bench}
here=$(cd "$(dirname "$0")" && pwd)
for exe in "$build"/bench/*_bench; do
  [[ -x $exe ]] || continue
  echo "== $(basename "$exe")"
  "$exe"
done
for script in "$here"/*.sh; do
  [[ $(basename "$script") == run.sh ]] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build"
done
