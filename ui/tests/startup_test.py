#!/usr/bin/python3
"""Start-up of the vantoro program as a user meets it.

- Without a display no window can be made: vantoro says why on stderr and
  ends with 0 (the start-up failure box cannot show either). Arguments change
  nothing.
- Under Xvfb, a build whose skin archive is broken shows the box
  "加载资源文件失败" and ends with 1 once it is answered.
Everything started here is stopped again.

usage: startup_test.py path/to/vantoro path/to/vantoro-broken-skin
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../testing"))
from xsession import start_xvfb  # noqa: E402

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def without_display(vantoro):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["SDL_VIDEODRIVER"] = "x11"
    for arguments in ([], ["--help", "auto"]):
        run = subprocess.run([vantoro, *arguments], env=env, capture_output=True, text=True,
                             timeout=30, stdin=subprocess.DEVNULL)
        check(run.returncode == 0, f"no display, arguments {arguments}: exit status 0 ({run.returncode})")
        check("cannot start the video subsystem" in run.stderr,
              f"no display, arguments {arguments}: the reason is on stderr ({run.stderr.strip()!r})")


def broken_skin(program):
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    try:
        box = ""
        deadline = time.time() + 20
        while not box and time.time() < deadline and process.poll() is None:
            box = subprocess.run(["xdotool", "search", "--name", "^Vantoro$"], env=env,
                                 capture_output=True, text=True).stdout.split()
            box = box[0] if box else ""
            time.sleep(0.1)
        check(bool(box), "a broken skin shows the toolkit's box")
        check(process.poll() is None, "the program waits for the box to be answered")
        if box:
            subprocess.run(["xdotool", "key", "--window", box, "Return"], env=env, timeout=10)
        status = process.wait(timeout=15)
        check(status == 1, f"after the box the program ends with 1 ({status})")
        message = process.stderr.read()
        check(message.startswith("vantoro: ") and len(message) > 10,
              f"stderr says why ({message.strip()!r})")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    without_display(os.path.abspath(sys.argv[1]))
    broken_skin(os.path.abspath(sys.argv[2]))
    sys.exit(1 if failures else 0)
