"""Pieces every test of a real window under Xvfb needs: a private X server on a
display Xvfb picks itself, and xdotool to read and drive windows on it."""
import os
import subprocess
import tempfile
import time


def start_xvfb(size="1024x768"):
    """Starts Xvfb on a free display; returns the process and ":N"."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp"],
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


def wait_until(predicate, seconds=20, step=0.1):
    """Asks `predicate` until it gives something true and returns that; its
    last answer once `seconds` have passed."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def window_manager_ready(env):
    """Whether a window manager has announced itself on the display in env.
    A window mapped while it is still starting can stay unmapped."""
    return "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                         capture_output=True, text=True).stdout


def start_window_manager(env, attempts=3):
    """Starts openbox on the display in env and waits until it has announced
    itself; returns the process, or None when it never came up. Under heavy
    load openbox now and then ends during its own start-up before it has
    announced anything; like a port taken between choosing and binding it,
    that is the test peer failing to start, not the window under test, so it
    is started again (its last words are printed for the record)."""
    for attempt in range(attempts):
        errors = tempfile.TemporaryFile()
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=errors)
        if wait_until(lambda: wm.poll() is None and window_manager_ready(env), 15):
            return wm
        if wm.poll() is None:
            wm.kill()
        wm.wait()
        errors.seek(0)
        said = errors.read().decode(errors="replace").strip()
        print(f"openbox did not come up (attempt {attempt + 1}, status {wm.returncode}): "
              f"{said or 'nothing on stderr'}", flush=True)
    return None


def find_window(env, name="^vantoro$", seconds=20):
    """The id of the first visible window whose name matches `name` on the
    display in env, waiting up to `seconds`; None when none appears."""
    found = wait_until(lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", name], env=env,
        capture_output=True, text=True).stdout.split(), seconds)
    return found[0] if found else None


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True, timeout=10).stdout


def geometry(window):
    """The window's X, Y, WIDTH and HEIGHT as xdotool reports them."""
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values
