#!/usr/bin/env bash
# How steady the uncached figure is with 2, 3 and 5 lookups per resolver, in
# the recursive lab (needs root, like lab/lab.sh): an honest resolver next to
# knot, one 150 ms each way from knot, one 25 ms from the client.
#
# usage: bench/uncached_spread.sh [--build DIR] [--rounds N]   (default 20 rounds)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="${VANTORO_BINARY_DIR:-$source_dir/build}"
rounds=20
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        *) sed -n '2,7p' "${BASH_SOURCE[0]}" >&2; exit 64 ;;
    esac
done
build="$(cd "$build" && pwd)"
probe="$build/lab/uncached-probe"
[ -x "$probe" ] || { echo "bench: build the uncached-probe target first" >&2; exit 1; }

exec "$source_dir/lab/lab.sh" --build "$build" --recursive "5/0 5/150 25/0 5/0/redirect" \
    -- /usr/bin/python3 "$here/uncached_spread.py" "$probe" "$rounds" \
    127.0.0.11 127.0.0.12 127.0.0.13
