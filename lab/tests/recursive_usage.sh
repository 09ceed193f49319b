#!/usr/bin/env bash
# lab.sh refuses a --recursive layout it cannot build, before it builds anything
# (and so without root).
set -uo pipefail

lab="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/lab.sh"
failures=0
expect_refusal() {
    local message="$1" status=0 output
    shift
    output="$("$lab" "$@" -- true 2>&1)" || status=$?
    if [ "$status" -ne 64 ] || ! grep -qF -- "$message" <<<"$output"; then
        echo "FAIL: lab.sh $* exited $status without [$message]:" >&2
        echo "$output" | head -n 3 >&2
        failures=$((failures + 1))
    fi
}

for word in 5 5/ /5 5/x x/5 5/0/loud 5/0/view= silent/redirect silent/5 silent/v6 zone-only/v6 5/0/v6/lie=aaaa 5/0/redirect/7; do
    expect_refusal "lab: bad resolver '$word' in --recursive" --recursive "1/0 $word"
done
expect_refusal "lab: --delays and --recursive exclude each other" --delays "5" --recursive "5/0"
[ "$failures" -eq 0 ]
