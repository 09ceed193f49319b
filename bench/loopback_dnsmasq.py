"""A dnsmasq on 127.0.0.1, on a free port, for the benchmark scripts.

start(folder, zone, prefix) writes `zone` (dnsmasq configuration lines) into
`folder`, starts dnsmasq under `prefix` (e.g. a real-time policy) and returns
(process, port) once it answers a query for www.vantoro.test; it exits the
script when dnsmasq cannot be started. Everything stays on loopback.
"""
import os
import socket
import subprocess
import sys
import time


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port):
    query = bytes([0x12, 0x34, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3]) + b"www" + bytes([7]) + \
        b"vantoro" + bytes([4]) + b"test" + bytes([0, 0, 1, 0, 1])
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.1)
        try:
            s.sendto(query, ("127.0.0.1", port))
            return len(s.recv(512)) > 0
        except OSError:
            return False


def start(folder, zone, prefix=()):
    conf = os.path.join(folder, "dnsmasq.conf")
    with open(conf, "w") as f:
        f.write("\n".join(zone) + "\n")
    # A free port may be taken again before dnsmasq binds it: try a few.
    for _ in range(5):
        port = free_port()
        proc = subprocess.Popen(list(prefix) + [
            "/usr/sbin/dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
            "--bind-interfaces", "--pid-file=", "--log-facility=/dev/null",
            "--listen-address=127.0.0.1", f"--port={port}", f"--conf-file={conf}"])
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and proc.poll() is None:
            if answers(port):
                return proc, port
            time.sleep(0.05)
        proc.kill()
        proc.wait()
    sys.exit("dnsmasq did not start")
