#!/usr/bin/env python3
"""Runs two tessaro binaries on the same argument vectors and compares them.

Usage: tessaro_compare.py OLD NEW

A dnsmasq on 127.0.0.1 (a free port) answers the test zone; a bound UDP
socket that never answers stands for a silent resolver and a closed port for
one that refuses; a dante-server (danted) on 127.0.0.1, when installed,
relays the SOCKS5 vectors. Standard output, standard error, the result file and the
exit status must match byte for byte once every measured time ("%lf", six
decimals) and the result file's date line are masked. Everything stays on
loopback.
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

import loopback_dnsmasq

ZONE = [
    "host-record=www.vantoro.test,192.0.2.10,2001:db8::10",
    "cname=alias.vantoro.test,www.vantoro.test",
    "mx-host=vantoro.test,mail.vantoro.test,10",
    "host-record=mail.vantoro.test,192.0.2.25",
    'txt-record=txt.vantoro.test,"vantoro test record"',
    "local=/vantoro.test/",
]
TIME = re.compile(rb"\d+\.\d{6}")
DATE = re.compile(rb"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}")




DANTED = "/usr/sbin/danted"


def start_danted(folder):
    """A danted on 127.0.0.1 without authentication; (process, port) or None."""
    if not os.path.exists(DANTED):
        return None
    for _ in range(5):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        conf = os.path.join(folder, "danted.conf")
        with open(conf, "w") as f:
            f.write(f"logoutput: {folder}/danted.log\ninternal: 127.0.0.1 port = {port}\n"
                    "external: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n"
                    "user.privileged: root\nuser.unprivileged: nobody\n"
                    "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                    "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: udpassociate }\n"
                    "socks pass { from: 0.0.0.0/0 to: 127.0.0.0/8 command: udpreply }\n")
        proc = subprocess.Popen([DANTED, "-f", conf], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and proc.poll() is None:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    return proc, port
            time.sleep(0.05)
        proc.kill()
        proc.wait()
    return None


def socks_vectors(port, socks_port, closed):
    p, www, lo = ["-p", str(port)], "www.vantoro.test", "127.0.0.1"
    socks = ["-socks", f"127.0.0.1:{socks_port}"]
    return [
        ["-n", "2"] + socks + p + [www, lo],
        ["-n", "1", "-id", "4660", "-show", "result"] + socks + p + [www, lo],
        ["-n", "1", "-edns"] + socks + p + [www, lo],
        ["-n", "1", "-w", "500", "-socks", f"127.0.0.1:{closed}"] + p + [www, lo],
    ]


def vectors(port, silent, closed, result_file):
    p, www, lo = ["-p", str(port)], "www.vantoro.test", "127.0.0.1"
    return [
        ["-n", "2"] + p + [www, lo],
        ["-n", "1", "-qt", "AAAA"] + p + [www, lo],
        ["-n", "1", "-id", "4660", "-show", "result"] + p + [www, lo],
        ["-n", "1", "-id", "4660", "-show", "hex", "-qt", "MX"] + p + ["vantoro.test", lo],
        ["-n", "1", "-id", "4660", "-show", "result", "-qt", "TXT"] + p + ["txt.vantoro.test", lo],
        ["-n", "1", "-id", "4660", "-show", "result"] + p + ["alias.vantoro.test", lo],
        ["-n", "1", "-id", "4660", "-show", "result"] + p + ["missing.vantoro.test", lo],
        ["-n", "1", "-edns"] + p + [www, lo],
        ["-n", "1", "-dnssec", "-id", "4660", "-show", "result"] + p + [www, lo],
        ["-n", "1", "-payload", "4096", "-buf", "512"] + p + [www, lo],
        ["-n", "1", "-aa", "-rd", "-ad", "-id", "1", "-show", "result"] + p + [www, lo],
        ["-n", "1", "-dv"] + p + [www, lo],
        ["-n", "1", "-i", "255", "-df"] + p + [www, lo],
        ["-n", "2", "-ti", "10", "-of", result_file] + p + [www, lo],
        ["-n", "2", "-w", "300", "-p", str(silent), www, lo],
        ["-n", "1", "-w", "300", "-p", str(closed), www, lo],
        ["-n", "1"] + p + ["a..b", lo],
        ["-n", "1", www, "1"],
        ["-n", "0", www, lo],
        ["-bogus", www, lo],
        ["-h"],
        [],
    ] + raw_vectors(www, lo)


def raw_vectors(www, lo):
    """An ICMP echo request on a raw socket, which loopback answers (root only)."""
    if os.geteuid() != 0:
        return []
    echo = "0800f7ff" + "00" * 60
    return [["-n", "2", "-w", "500", "-raw", "ICMP", "-rawdata", echo, www, lo]]


def run(binary, argv, result_file):
    if os.path.exists(result_file):
        os.remove(result_file)
    proc = subprocess.run([binary] + argv, capture_output=True, timeout=60)
    written = b""
    if os.path.exists(result_file):
        with open(result_file, "rb") as f:
            written = f.read()
    mask = lambda text: DATE.sub(b"<date>", TIME.sub(b"<time>", text))
    return proc.returncode, mask(proc.stdout), mask(proc.stderr), mask(written)


def main():
    old, new = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="vantoro-compare-") as folder:
        dnsmasq, port = loopback_dnsmasq.start(folder, ZONE)
        silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        silent.bind(("127.0.0.1", 0))
        closed = loopback_dnsmasq.free_port()
        result_file = os.path.join(folder, "result.txt")
        differences = 0
        danted = start_danted(folder)
        try:
            cases = vectors(port, silent.getsockname()[1], closed, result_file)
            if danted:
                cases += socks_vectors(port, danted[1], closed)
            else:
                print("no danted: the SOCKS5 vectors are left out")
            for argv in cases:
                before, after = run(old, argv, result_file), run(new, argv, result_file)
                shown = " ".join(argv) or "(no arguments)"
                if before == after:
                    print(f"same      tessaro {shown}")
                    continue
                differences += 1
                print(f"DIFFERENT tessaro {shown}")
                for name, a, b in zip(("exit", "stdout", "stderr", "file"), before, after):
                    if a != b:
                        print(f"  {name}:\n    old: {a!r}\n    new: {b!r}")
        finally:
            if danted:
                danted[0].terminate()
                danted[0].wait()
            silent.close()
            dnsmasq.terminate()
            dnsmasq.wait()
    print(f"\n{len(cases) - differences} of {len(cases)} argument vectors the same")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
