#!/usr/bin/env bash
# The main job for now: builds tessaro, starts a DNS server of our own on
# loopback (dnsmasq on a free high port, answering the test zone) and pings it
# a handful of times, so you see the banner, one line per answer and the
# statistics. The server is stopped again on the way out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/run --target tessaro -j2

folder=$(mktemp -d /tmp/vantoro-run-XXXXXX)
dnsmasq_pid=""
cleanup() {
    if [ -n "$dnsmasq_pid" ]; then
        kill "$dnsmasq_pid" 2>/dev/null || true
        wait "$dnsmasq_pid" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap cleanup EXIT

cat >"$folder/dnsmasq.conf" <<'CONF'
host-record=www.vantoro.test,192.0.2.10,2001:db8::10
local=/vantoro.test/
CONF

# A free UDP port on 127.0.0.1, asked of the kernel.
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/sbin/dnsmasq --keep-in-foreground --no-resolv --no-hosts --bind-interfaces --pid-file= \
    --log-facility=/dev/null --listen-address=127.0.0.1 --port="$port" \
    --conf-file="$folder/dnsmasq.conf" &
dnsmasq_pid=$!
# Wait until it answers, not just until it runs.
/usr/bin/python3 - "$port" <<'PY'
import socket, sys, time
query = bytes.fromhex("123401000001000000000000037777770776616e746f726f04746573740000010001")
deadline = time.monotonic() + 5
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    s.settimeout(0.1)
    while time.monotonic() < deadline:
        try:
            s.sendto(query, ("127.0.0.1", int(sys.argv[1])))
            s.recv(512)
            sys.exit(0)
        except OSError:
            pass
sys.exit("dnsmasq did not answer")
PY

build/run/probe/tessaro -n 5 -w 500 -p "$port" "${VANTORO_TEST_DOMAIN:-www.vantoro.test}" 127.0.0.1
