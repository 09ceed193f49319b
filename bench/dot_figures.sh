#!/usr/bin/env bash
# DNS-over-TLS figures (handshake, first query, later queries) beside plain
# UDP for one real unbound serving both, medians over ROUNDS measurements,
# in a network namespace the program creates (needs root).
#
# usage: bench/dot_figures.sh [ROUNDS]   (default 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target dot-figures -j2 >/dev/null
exec "$build/bench/dot-figures" "$@"
