#!/usr/bin/python3
"""The vantoro window driven from the keyboard alone, under Xvfb and openbox,
with real key events (XTEST through xdotool) and no mouse.

- The one-click button has the focus from the start and shows the ring.
- Tab moves the ring to the log list, Shift+Tab brings it back.
- Return starts the one-click job: it asks the list service (a listener on
  loopback that never answers) once init has let the buttons on.
- Shift+Tab to the close button and Space close the window while the job
  waits for the list: vantoro ends with 0.

The public resolvers point at loopback and the system bus is a private one
with the NetworkManager stand-in (the job asks for NetworkManager before the
list), so nothing leaves this machine's loopback.

usage: keyboard_test.py path/to/vantoro
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../testing"))
from nm_standin_bus import standin_bus  # noqa: E402
from xsession import find_window, start_xvfb, start_window_manager, wait_until, xdotool  # noqa: E402

failures = []
work = tempfile.mkdtemp(prefix="vantoro-keyboard-")

RING = (0x0B, 0x3D, 0x91)
# Window coordinates of the controls the ring goes round (600 x 500).
AUTO_DONE = (225, 150, 374, 211)
LOG_LIST = (10, 262, 600, 480)


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def ring_pixels(window, area):
    """Pixels of the ring's colour on the edges of `area` (left, top, right,
    bottom, inclusive), give or take a pixel of rounding in the layout."""
    path = os.path.join(work, "shot.png")
    subprocess.run(["import", "-window", str(window), path], check=True, timeout=20,
                   capture_output=True)
    shot = Image.open(path).convert("RGB")
    pixels = shot.load()
    left, top, right, bottom = area
    edges = set()
    for x in range(left - 1, right + 2):
        for y in list(range(top - 1, top + 3)) + list(range(bottom - 2, bottom + 2)):
            edges.add((x, y))
    for y in range(top - 1, bottom + 2):
        for x in list(range(left - 1, left + 3)) + list(range(right - 2, right + 2)):
            edges.add((x, y))
    return sum(1 for x, y in edges
               if 0 <= x < shot.width and 0 <= y < shot.height and pixels[x, y] == RING)


def ring_round(window, area):
    # Most of a 2-pixel frame round the area: its outline is at least the
    # perimeter long.
    return ring_pixels(window, area) >= (area[2] - area[0]) + (area[3] - area[1])


def key(*names):
    xdotool("key", "--clearmodifiers", *names)


def run(vantoro):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(0.2)
    # Without a NetworkManager the job would end before it asks for the list.
    bus = standin_bus()
    xvfb, display = start_xvfb()
    os.environ["DISPLAY"] = display
    env = {k: v for k, v in os.environ.items() if k != "VANTORO_LIST_URL"}
    env.update(VANTORO_LIST_HOST="127.0.0.1:%d" % listener.getsockname()[1],
               VANTORO_DEFAULT_DNS="127.0.0.1", VANTORO_DEFAULT_BACKUP_DNS="127.0.0.1",
               DBUS_SYSTEM_BUS_ADDRESS=bus.address,
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/vantoro-test-session")
    openbox = start_window_manager(env)
    check(openbox is not None, "openbox is up")
    program = subprocess.Popen([vantoro], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    connections = []
    try:
        window = find_window(env)
        if not check(window is not None, "the window appears"):
            return
        xdotool("windowactivate", "--sync", window)
        check(wait_until(lambda: ring_round(window, AUTO_DONE), 10),
              "the one-click button has the focus ring from the start")
        check(not ring_round(window, LOG_LIST), "the log list has no ring")

        key("Tab")
        check(wait_until(lambda: ring_round(window, LOG_LIST), 10), "Tab: the ring goes round the log")
        check(not ring_round(window, AUTO_DONE), "Tab: the one-click button's ring is gone")
        key("shift+Tab")
        check(wait_until(lambda: ring_round(window, AUTO_DONE), 10),
              "Shift+Tab: the ring is back on the one-click button")

        # The button is off until init has run: press Return until the job
        # asks the list service.
        def pressed_and_downloading():
            key("Return")
            try:
                connections.append(listener.accept()[0])
                return True
            except socket.timeout:
                return False
        check(wait_until(pressed_and_downloading, 20, 0.05),
              "Return starts the one-click job: it asks the list service")

        # min_btn, exit_btn, auto_done_btn, log_list: the close button is
        # one step back, though the one-click button is off while the job
        # runs.
        key("shift+Tab", "space")
        try:
            status = program.wait(timeout=15)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"Shift+Tab and Space close the window: vantoro ends with 0 ({status})")
        message = program.stderr.read() if status is not None else ""
        check("Sanitizer" not in message and "runtime error" not in message,
              f"no sanitiser report on stderr ({message.strip()[-400:]!r})")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        for connection in connections:
            connection.close()
        listener.close()
        if openbox is not None:
            openbox.terminate()
            openbox.wait()
        xvfb.terminate()
        xvfb.wait()
        bus.close()


if __name__ == "__main__":
    run(os.path.abspath(sys.argv[1]))
    if failures:
        print("screenshots kept in " + work, file=sys.stderr)
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)
