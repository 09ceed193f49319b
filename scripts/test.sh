#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: once as a
# normal build with warnings as errors, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Every service a test needs is started by the test.
# Then builds the Debian package and checks it with lintian (about 6-7 minutes
# on a loaded two-core machine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORO_WERROR=ON "$@"
    cmake --build "$dir"
    ctest --test-dir "$dir" --output-on-failure --timeout 600 -j2
}

build_and_test build/plain
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0 \
    build_and_test build/sanitize -DVANTORO_SANITIZE=ON -DVANTORO_BENCH=OFF

scripts/package.sh
