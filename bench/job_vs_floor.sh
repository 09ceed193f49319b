#!/usr/bin/env bash
# The whole one-click job at default settings on a list of the shipped list's
# size against the same job on a list of one resolver (the pacing floor: one
# probe's three paced queries, its samples and its lookups, then the write).
# Both on real recursive resolvers in the lab (needs root, like lab/lab.sh),
# each resolver with its own delays to the client and to knot; every run
# starts from the adapter's own servers (restore), so none keeps the pair of
# the run before. Prints each run's wall time, the medians and their ratio.
#
# Without --ipv6 the lab has no IPv6 route, as on a machine without one: the
# shipped list's IPv4 resolvers and the two IPv4 servers in use are measured.
# With --ipv6 COUNT (or "shipped": the shipped list's IPv6 count) COUNT more
# resolvers answer on IPv6 addresses, and both jobs run on links where
# lab-eth has an IPv6 default route and two IPv6 servers in use as well, as
# on a dual-stack machine.
#
# usage: bench/job_vs_floor.sh [--build DIR] [--resolvers COUNT] [--ipv6 COUNT|shipped]
#                              [--runs N] [--parallel N] [--dns]
#   --parallel N   run both jobs with vantoro-cli auto --parallel N instead
#                  of the default
#   --dns          time vantoro-cli dns instead of auto: the measurement
#                  alone, without the choice's write to NetworkManager
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
# shellcheck source=bench/lab_shape.sh
source "$here/lab_shape.sh"
count="$(shipped_count 4)"
ipv6=0
runs=5
parallel=""
command=auto
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --resolvers) count="$2"; shift 2 ;;
        --ipv6) ipv6="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --parallel) parallel="--parallel $2"; shift 2 ;;
        --dns) command=dns; shift ;;
        *) sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
[ "$ipv6" != shipped ] || ipv6="$(shipped_count 6)"
[[ "$count" =~ ^[0-9]+$ && "$ipv6" =~ ^[0-9]+$ && $((count + ipv6)) -gt 0 ]] ||
    { echo "bench: --resolvers and --ipv6 take counts" >&2; exit 64; }
links=()
[ "$ipv6" -eq 0 ] || links=(--links "$dual_stack_links")
build="$(cd "$build" && pwd)"

words="$(shape_words "$count" "$ipv6")"

measure='
set -euo pipefail
runs="$1"; name="$2"; parallel="$3"; command="$4"; dir="$VANTORO_LAB_DIR"
key="$(vantoro-cli adapters 2>/dev/null | awk -F"\t" "\$2 ~ /\\($VANTORO_LAB_BUSIEST\\)\$/ {print \$1}")"
for run in $(seq 1 "$runs"); do
    vantoro-cli restore "$key" >/dev/null 2>&1 || true
    start=$(date +%s%N)
    # shellcheck disable=SC2086 # empty, or the option and its count
    vantoro-cli "$command" $parallel >"$dir/job.out" 2>"$dir/job.log" || true
    echo "$name $(( ($(date +%s%N) - start) / 1000000 ))"
done
# What the job measures here, to standard error: a lab without an IPv6
# route must not pass for one with. From the servers of the adapter again, so
# that the servers in use are those every timed run started from.
vantoro-cli restore "$key" >/dev/null 2>&1 || true
vantoro-cli dns $parallel --format json 2>/dev/null | /usr/bin/python3 -c "
import json, sys
rows = json.load(sys.stdin)[\"resolvers\"]
ipv6 = [r for r in rows if r[\"family\"] == \"ipv6\"]
in_use = [r for r in rows if r[\"current\"]]
print(sys.argv[1] + \":\", len(rows), \"resolvers measured,\", len(ipv6), \"of them IPv6,\",
      len(in_use), \"in use\", file=sys.stderr)" "$name"
'
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
"$source_dir/lab/lab.sh" --build "$build" "${links[@]}" --recursive "$words" -- \
    bash -c "$measure" job "$runs" list "$parallel" "$command" | tee -a "$results"
"$source_dir/lab/lab.sh" --build "$build" "${links[@]}" --recursive "2/10" -- \
    bash -c "$measure" job "$runs" one "$parallel" "$command" | tee -a "$results"
/usr/bin/python3 - "$results" "$count IPv4 + $ipv6 IPv6" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    name, ms = line.split()
    times.setdefault(name, []).append(int(ms))
whole, floor = statistics.median(times["list"]), statistics.median(times["one"])
print(f"median of {len(times['list'])} runs: {sys.argv[2]} resolvers {whole:.0f} ms, "
      f"one resolver {floor:.0f} ms, ratio {whole / floor:.2f} (target at most 1.50)")
PY
