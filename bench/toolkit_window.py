#!/usr/bin/python3
"""Window figures under Xvfb with the software renderer.

  bench/toolkit_window.py path/to/skin-viewer [runs]

Prints the median time from process start to the first presented frame
(over `runs` starts, default 11), then the CPU used while idle for five
seconds after the first frame and the resident memory at that point. Starts
and stops its own Xvfb and openbox. Use a Release build of skin-viewer.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui",
                                "toolkit", "tests"))
from window_xvfb_test import start_xvfb  # noqa: E402


def first_frame_ms(viewer, env):
    start = time.perf_counter()
    app = subprocess.Popen([viewer, "--quit-after-first-frame"], env=env,
                           stdout=subprocess.PIPE, text=True)
    line = app.stdout.readline().strip()
    elapsed = (time.perf_counter() - start) * 1000
    _, status, usage = os.wait4(app.pid, 0)
    app.returncode = os.waitstatus_to_exitcode(status)
    if line != "ready":
        raise RuntimeError("viewer said %r" % line)
    # The whole run's processor time: start-up plus a negligible exit.
    return elapsed, (usage.ru_utime + usage.ru_stime) * 1000


def idle_figures(viewer, env, seconds=5.0):
    app = subprocess.Popen([viewer], env=env, stdout=subprocess.PIPE, text=True)
    try:
        if app.stdout.readline().strip() != "ready":
            raise RuntimeError("viewer did not start")
        time.sleep(0.5)

        def cpu_ticks():
            fields = open("/proc/%d/stat" % app.pid).read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])  # utime + stime

        rss_kb = 0
        for line in open("/proc/%d/status" % app.pid):
            if line.startswith("VmRSS:"):
                rss_kb = int(line.split()[1])
        before = cpu_ticks()
        time.sleep(seconds)
        used = (cpu_ticks() - before) / os.sysconf("SC_CLK_TCK")
        return used / seconds * 100, rss_kb / 1024
    finally:
        app.kill()
        app.wait()


def main():
    viewer = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        first_frame_ms(viewer, env)  # warm the file cache once
        samples = [first_frame_ms(viewer, env) for _ in range(runs)]
        times = [wall for wall, _ in samples]
        cpu = [used for _, used in samples]
        print("start to first frame: median %.1f ms wall (min %.1f, max %.1f), "
              "median %.1f ms CPU, %d runs"
              % (statistics.median(times), min(times), max(times), statistics.median(cpu), runs))
        print("load average while measuring: %s" % open("/proc/loadavg").read().split()[0])
        cpu, rss = idle_figures(viewer, env)
        print("idle after first frame: %.2f %% CPU over 5 s, resident %.1f MB" % (cpu, rss))
    finally:
        for process in (wm, xvfb):
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
