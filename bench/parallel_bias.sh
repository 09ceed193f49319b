#!/usr/bin/env bash
# How far measuring many resolvers at once moves each resolver's figures, on
# the whole probe the job runs (paced queries, samples, uncached lookups, TCP
# and DNSSEC checks), in the recursive lab with the shipped list's shape
# (needs root, like lab/lab.sh). For each count N, `vantoro-cli dns
# --parallel N --format json` runs REPEATS times; each resolver's median over
# those runs is compared with its median one at a time (N = 1). The rounds
# interleave the counts (1, then every N, then 1 again), so that a change in
# the machine's load falls on all of them alike. "1*" is one at a time
# measured again: the noise floor every N is judged against.
#
# Prints per N and figure (samples' median, their p90, the uncached mean, the
# ranking figure) the median signed difference (a bias shows as a shift), the
# median and the largest absolute difference over the resolvers; how often
# the two best of each family by the ranking figure were those one at a time
# gives; and the wall time of one pass.
#
# usage: bench/parallel_bias.sh [--build DIR] [--repeats N] [--counts "N N ..."]
#                               [--resolvers COUNT] [--ipv6 COUNT|shipped]
#   defaults: 3 repeats, counts "16 32 48 64", the shipped list's IPv4 and
#   IPv6 counts on the dual-stack links (bench/lab_shape.sh); --ipv6 0 runs
#   the IPv4 resolvers alone on links without an IPv6 route
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
# shellcheck source=bench/lab_shape.sh
source "$here/lab_shape.sh"
repeats=3
counts="16 32 48 64"
count="$(shipped_count 4)"
ipv6=shipped
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --repeats) repeats="$2"; shift 2 ;;
        --counts) counts="$2"; shift 2 ;;
        --resolvers) count="$2"; shift 2 ;;
        --ipv6) ipv6="$2"; shift 2 ;;
        *) sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
[ "$ipv6" != shipped ] || ipv6="$(shipped_count 6)"
[[ "$count" =~ ^[0-9]+$ && "$ipv6" =~ ^[0-9]+$ && "$repeats" =~ ^[1-9][0-9]*$ ]] ||
    { echo "bench: --resolvers, --ipv6 and --repeats take counts" >&2; exit 64; }
links=()
[ "$ipv6" -eq 0 ] || links=(--links "$dual_stack_links")
build="$(cd "$build" && pwd)"

measure='
set -euo pipefail
repeats="$1"; counts="$2"; dir="$VANTORO_LAB_DIR"
for run in $(seq "$repeats"); do
    for n in 1 $counts again; do
        parallel="$n"
        [ "$n" != again ] || parallel=1
        start=$(date +%s%N)
        vantoro-cli dns --parallel "$parallel" --format json >"$dir/dns-$n.$run" 2>/dev/null || true
        echo $(( ($(date +%s%N) - start) / 1000000 )) >"$dir/wall-$n.$run"
    done
done
/usr/bin/python3 - "$dir" "$repeats" 1 $counts again <<"PY"
import json, statistics, sys
folder, repeats, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
figures = ["median_ms", "p90_ms", "uncached_ms", "ranking_ms"]

def rows(name, run):
    return json.load(open(f"{folder}/dns-{name}.{run}"))["resolvers"]

def best_two(run_rows):
    """The two best of each family by the ranking figure, among those that answered honestly."""
    best = {}
    for family in ("ipv4", "ipv6"):
        ranked = sorted((r for r in run_rows if r["family"] == family and r["answered"]
                         and not r["redirects"] and r["ranking_ms"] is not None),
                        key=lambda r: r["ranking_ms"])
        best[family] = [r["address"] for r in ranked[:2]]
    return best

def medians(name):
    per = {}
    for run in range(1, repeats + 1):
        for r in rows(name, run):
            for f in figures:
                if r[f] is not None:
                    per.setdefault((r["address"], f), []).append(r[f])
    return {key: statistics.median(values) for key, values in per.items()}

base = medians("1")
base_best = [best_two(rows("1", run)) for run in range(1, repeats + 1)]
first = rows("1", 1)
first_ipv6 = sum(1 for r in first if r["family"] == "ipv6")
first_in_use = sum(1 for r in first if r["current"])
print(f"{len(first)} resolvers, {first_ipv6} of them IPv6, {first_in_use} in use; "
      f"medians of {repeats} runs against one at a time")
print("N   figure        median diff  median |diff|  largest |diff|  resolvers")
for name in names[1:]:
    here_medians = medians(name)
    for f in figures:
        diffs = [here_medians[key] - base[key] for key in base
                 if key[1] == f and key in here_medians]
        if not diffs:
            continue
        label = "1*" if name == "again" else name
        print(f"{label:<4}{f:<13}{statistics.median(diffs):12.2f}"
              f"{statistics.median(abs(d) for d in diffs):15.2f}"
              f"{max(abs(d) for d in diffs):16.2f}{len(diffs):11d}")
    same = sum(1 for run in range(1, repeats + 1)
               if best_two(rows(name, run)) == base_best[0])
    walls = [int(open(f"{folder}/wall-{name}.{run}").read()) for run in range(1, repeats + 1)]
    print(f"    best two of each family as one at a time (run 1): {same}/{repeats} runs; "
          f"wall of one pass {statistics.median(walls) / 1000:.1f} s")
agree = sum(1 for b in base_best if b == base_best[0])
print(f"one at a time agreed with its own run 1 on the best two in {agree}/{repeats} runs")
PY
'
"$source_dir/lab/lab.sh" --build "$build" "${links[@]}" --recursive "$(shape_words "$count" "$ipv6")" -- \
    bash -c "$measure" parallel-bias "$repeats" "$counts"
