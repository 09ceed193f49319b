#!/usr/bin/env bash
# The whole one-click job at default settings on a list of the shipped list's
# size against the same job on a list of one resolver (the pacing floor: one
# probe's three paced queries, its samples and its lookups, then the write).
# Both on real recursive resolvers in the lab (needs root, like lab/lab.sh),
# each resolver with its own delays to the client and to knot; every run
# starts from the adapter's own servers (restore), so none keeps the pair of
# the run before. Prints each run's wall time, the medians and their ratio.
#
# usage: bench/job_vs_floor.sh [--build DIR] [--resolvers COUNT] [--runs N]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
# The IPv4 resolvers of data/dns_list.json: the lab has no IPv6 route, so
# those are what a machine like it measures.
count="$(/usr/bin/python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print(sum(1 for v in d["data"] for e in v["info"] if ":" not in e["vip"]))' \
    "$source_dir/data/dns_list.json")"
runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --resolvers) count="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        *) sed -n '2,10p' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
build="$(cd "$build" && pwd)"

# Client delays of 2 to 20 ms each way, delays to knot of 10 to 100 ms.
words=""
for k in $(seq 0 $((count - 1))); do
    words="$words $((2 + k % 19))/$((10 + (k * 37) % 91))"
done

measure='
set -euo pipefail
runs="$1"; name="$2"; dir="$VANTORO_LAB_DIR"
key="$(vantoro-cli adapters 2>/dev/null | awk -F"\t" "\$2 ~ /\\($VANTORO_LAB_BUSIEST\\)\$/ {print \$1}")"
for run in $(seq 1 "$runs"); do
    vantoro-cli restore "$key" >/dev/null 2>&1 || true
    start=$(date +%s%N)
    vantoro-cli auto >"$dir/auto.out" 2>"$dir/auto.log" || true
    echo "$name $(( ($(date +%s%N) - start) / 1000000 ))"
done
'
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
"$source_dir/lab/lab.sh" --build "$build" --recursive "$words" -- \
    bash -c "$measure" job "$runs" list | tee -a "$results"
"$source_dir/lab/lab.sh" --build "$build" --recursive "2/10" -- \
    bash -c "$measure" job "$runs" one | tee -a "$results"
/usr/bin/python3 - "$results" "$count" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    name, ms = line.split()
    times.setdefault(name, []).append(int(ms))
whole, floor = statistics.median(times["list"]), statistics.median(times["one"])
print(f"median of {len(times['list'])} runs: {sys.argv[2]} resolvers {whole:.0f} ms, "
      f"one resolver {floor:.0f} ms, ratio {whole / floor:.2f} (target at most 1.50)")
PY
