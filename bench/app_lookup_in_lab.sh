#!/usr/bin/env bash
# What an application gets through glibc from the pair the one-click job
# writes, against the best pair, on real recursive resolvers in the lab
# (needs root, like lab/lab.sh). The lab: .11 the fastest on its cache but
# losing one reply in fifteen, .12 a few ms slower and losing none, .13 as
# fast as .11 but holding one reply in four back by 150 ms, .14 slow and
# steady, each in a view of its own. Each run restores the adapter, runs
# `vantoro-cli auto`, reads the written pair, and then times getaddrinfo
# (glibc, through a private resolv.conf bind-mounted over /etc/resolv.conf
# inside the lab's own mount namespace, glibc's default time-out and
# attempts) over fresh names the resolvers hold in their cache, first through
# the written pair, then through the best pair (.12, .14: no loss, no tail).
# Once at the end, the same through the pair a ranking by the mean of three
# cached queries would pick (.11 first) for contrast.
#
# usage: bench/app_lookup_in_lab.sh [--build DIR] [--runs N] [--lookups N]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
runs=5
lookups=200
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --lookups) lookups="$2"; shift 2 ;;
        *) sed -n '2,16p' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
build="$(cd "$build" && pwd)"

measure='
set -euo pipefail
runs="$1"; lookups="$2"; dir="$VANTORO_LAB_DIR"
key="$(vantoro-cli adapters 2>/dev/null | awk -F"\t" "\$2 ~ /\\($VANTORO_LAB_BUSIEST\\)\$/ {print \$1}")"
touch "$dir/resolv.conf"
mount --bind "$dir/resolv.conf" /etc/resolv.conf
# The mean getaddrinfo time through FIRST and SECOND, in ms, over LOOKUPS
# lookups of the test domain: every resolver holds it in its cache, and glibc
# keeps none, so each lookup asks the first server again.
through() {
    printf "nameserver %s\nnameserver %s\n" "$1" "$2" >"$dir/resolv.conf"
    /usr/bin/python3 - "$VANTORO_TEST_DOMAIN" "$lookups" <<PY
import socket, sys, time
name, count = sys.argv[1], int(sys.argv[2])
times = []
for _ in range(count):
    start = time.monotonic()
    try:
        socket.getaddrinfo(name, None, socket.AF_INET, socket.SOCK_STREAM)
    except socket.gaierror:
        pass
    times.append((time.monotonic() - start) * 1000)
times.sort()
print(f"mean {sum(times) / len(times):7.1f} ms  p90 {times[int(len(times) * 0.9) - 1]:7.1f} ms"
      f"  over 5 s {sum(1 for t in times if t >= 5000)}")
PY
}
for run in $(seq 1 "$runs"); do
    vantoro-cli restore "$key" >/dev/null 2>&1 || true
    vantoro-cli auto >"$dir/auto.out" 2>"$dir/auto.log" || true
    written="$("$VANTORO_LAB_NM_STATE" "$VANTORO_LAB_BUSIEST" servers)"
    set -- $written
    echo "run $run: written [$written]  $(through "$1" "${2:-$1}")"
    echo "run $run: best    [127.0.0.12 127.0.0.14]  $(through 127.0.0.12 127.0.0.14)"
done
echo "contrast: cached-mean pick [127.0.0.11 127.0.0.12]  $(through 127.0.0.11 127.0.0.12)"
'
"$source_dir/lab/lab.sh" --build "$build" --recursive \
    "2/0/drop=15/view=lab-north 4/0/view=lab-south 2/0/slow=4:150/view=lab-west 40/0/view=lab-east" \
    -- bash -c "$measure" app-lookups "$runs" "$lookups"
