#!/usr/bin/env bash
# How far each resolver's paced-query figure moves when N resolvers are
# measured at once, for N = 1, 2, 4, 8, ... up to the number of resolvers, in
# the lab (needs root, like lab/lab.sh). The paced queries alone, on dnsmasq:
# bench/parallel_bias.sh measures the whole probe the job runs, on real
# recursive resolvers, and is the evidence for the default of --parallel.
#
# COUNT resolvers (default 32) with distinct delays (2 ms each way and up).
# For every N, each
# resolver is measured REPEATS times by bench/side-by-side-probe (the
# selector's probing loop over the engine, keeping the engine's unrounded
# figure); the median per resolver is compared with its median one at a
# time. Prints per N the largest and the median absolute difference over the
# resolvers (target: the largest within 0.1 ms), and the wall time of one
# pass. The row "1*" is one at a time measured again: the noise floor.
#
# usage: bench/parallel_default.sh [--build DIR] [--repeats N] [--resolvers COUNT]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
repeats=3
count=32
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --repeats) repeats="$2"; shift 2 ;;
        --resolvers) count="$2"; shift 2 ;;
        *) sed -n '2,17p' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
build="$(cd "$build" && pwd)"
probe="$build/bench/side-by-side-probe"
[ -x "$probe" ] || { echo "bench: build the side-by-side-probe target first" >&2; exit 1; }

delays="$(seq -s ' ' 2 $((count + 1)))"
"$source_dir/lab/lab.sh" --build "$build" --delays "$delays" -- bash -c '
set -euo pipefail
probe="$1"; repeats="$2"; dir="$VANTORO_LAB_DIR"
addresses=$(for r in $VANTORO_LAB_RESOLVERS; do printf "%s " "${r%%=*}"; done)
counts=""
for n in 1 2 4 8 16 32 64; do
    [ "$n" -le "$(echo $addresses | wc -w)" ] && counts="$counts $n"
done
echo "$counts" >"$dir/counts"
for n in $counts; do
    for run in $(seq "$repeats"); do
        start=$(date +%s%N)
        "$probe" "$n" $addresses >"$dir/probe-$n.$run"
        echo $(( ($(date +%s%N) - start) / 1000000 )) >"$dir/wall-$n.$run"
    done
done
# One at a time once more: how far the figures move with nothing changed is
# the floor every N is judged against.
for run in $(seq "$repeats"); do
    start=$(date +%s%N)
    "$probe" 1 $addresses >"$dir/probe-again.$run"
    echo $(( ($(date +%s%N) - start) / 1000000 )) >"$dir/wall-again.$run"
done
/usr/bin/python3 - "$dir" "$repeats" <<"PY"
import statistics, sys
folder, repeats = sys.argv[1], int(sys.argv[2])
def figures(n):
    per = {}
    for run in range(1, repeats + 1):
        for line in open(f"{folder}/probe-{n}.{run}"):
            address, value = line.split()
            per.setdefault(address, []).append(None if value == "silent" else float(value))
    return per
base = figures(1)
print(f"N   largest |diff|  median |diff|  silent  wall of one pass (median of {repeats})")
for n in ["again"] + [int(c) for c in open(f"{folder}/counts").read().split()]:
    per = figures(n)
    diffs, silent = [], 0
    for address, values in per.items():
        if None in values or None in base[address]:
            silent += 1
            continue
        diffs.append(abs(statistics.median(values) - statistics.median(base[address])))
    walls = [int(open(f"{folder}/wall-{n}.{run}").read()) for run in range(1, repeats + 1)]
    label = "1*" if n == "again" else str(n)
    print(f"{label:<3} {max(diffs):14.3f} {statistics.median(diffs):14.3f} {silent:7d}  "
          f"{statistics.median(walls) / 1000:.1f} s")
PY
' parallel-bench "$probe" "$repeats"
