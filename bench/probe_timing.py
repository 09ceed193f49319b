#!/usr/bin/env python3
"""Timing accuracy and cost of tessaro against the floor probe.

Starts dnsmasq on 127.0.0.1 (a free high port) and, for each added delay, a
udp-delay-relay in front of it. For every delay the floor probe and tessaro
take turns in rounds against the same relay, so both see the same machine
state. Then the whole-process cost of `tessaro -n 1` is measured against
/bin/true. Everything stays on loopback.
"""
import argparse
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import loopback_dnsmasq

# On a shared machine other work preempts the measured processes at random;
# as root, every process of the measurement runs under a real-time policy
# (the same for both tools) so that the figures show the tools, not the load.
PRIORITY = ["chrt", "-f", "20"] if os.geteuid() == 0 else []

ZONE = ["host-record=www.vantoro.test,192.0.2.10", "local=/vantoro.test/"]
NAME = "www.vantoro.test"




def start_relay(build, upstream_port, delay_ms):
    proc = subprocess.Popen(PRIORITY + [os.path.join(build, "testing/tools/udp-delay-relay"),
                             "127.0.0.1:0", f"127.0.0.1:{upstream_port}", str(delay_ms)],
                            stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    match = re.match(r"listening 127\.0\.0\.1:(\d+)", line)
    if not match:
        sys.exit(f"relay did not start: {line!r}")
    return proc, int(match.group(1))


def floor_times(build, port, count, interval_ms):
    out = subprocess.run(PRIORITY + [os.path.join(build, "bench/floor-probe"), "127.0.0.1", str(port), NAME,
                          str(count), str(interval_ms)], capture_output=True, text=True, check=True)
    return [float(x) for x in out.stdout.split()]


LINE = re.compile(r"-> \d+ bytes, waiting ([0-9.]+) ms\.")


def tessaro_path(build):
    # Builds from before the console had a folder of its own keep it in probe/.
    for folder in ("tessaro", "probe"):
        path = os.path.abspath(os.path.join(build, folder, "tessaro"))
        if os.path.exists(path):
            return path
    sys.exit(f"no tessaro in {build}")


def tessaro_times(build, port, count, interval_ms):
    out = subprocess.run(PRIORITY + [tessaro_path(build), "-n", str(count), "-ti",
                          str(interval_ms), "-p", str(port), NAME, "127.0.0.1"],
                         capture_output=True, text=True)
    return [float(x) for x in LINE.findall(out.stderr)]


def spawn_cost(argv, repeats):
    walls, cpus = [], []
    for _ in range(repeats):
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
        _, status, usage = os.wait4(pid, 0)
        walls.append((time.perf_counter() - start) * 1000)
        cpus.append((usage.ru_utime + usage.ru_stime) * 1000)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{argv} failed")
    return statistics.median(walls), statistics.median(cpus)


def spawn_cost_at_priority(argv, repeats):
    # posix_spawn cannot set a policy, so the measuring process takes it and
    # its children inherit it.
    if PRIORITY:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(20))
    try:
        return spawn_cost(argv, repeats)
    finally:
        if PRIORITY:
            os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release-bench")
    parser.add_argument("--samples", type=int, default=120, help="answers per tool and delay")
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--repeats", type=int, default=50, help="process starts for the cost")
    parser.add_argument("--delays", type=int, nargs="+", default=[0, 5, 20, 30],
                        help="added delays each way, in milliseconds")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vantoro-bench-") as folder:
        dnsmasq, dns_port = loopback_dnsmasq.start(folder, ZONE, PRIORITY)
        try:
            print(f"{'delay each way':>14} {'floor median':>12} {'tessaro median':>14} "
                  f"{'bias':>9} {'floor sd':>9} {'tessaro sd':>10} {'sd ratio':>8} "
                  f"{'MAD ratio':>9}")
            for delay in args.delays:
                relay, port = start_relay(args.build, dns_port, delay)
                try:
                    interval = 2 * delay + 20
                    floor_times(args.build, port, 5, interval)  # warm the path
                    per_round = max(args.samples // args.rounds, 1)
                    floor, tess = [], []
                    for _ in range(args.rounds):
                        floor += floor_times(args.build, port, per_round, interval)
                        tess += tessaro_times(args.build, port, per_round, interval)
                    fm, tm = statistics.median(floor), statistics.median(tess)
                    fs, ts = statistics.stdev(floor), statistics.stdev(tess)
                    # The median absolute deviation shows the spread without the
                    # few outliers a shared machine throws in.
                    fmad = statistics.median(abs(x - fm) for x in floor)
                    tmad = statistics.median(abs(x - tm) for x in tess)
                    print(f"{delay:>11} ms {fm:>9.4f} ms {tm:>11.4f} ms {tm - fm:>+6.4f} ms "
                          f"{fs:>6.4f} ms {ts:>7.4f} ms {ts / fs:>8.2f} {tmad / fmad:>9.2f}   "
                          f"(n={len(floor)}/{len(tess)})")
                finally:
                    relay.send_signal(signal.SIGTERM)
                    relay.wait()

            tessaro = [tessaro_path(args.build), "-n", "1",
                       "-p", str(dns_port), NAME, "127.0.0.1"]
            spawn_cost_at_priority(tessaro, 5)
            true_wall, true_cpu = spawn_cost_at_priority(["/bin/true"], args.repeats)
            wall, cpu = spawn_cost_at_priority(tessaro, args.repeats)
            policy = "SCHED_FIFO 20" if PRIORITY else "normal priority"
            print(f"\nwhole process, median of {args.repeats} ({policy}):")
            print(f"  tessaro -n 1: wall {wall:.3f} ms, CPU {cpu:.3f} ms")
            print(f"  /bin/true:    wall {true_wall:.3f} ms, CPU {true_cpu:.3f} ms")
        finally:
            dnsmasq.terminate()
            dnsmasq.wait()


if __name__ == "__main__":
    main()
