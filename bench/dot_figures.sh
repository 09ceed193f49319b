#!/usr/bin/env bash
# DNS-over-TLS figures (handshake, first query, later queries) beside plain
# UDP for one real unbound serving both, medians over ROUNDS measurements,
# in a network namespace the program creates (needs root).
#
# usage: bench/dot_figures.sh [ROUNDS]   (default 50)
#
# Builds optimised in build/release-bench (VANTORO_BENCH_BUILD to change):
# build/bench is the main build tree's own bench folder, and a second tree
# configured there would mix its tests into the main tree's.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VANTORO_BENCH_BUILD:-build/release-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" --target dot-figures -j2 >/dev/null
exec "$build/bench/dot-figures" "$@"
