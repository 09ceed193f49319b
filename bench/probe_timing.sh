#!/usr/bin/env bash
# Builds the probe and its references optimised, then prints how closely
# tessaro's times follow the floor probe at 0, 5, 20 and 30 ms of added delay
# each way, and what one `tessaro -n 1` costs as a whole process.
#
# Builds in build/release-bench (VANTORO_BENCH_BUILD to change): build/bench
# is the main build tree's own bench folder, and a second tree configured
# there would mix its tests into the main tree's.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VANTORO_BENCH_BUILD:-build/release-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tessaro floor-probe udp-delay-relay -j2 >/dev/null
exec /usr/bin/python3 bench/probe_timing.py --build "$build" "$@"
