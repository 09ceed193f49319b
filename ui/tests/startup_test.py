#!/usr/bin/python3
"""Start-up of the vantoro program as a user meets it.

- Without a display no window can be made: vantoro says so in one line on
  stderr and ends with 1 within a second, never falling back to SDL's
  off-screen driver (the start-up failure box cannot show either). Arguments
  change nothing.
- Under Xvfb, a build whose skin archive is broken shows the box
  "加载资源文件失败" and ends with 1 once it is answered.
- Under Xvfb, the window names its class "vantoro", "Vantoro" (the desktop
  entry's StartupWMClass) and carries its own icon, the skin's 64 x 64 logo;
  Alt+F4 ends it with 0.
- Under Xvfb, closing the window while the one-click job waits inside
  libcurl for a list service that never answers ends vantoro at once with 0,
  with no crash and no sanitiser report (the list service is a listener on
  loopback; the public resolvers point at loopback and the system bus is a
  private one with the NetworkManager stand-in, which the job asks before
  the list, so nothing leaves this machine's loopback).
Everything started here is stopped again.

usage: startup_test.py path/to/vantoro path/to/vantoro-broken-skin
"""
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../testing"))
from nm_standin_bus import standin_bus  # noqa: E402
from xsession import find_window, start_xvfb, wait_until  # noqa: E402

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def without_display(vantoro):
    # Nothing names a driver: the product must not fall back to SDL's
    # off-screen or dummy one and run on with no window.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    for arguments in ([], ["--help", "auto"]):
        started = time.monotonic()
        try:
            run = subprocess.run([vantoro, *arguments], env=env, capture_output=True, text=True,
                                 timeout=10, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            check(False, f"no display, arguments {arguments}: vantoro ends")
            continue
        took = time.monotonic() - started
        check(run.returncode == 1, f"no display, arguments {arguments}: exit status 1 ({run.returncode})")
        check(took < 1.0, f"no display, arguments {arguments}: ends within a second ({took:.2f} s)")
        lines = run.stderr.strip().splitlines()
        check(len(lines) == 1 and lines[0].startswith("vantoro: no display found"),
              f"no display, arguments {arguments}: one line says so ({run.stderr.strip()!r})")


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


def icon_sizes(values):
    """The width x height of each image in a _NET_WM_ICON value list, or None
    when the list does not split into whole images."""
    sizes = []
    while values:
        if len(values) < 2:
            return None
        width, height = values[0], values[1]
        if width <= 0 or height <= 0 or len(values) < 2 + width * height:
            return None
        sizes.append((width, height))
        values = values[2 + width * height:]
    return sizes


def window_identity(vantoro):
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    process = subprocess.Popen([vantoro], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    try:
        window = find_window(env)
        if not check(window is not None, "the window appears"):
            return

        def xprop(*names):
            return subprocess.run(["xprop", "-id", window, *names], env=env,
                                  capture_output=True, text=True, timeout=10).stdout.strip()
        wm_class = xprop("WM_CLASS")
        check(wm_class == 'WM_CLASS(STRING) = "vantoro", "Vantoro"',
              f"WM_CLASS is vantoro, Vantoro ({wm_class!r})")
        # Every value as a number; xprop draws icons as text art otherwise.
        icon = xprop("-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\\n", "_NET_WM_ICON")
        values = []
        if " = " in icon:
            values = [int(v) for v in icon.split(" = ", 1)[1].split(",")]
        sizes = icon_sizes(values)
        check(sizes == [(64, 64)], f"_NET_WM_ICON holds the 64 x 64 logo ({sizes})")
        # Not a blank square: the logo's disc is opaque, its corners are clear.
        if sizes == [(64, 64)]:
            pixels = values[2:]
            alpha = [p >> 24 for p in pixels]
            check(alpha[0] == 0 and alpha[32 * 64 + 32] == 255,
                  f"the icon is the round logo (corner alpha {alpha[0]}, centre {alpha[32 * 64 + 32]})")

        subprocess.run(["xdotool", "key", "--window", window, "alt+F4"], env=env, timeout=10)
        try:
            status = process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"Alt+F4 ends vantoro with 0 ({status})")
        message = process.stderr.read()
        check("icon" not in message, f"no complaint about the icon on stderr ({message.strip()!r})")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        xvfb.terminate()
        xvfb.wait()


def close_during_download(vantoro):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(0.2)
    # Without a NetworkManager the job would end before it asks for the list.
    bus = standin_bus()
    xvfb, display = start_xvfb()
    env = {k: v for k, v in os.environ.items() if k != "VANTORO_LIST_URL"}
    env.update(DISPLAY=display, VANTORO_LIST_HOST="127.0.0.1:%d" % listener.getsockname()[1],
               VANTORO_DEFAULT_DNS="127.0.0.1", VANTORO_DEFAULT_BACKUP_DNS="127.0.0.1",
               DBUS_SYSTEM_BUS_ADDRESS=bus.address)
    process = subprocess.Popen([vantoro], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    connections = []
    try:
        window = find_window(env)
        if not check(window is not None, "the window appears"):
            return

        # The button is off until init has run: click until the job connects.
        def clicked_and_downloading():
            subprocess.run(["xdotool", "mousemove", "--sync", "--window", window, "300", "210",
                            "click", "1"], env=env, timeout=10)
            try:
                connections.append(listener.accept()[0])
                return True
            except socket.timeout:
                return False
        if not check(wait_until(clicked_and_downloading, 20, 0.05),
                     "the one-click job asks the list service"):
            return
        subprocess.run(["xdotool", "key", "--window", window, "alt+F4"], env=env, timeout=10)
        try:
            status = process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"closing during the download ends vantoro with 0 ({status})")
        message = process.stderr.read()
        check("Sanitizer" not in message and "runtime error" not in message,
              f"no sanitiser report on stderr ({message.strip()[-400:]!r})")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        for connection in connections:
            connection.close()
        listener.close()
        xvfb.terminate()
        xvfb.wait()
        bus.close()


if __name__ == "__main__":
    without_display(os.path.abspath(sys.argv[1]))
    window_identity(os.path.abspath(sys.argv[1]))
    close_during_download(os.path.abspath(sys.argv[1]))
    broken_skin(os.path.abspath(sys.argv[2]))
    sys.exit(1 if failures else 0)
