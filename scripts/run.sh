#!/usr/bin/env bash
# Runs Vantoro on a fresh Debian machine: installs what is missing, builds, and
#
# - on a machine with a display: starts vantoro-listd on 127.0.0.1:8053 serving
#   the shipped list (data/dns_list.json) and opens the vantoro window as the
#   logged-in user. 一键优化 then measures the listed public resolvers and writes
#   the fastest pair into the busiest adapter through NetworkManager, which asks
#   polkit (a password prompt where the desktop's policy wants one). Ctrl+F5
#   shows the professional view. The list service stops with the window.
#
# - otherwise (or with --lab): lets vantoro-cli find the fastest resolver and
#   write it into the busiest adapter inside the lab (lab/lab.sh), so that it
#   needs neither the internet nor a display and never touches this machine's
#   own DNS settings. The lab's list service serves the lab's own resolvers (real
#   dnsmasq servers with different delays, one silent) in the shipped list's
#   document format; the shipped list itself names public resolvers that the lab
#   cannot reach.
#
# usage: scripts/run.sh [--lab] [--delays "D D ..."]
#   --lab     the lab even when there is a display
#   --delays  the lab's resolvers (default: "20 4 35 70 silent"; each the relay's
#             delay in milliseconds per direction)
set -euo pipefail
cd "$(dirname "$0")/.."

delays="20 4 35 70 silent"
lab=0
while [ $# -gt 0 ]; do
    case "$1" in
        --lab) lab=1; shift ;;
        --delays) delays="${2:?--delays needs a value}"; shift 2 ;;
        *) echo "usage: scripts/run.sh [--lab] [--delays \"D D ...\"]" >&2; exit 64 ;;
    esac
done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    lab=1
fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

if [ "$lab" -eq 0 ]; then
    cmake --build build --target vantoro vantoro-listd -j2
    # The window runs as the logged-in user, never as root: changing DNS is
    # NetworkManager's and polkit's decision.
    as_user=()
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ]; then
        as_user=(sudo -u "$SUDO_USER" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR)
    fi
    build/dnslist/listd/vantoro-listd --listen 127.0.0.1:8053 &
    listd=$!
    trap 'kill "$listd" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
        (exec 3<>/dev/tcp/127.0.0.1/8053) 2>/dev/null && break
        kill -0 "$listd" 2>/dev/null || { echo "run.sh: vantoro-listd did not start (is 127.0.0.1:8053 taken?)" >&2; exit 1; }
        sleep 0.1
    done
    "${as_user[@]}" build/ui/vantoro
    exit 0
fi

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
