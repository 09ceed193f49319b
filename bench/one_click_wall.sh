#!/usr/bin/env bash
# Wall time of the one-click job on real recursive resolvers (needs root,
# like lab/lab.sh): a list of the shipped list's size, each resolver with
# its own delay to the client and its own delay to the authoritative server,
# and `vantoro-cli auto` at --parallel 1 and at --parallel N; with --before
# DIR, also the vantoro-cli of another build (an earlier version) on the same
# lab, one run after the other. Prints the wall time of every run and the
# chosen pair.
#
# usage: bench/one_click_wall.sh [--build DIR] [--before DIR] [--parallel N]
#                                [--resolvers COUNT]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
before=""
parallel=8
count=19
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --before) before="$(cd "$2" && pwd)"; shift 2 ;;
        --parallel) parallel="$2"; shift 2 ;;
        --resolvers) count="$2"; shift 2 ;;
        *) sed -n '2,12p' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
build="$(cd "$build" && pwd)"

# Client delays of 2 to 20 ms each way, delays to knot of 10 to 100 ms.
words=""
for k in $(seq 0 $((count - 1))); do
    words="$words $((2 + k % 19))/$((10 + (k * 37) % 91))"
done

"$source_dir/lab/lab.sh" --build "$build" --recursive "$words" -- bash -c '
set -euo pipefail
parallel="$1"; before="$2"; dir="$VANTORO_LAB_DIR"
key="$(vantoro-cli adapters 2>/dev/null | awk -F"\t" "\$2 ~ /\\($VANTORO_LAB_BUSIEST\\)\$/ {print \$1}")"
# Every run starts from the adapter'"'"'s own servers, so that none finds the
# pair of the run before in use and keeps it.
run() {
    local name="$1" program="$2"; shift 2
    vantoro-cli restore "$key" >/dev/null 2>&1 || true
    local start=$(date +%s%N)
    "$program" auto "$@" >"$dir/$name.out" 2>"$dir/$name.log" || true
    local ms=$(( ($(date +%s%N) - start) / 1000000 ))
    local pair
    pair="$(sed -n "s/^开始切换DNS_1\[\([^]]*\)\] DNS_2\[\([^]]*\)\].*/\1 \2/p" "$dir/$name.log")"
    [ -n "$pair" ] || pair="(nothing written: $(tail -n1 "$dir/$name.log"))"
    printf "%-28s %7.1f s  pair %s\n" "$name" "$(echo "$ms / 1000" | bc -l)" "$pair"
}
if [ -n "$before" ]; then
    run "before, one at a time" "$before/cli/vantoro-cli"
fi
run "now, --parallel 1" vantoro-cli --parallel 1
run "now, --parallel $parallel" vantoro-cli --parallel "$parallel"
' one-click-bench "$parallel" "$before"
