#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a given time each.
#   fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]
# Each target starts from its seed corpus in fuzz/corpus/<target> (and its
# dictionary fuzz/<target>.dict when there is one) and grows a working corpus
# in BUILD_DIR/corpus/<target>, so the seeds in the repository stay as they
# are. Crashes, hangs (-timeout=10) and out-of-memory inputs are written to
# BUILD_DIR/crashes/<target>/, emptied when the target starts, and the log
# to BUILD_DIR/logs/<target>.log. At most
# FUZZ_JOBS (default 2) targets run at once, under nice. Prints one line of
# figures per target and fails when any target found something.
set -euo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
max_jobs=${FUZZ_JOBS:-2}
src=$(cd "$(dirname "$0")" && pwd)

if (($# > 0)); then
  targets=("$@")
else
  targets=()
  for exe in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$exe")"); done
fi
mkdir -p "$build/corpus" "$build/crashes" "$build/logs"

run_one() {
  local name=$1
  local exe="$build/fuzz/$name" corpus="$build/corpus/$name" crashes="$build/crashes/$name"
  rm -rf "$crashes"
  mkdir -p "$corpus" "$crashes"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$crashes/")
  [[ -f "$src/$name.dict" ]] && args+=(-dict="$src/$name.dict")
  local seeds=()
  [[ -d "$src/corpus/$name" ]] && seeds=("$src/corpus/$name")
  local rc=0
  nice -n 19 "$exe" "${args[@]}" "$corpus" "${seeds[@]}" >"$build/logs/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$build/logs/$name.rc"
}

for name in "${targets[@]}"; do
  [[ -x "$build/fuzz/$name" ]] || { echo "fuzz: no target $name in $build/fuzz" >&2; exit 2; }
  while (( $(jobs -rp | wc -l) >= max_jobs )); do wait -n || true; done
  echo "fuzz: $name for ${seconds}s"
  run_one "$name" &
done
wait

# Figures from each log: executions, speed, coverage, corpus, findings.
status=0
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*(cov|ft):' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  units=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$last")
  found=$(find "$build/crashes/$name" -type f | wc -l)
  printf '%-24s execs %-10s exec/s %-7s cov %-6s ft %-6s corpus %-12s findings %s\n' \
    "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${units:-?}" "$found"
  rc=$(cat "$build/logs/$name.rc")
  if ((found > 0 || rc != 0)); then
    echo "  $name exited with status $rc; see $log"
    status=1
    find "$build/crashes/$name" -type f -printf '  %p\n'
  fi
done
exit $status
