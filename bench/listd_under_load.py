#!/usr/bin/env python3
"""Benchmark of vantoro-listd under load from local clients, on loopback only.

For each program given, and for each scenario, it starts the service on
127.0.0.1 and an ephemeral port and times FETCHES ordinary fetches of the list
(a new connection each, as vantoro-cli makes), one every INTERVAL seconds:
  plain    plain HTTP, no other client;
  https    HTTPS with a self-signed certificate, no other client;
  keepalive  while 520 keep-alive clients from 127.0.0.1 each ask every 3 s;
  reopen   while 1,500 connections that never send a byte are opened again as
           soon as the service cuts them;
  reopen-1024  the same, with the service limited to 1,024 open descriptors,
           so that its table of connections fills.
It prints, per program and scenario, how many fetches failed (no answer within
10 s) and the median and maximum time of a fetch. The clients under load run in
a process of their own, so they do not slow the timing client. Every run stops
by itself: a scenario takes about WARMUP + FETCHES * INTERVAL seconds.

usage: bench/listd_under_load.py [--fetches N] [--interval S] [--warmup S]
                                 [--scenarios a,b,...] LABEL=PROGRAM ...
example: bench/listd_under_load.py new=build/dnslist/listd/vantoro-listd \\
                                   old=/tmp/listd-base/build/dnslist/listd/vantoro-listd
"""

import argparse
import errno
import os
import random
import re
import resource
import selectors
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

FETCH_TIMEOUT = 10.0
REQUEST = b"GET /Api/getLdns HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
LAST_REQUEST = b"GET /Api/getLdns HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def raise_descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


# ---------------------------------------------------------------- attackers

class attacker_connection:
    def __init__(self, port, selector, asks):
        self.port = port
        self.selector = selector
        self.asks = asks
        self.buffer = b""
        self.next_ask = None
        self.sock = None
        self.open()

    def open(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setblocking(False)
        self.sock.connect_ex(("127.0.0.1", self.port))
        self.buffer = b""
        self.connected = False
        self.selector.register(self.sock, selectors.EVENT_WRITE, self)

    def reopen(self):
        try:
            self.selector.unregister(self.sock)
        except (KeyError, ValueError):
            pass
        self.sock.close()
        self.open()

    def ready(self, events, now):
        if not self.connected:
            if self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                self.reopen()
                return
            self.connected = True
            self.selector.modify(self.sock, selectors.EVENT_READ, self)
            if self.asks:
                # Spread the first requests over the whole period.
                self.next_ask = now + random.uniform(0, 3.0)
            return
        try:
            data = self.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self.reopen()
            return
        self.buffer += data
        # Keep-alive clients read each answer whole before the next ask.
        while True:
            head_end = self.buffer.find(b"\r\n\r\n")
            if head_end < 0:
                break
            match = re.search(rb"(?i)content-length: *(\d+)", self.buffer[:head_end])
            length = int(match.group(1)) if match else 0
            if len(self.buffer) < head_end + 4 + length:
                break
            self.buffer = self.buffer[head_end + 4 + length:]

    def ask_if_due(self, now):
        if self.asks and self.connected and self.next_ask is not None and now >= self.next_ask:
            self.next_ask = now + 3.0
            try:
                self.sock.send(REQUEST)
            except OSError:
                self.reopen()


def attack(port, count, asks):
    raise_descriptor_limit()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    selector = selectors.DefaultSelector()
    connections = []
    for _ in range(count):
        connections.append(attacker_connection(port, selector, asks))
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    while True:
        now = time.monotonic()
        for key, events in selector.select(timeout=0.05):
            key.data.ready(events, now)
        now = time.monotonic()
        for connection in connections:
            connection.ask_if_due(now)


# ---------------------------------------------------------------- the timing client

def fetch(port, context):
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=FETCH_TIMEOUT) as raw:
            # As libcurl does: otherwise the request waits behind the last
            # handshake record until the server's delayed ACK.
            raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock = context.wrap_socket(raw, server_hostname="127.0.0.1") if context else raw
            sock.settimeout(max(0.1, FETCH_TIMEOUT - (time.monotonic() - started)))
            sock.sendall(LAST_REQUEST)
            received = b""
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                received += chunk
                if time.monotonic() - started > FETCH_TIMEOUT:
                    return None
    except (OSError, ssl.SSLError):
        return None
    if not received.startswith(b"HTTP/1.1 200 "):
        return None
    return time.monotonic() - started


class service:
    def __init__(self, program, tls_files=None, descriptor_limit=None):
        argv = [program, "--listen", "127.0.0.1:0"]
        if tls_files:
            argv += ["--tls-cert", tls_files[0], "--tls-key", tls_files[1]]

        def limit():
            if descriptor_limit:
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptor_limit, descriptor_limit))

        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL, text=True, preexec_fn=limit)
        line = self.process.stdout.readline()
        match = re.search(r"://127\.0\.0\.1:(\d+)/Api/getLdns", line)
        if not match:
            self.stop()
            raise RuntimeError(f"{program} did not start: {line!r}")
        self.port = int(match.group(1))

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def start_attackers(port, count, asks):
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--attack",
                                str(port), str(count), "1" if asks else "0"],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    if process.stdout.readline().strip() != "ready":
        raise RuntimeError("the attacking clients did not start")
    return process


def run_scenario(program, scenario, options, tls_files):
    context = None
    if scenario == "https":
        context = ssl.create_default_context(cafile=tls_files[0])
    limit = 1024 if scenario == "reopen-1024" else None
    served = service(program, tls_files if scenario == "https" else None, limit)
    attackers = None
    try:
        if scenario == "keepalive":
            attackers = start_attackers(served.port, 520, True)
        elif scenario.startswith("reopen"):
            attackers = start_attackers(served.port, 1500, False)
        if attackers:
            time.sleep(options.warmup)
        times = []
        for _ in range(options.fetches):
            times.append(fetch(served.port, context))
            time.sleep(options.interval)
        return times
    finally:
        if attackers:
            attackers.terminate()
            attackers.wait()
        served.stop()


def make_certificate(folder):
    certificate = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", certificate, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return certificate, key


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--attack":
        attack(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1")
        return 0
    parser = argparse.ArgumentParser(usage=__doc__.split("\n\n")[-1].split("example")[0])
    parser.add_argument("--fetches", type=int, default=20)
    parser.add_argument("--interval", type=float, default=0.5)
    parser.add_argument("--warmup", type=float, default=4.0)
    parser.add_argument("--scenarios", default="plain,https,keepalive,reopen,reopen-1024")
    parser.add_argument("programs", nargs="+", metavar="LABEL=PROGRAM")
    options = parser.parse_args()
    print(f"descriptor limit of the benchmark and the services it starts: "
          f"{raise_descriptor_limit()}")
    with tempfile.TemporaryDirectory(prefix="listd-bench-") as folder:
        tls_files = make_certificate(folder)
        print(f"{'service':8} {'scenario':12} {'fetches':>7} {'failed':>6} "
              f"{'median ms':>10} {'max ms':>9}")
        for entry in options.programs:
            label, program = entry.split("=", 1)
            for scenario in options.scenarios.split(","):
                times = run_scenario(program, scenario, options, tls_files)
                answered = [t for t in times if t is not None]
                failed = len(times) - len(answered)
                median = f"{statistics.median(answered) * 1000:.1f}" if answered else "-"
                worst = f"{max(answered) * 1000:.1f}" if answered else "-"
                if failed:
                    worst += "+"
                print(f"{label:8} {scenario:12} {len(times):7} {failed:6} {median:>10} {worst:>9}",
                      flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
