#!/usr/bin/env bash
# Builds tessaro at a base commit (default: main) in a temporary worktree and
# from this tree, runs both on the same argument vectors against a loopback
# dnsmasq, and compares their output, result files and exit codes byte for
# byte with only the measured times and the result file's date masked.
#
#   bench/tessaro_compare.sh [BASE]      (exit status 0: no difference)
set -euo pipefail
cd "$(dirname "$0")/.."
base=$(git rev-parse "${1:-main}")
worktree=$(mktemp -d /tmp/tessaro-base.XXXXXX)
rmdir "$worktree"
cleanup() { git worktree remove --force "$worktree" >/dev/null 2>&1 || true; }
trap cleanup EXIT
git worktree add --detach "$worktree" "$base" >/dev/null 2>&1
# ccache where the machine has it.
launchers=()
if command -v ccache >/dev/null; then
    launchers=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
for tree in "$worktree" .; do
    cmake -S "$tree" -B "$tree/build/compare" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${launchers[@]}" >/dev/null
    cmake --build "$tree/build/compare" --target tessaro -j2 >/dev/null
done
# A base from before the console had a folder of its own built it in probe/.
binary() { for folder in tessaro probe; do
    if [ -x "$1/build/compare/$folder/tessaro" ]; then echo "$1/build/compare/$folder/tessaro"; return; fi
done; }
/usr/bin/python3 bench/tessaro_compare.py "$(binary "$worktree")" "$(binary .)"
