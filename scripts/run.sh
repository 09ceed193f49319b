#!/usr/bin/env bash
# Runs the main job on a fresh Debian machine: installs what is missing,
# builds, and lets vantoro-cli find the fastest resolver and write it into the
# busiest adapter — inside the lab (lab/lab.sh), so that it needs neither the
# internet nor a display and never touches this machine's own DNS settings.
# The lab's list service serves the lab's own resolvers (real dnsmasq servers
# with different delays, one silent) in the shipped list's document format; the
# shipped list itself names public resolvers that the lab cannot reach.
#
# usage: scripts/run.sh [--delays "D D ..."]   (default: "20 4 35 70 silent"; each the
# relay's delay in milliseconds per direction)
set -euo pipefail
cd "$(dirname "$0")/.."

delays="20 4 35 70 silent"
if [ "${1:-}" = "--delays" ] && [ $# -ge 2 ]; then
    delays="$2"
fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vantoro-cli vantoro-listd udp-delay-relay -j2

# The lab builds network namespaces, which needs root.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

exec "${as_root[@]}" lab/lab.sh --build build --delays "$delays" -- bash -c '
table() {
    if command -v column >/dev/null; then column -t -s "$(printf "\t")"; else cat; fi
}
echo "== resolvers in the lab: $VANTORO_LAB_RESOLVERS"
echo "== adapters before (KEY DESCRIPTION DNS_1 DNS_2), busiest first:"
vantoro-cli adapters 2>/dev/null | table
echo "== vantoro-cli auto"
status=0
vantoro-cli auto || status=$?
echo "== adapters after:"
vantoro-cli adapters 2>/dev/null | table
exit "$status"
'
