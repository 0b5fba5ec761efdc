#!/usr/bin/env bash
# What a wallet passphrase costs, in one run:
#
#   bash bench/argon2_bench.sh <build-dir> [runs]
#
#  1. one Argon2id derivation with a new wallet's parameters (3 passes,
#     64 MiB, 4 lanes on 4 threads) through our code (bench/kdf_bench);
#  2. the same derivation through Debian's reference `argon2` tool, timed
#     as a command;
#  3. `vltwallet changepassphrase` and `vltwallet list -show-private` on a
#     20-key encrypted wallet, timed as commands and given as a multiple
#     of (1).
#
# Each figure is the fastest of [runs] runs (default 5), the least disturbed
# by other work. Wall time is the figure that counts on a quiet machine; CPU
# time (all threads, user + system) is printed beside it because it stays
# meaningful when other jobs compete for the cores. The commands are also
# given as multiples of the reference tool's run, which is one derivation
# with the same process start-up and fresh 64 MiB. Targets: (1) within 1.1
# times (2); changepassphrase and list each at most 2.5 derivations.
set -euo pipefail
build=${1:-build/bench}
runs=${2:-5}
wallet_bin="$build/bin/vltwallet"
kdf_bench="$build/bench/kdf_bench"
for f in "$wallet_bin" "$kdf_bench"; do
  [[ -x $f ]] || { echo "argon2_bench: $f not found (build vltwallet and kdf_bench)" >&2; exit 1; }
done
command -v argon2 >/dev/null || { echo "argon2_bench: the argon2 tool is missing (apt-get install argon2)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/argon2-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
dir="$work/wallets"

# A 20-key wallet, encrypted once at the end (one derivation instead of 20).
"$wallet_bin" create -walletdir "$dir" >/dev/null
for _ in $(seq 2 20); do "$wallet_bin" receive -walletdir "$dir" >/dev/null; done
"$wallet_bin" encrypt -walletdir "$dir" -passphrase "passphrase A" >/dev/null

"$kdf_bench" --benchmark_filter='BM_Argon2idWalletDefaults' --benchmark_repetitions="$runs" \
  --benchmark_format=json 2>/dev/null >"$work/kdf.json"

python3 - "$work/kdf.json" "$wallet_bin" "$dir" "$runs" <<'PY'
import json, resource, subprocess, sys, time

kdf_json, wallet_bin, wallet_dir, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def fastest(argv, stdin=None):
    """Fastest wall and CPU time (ms) of `runs` runs of a command."""
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.monotonic()
        subprocess.run(argv, input=stdin, stdout=subprocess.DEVNULL, check=True)
        walls.append((time.monotonic() - t0) * 1e3)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append((after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1e3)
    return min(walls), min(cpus)

runs_json = [b for b in json.load(open(kdf_json))["benchmarks"] if b.get("run_type") == "iteration"]
ours_wall = min(b["real_time"] for b in runs_json)
ours_cpu = min(b["process_cpu_ms"] for b in runs_json)

ref_wall, ref_cpu = fastest(["argon2", "0102030405060708090a0b0c0d0e0f10", "-id", "-t", "3", "-k", "65536",
                             "-p", "4", "-l", "32", "-r"], stdin=b"benchmark passphrase")
common = ["-walletdir", wallet_dir]
keys = subprocess.run([wallet_bin, "list"] + common, capture_output=True, text=True, check=True).stdout.count("label: ")
change_wall, change_cpu = fastest([wallet_bin, "changepassphrase"] + common +
                                  ["-old-passphrase", "passphrase A", "-new-passphrase", "passphrase A"])
list_wall, list_cpu = fastest([wallet_bin, "list"] + common + ["-show-private", "-passphrase", "passphrase A"])

print(f"{'':50} {'wall ms':>9} {'cpu ms':>9}")
print(f"{'argon2id derivation (t=3, m=64 MiB, p=4), ours':50} {ours_wall:9.1f} {ours_cpu:9.1f}")
print(f"{'argon2id derivation, reference argon2 tool':50} {ref_wall:9.1f} {ref_cpu:9.1f}")
print(f"{f'changepassphrase, {keys}-key encrypted wallet':50} {change_wall:9.1f} {change_cpu:9.1f}")
print(f"{f'list -show-private, {keys}-key encrypted wallet':50} {list_wall:9.1f} {list_cpu:9.1f}")
print(f"ours / reference:            wall {ours_wall / ref_wall:.2f}, cpu {ours_cpu / ref_cpu:.2f}   (target <= 1.10)")
# A command also starts a process and faults in 64 MiB afresh; the
# reference tool's run, one derivation as a command, shows that unit too.
for name, wall, cpu in (("changepassphrase", change_wall, change_cpu), ("list -show-private", list_wall, list_cpu)):
    print(f"{name} in derivations: wall {wall / ours_wall:.2f}, cpu {cpu / ours_cpu:.2f} (ours in-process); "
          f"wall {wall / ref_wall:.2f}, cpu {cpu / ref_cpu:.2f} (reference command)   (target <= 2.5)")
PY
