#!/usr/bin/python3
"""The real window under Xvfb with openbox, driven by xdotool.

Starts its own X server (a free display chosen by Xvfb itself) and window
manager, runs skin-viewer on the main frame and checks: the window appears at
600 x 500 and looks like the headless frame, a drag in the caption moves it,
a click on the one-click button is delivered, and the close button ends the
process with code 0. Everything started here is stopped again.

usage: window_xvfb_test.py path/to/skin-viewer
"""
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image, ImageChops

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.time() + 15
    while not number.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          timeout=10).stdout


def geometry(window):
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values


def wait_for_line(lines, wanted, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            if lines.get(timeout=max(0.01, deadline - time.time())) == wanted:
                return True
        except queue.Empty:
            break
    return False


def main():
    viewer = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vantoro-xvfb-")
    reference = os.path.join(work, "reference.png")
    subprocess.run([viewer, "--screenshot", reference], check=True, timeout=30)

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    os.environ["DISPLAY"] = display
    wm = app = None
    try:
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        xdotool("mousemove", "1000", "750")  # away from where the window will be
        app = subprocess.Popen([viewer], env=env, stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l.strip()) for l in app.stdout],
                         daemon=True).start()
        check(wait_for_line(lines, "ready", 15), "the window shows its first frame")
        window = xdotool("search", "--sync", "--name", "skin-viewer").split()[0]
        time.sleep(0.5)

        g = geometry(window)
        check((g["WIDTH"], g["HEIGHT"]) == (600, 500),
              "the window is 600 x 500 (%sx%s)" % (g["WIDTH"], g["HEIGHT"]))

        shot = os.path.join(work, "window.png")
        subprocess.run(["import", "-window", window, shot], check=True, timeout=20)
        a = Image.open(shot).convert("RGB")
        b = Image.open(reference).convert("RGB")
        if a.size == b.size:
            diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 24 else 0)
            differing = sum(1 for v in diff.getdata() if v) / (a.size[0] * a.size[1])
            check(differing < 0.01, "the screen matches the headless frame (%.3f%% differ)"
                  % (differing * 100))
        else:
            check(False, "screenshot size %s matches %s" % (a.size, b.size))

        # Drag from the banner, away from the buttons.
        before = geometry(window)
        xdotool("mousemove", "--window", window, "150", "235")
        time.sleep(0.2)
        xdotool("mousedown", "1")
        time.sleep(0.3)
        for step in (10, 20, 30, 40):
            xdotool("mousemove_relative", "--", "10", "8")
            time.sleep(0.1)
        xdotool("mouseup", "1")
        time.sleep(0.5)
        after = geometry(window)
        moved = (after["X"] - before["X"], after["Y"] - before["Y"])
        check(moved[0] >= 20 and moved[1] >= 16, "a drag in the caption moves the window %s"
              % (moved,))

        xdotool("mousemove", "--window", window, "300", "180")
        time.sleep(0.2)
        xdotool("click", "1")
        check(wait_for_line(lines, "click auto_done_btn", 5), "a click on the button arrives")

        xdotool("mousemove", "--window", window, "585", "15")
        time.sleep(0.2)
        xdotool("click", "1")
        try:
            code = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the close button ends the process with 0 (got %s)" % code)
    finally:
        for process in (app, wm, xvfb):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
    print("%d passed, %d failed" % (6 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
