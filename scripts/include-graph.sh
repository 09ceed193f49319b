#!/usr/bin/env bash
# Prints which top folders include headers of which others: one line
# "from -> to  (N includes)" per pair, from the #include "folder/..." lines of
# the product's sources (tests, end-to-end tests, benchmarks and fuzz drivers
# counted apart with --all). A layer that points the wrong way shows up as a
# line here.
# Usage: scripts/include-graph.sh [--all] [tree]
set -euo pipefail
all=0
if [ "${1:-}" = "--all" ]; then all=1; shift; fi
tree=${1:-$(dirname "$0")/..}
cd "$tree"
git ls-files '*.cpp' '*.h' '*.cc' |
    { if [ $all -eq 1 ]; then cat; else grep -vE '(^|/)(tests|bench|fuzz|testing)/|^(bench|fuzz|testing|lab|e2e)/'; fi; } |
    while read -r file; do
        from=${file%%/*}
        # ui/toolkit and adapters/linux are layers of their own; show them apart.
        case $file in ui/toolkit/*) from=ui/toolkit ;; adapters/linux/*) from=adapters/linux ;;
            workflows/linux/*) from=workflows/linux ;; dnslist/listd/*) from=dnslist/listd ;; esac
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
            while read -r header; do
                to=${header%%/*}
                case $header in ui/toolkit/*) to=ui/toolkit ;; adapters/linux/*) to=adapters/linux ;;
                    workflows/linux/*) to=workflows/linux ;; dnslist/listd/*) to=dnslist/listd ;; esac
                [ "$to" = "$header" ] && continue # a header beside the file
                [ "$to" = "$from" ] && continue
                printf '%s -> %s\n' "$from" "$to"
            done
    done | sort | uniq -c | awk '{printf "%-16s -> %-16s (%d)\n", $2, $4, $1}'
