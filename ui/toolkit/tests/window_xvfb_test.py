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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testing"))
from xsession import start_xvfb, start_window_manager, wait_until, xdotool, geometry  # noqa: E402

failures = []
passes = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    (passes if condition else failures).append(what)


def wait_for_line(lines, wanted, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            if lines.get(timeout=max(0.01, deadline - time.time())) == wanted:
                return True
        except queue.Empty:
            break
    return False


def managed(window):
    """Whether the window manager has taken the window over (framed and
    mapped it): until then, focus and input may go to a window in the
    middle of being reparented."""
    return "Normal" in subprocess.run(["xprop", "-id", window, "WM_STATE"], capture_output=True,
                                      text=True, timeout=10).stdout


def close_button_hot(window, work):
    shot = Image.open(capture(window, os.path.join(work, "close.png"))).convert("RGB")
    hot = (0xC9, 0xE0, 0xF8)
    return sum(1 for x in range(580, 591) for y in range(10, 21)
               if all(abs(a - b) <= 24 for a, b in zip(shot.getpixel((x, y)), hot))) >= 4


def geometry_once(window, height, seconds=10):
    """The window's geometry once it is `height` pixels high; the last one
    read when it does not get there in time."""
    g = wait_until(lambda: (lambda now: now if now["HEIGHT"] == height else None)(
        geometry(window)), seconds)
    return g or geometry(window)


def capture(window, path):
    subprocess.run(["import", "-window", window, path], check=True, timeout=20)
    return path


def images_match(shot, reference):
    """Fewer than 1 % of the pixels differ by more than a little."""
    a = Image.open(shot).convert("RGB")
    b = Image.open(reference).convert("RGB")
    if a.size != b.size:
        print("     sizes differ: %s and %s" % (a.size, b.size))
        return False
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 24 else 0)
    differing = sum(1 for v in diff.getdata() if v) / (a.size[0] * a.size[1])
    print("     %.3f %% of the pixels differ" % (differing * 100))
    return differing < 0.01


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
        wm = start_window_manager(env)
        check(wm is not None, "openbox is up")
        xdotool("mousemove", "1000", "750")  # away from where the window will be
        app = subprocess.Popen([viewer], env=env, stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l.strip()) for l in app.stdout],
                         daemon=True).start()
        check(wait_for_line(lines, "ready", 15), "the window shows its first frame")
        window = xdotool("search", "--sync", "--onlyvisible", "--name", "skin-viewer").split()[0]
        check(wait_until(lambda: managed(window), 10), "openbox manages the window")

        g = geometry(window)
        check((g["WIDTH"], g["HEIGHT"]) == (600, 500),
              "the window is 600 x 500 (%sx%s)" % (g["WIDTH"], g["HEIGHT"]))

        check(wait_until(lambda: images_match(capture(window, os.path.join(work, "window.png")),
                                              reference), 10),
              "the screen matches the headless frame")

        # The corners are cut round: the corner pixel shows the desktop, its
        # neighbours the window's white border.
        root = os.path.join(work, "root.png")
        subprocess.run(["import", "-window", "root", root], check=True, timeout=20)
        screen = Image.open(root).convert("RGB")
        x0, y0, x1, y1 = g["X"], g["Y"], g["X"] + 599, g["Y"] + 499
        white = (255, 255, 255)
        corners = [screen.getpixel(p) for p in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))]
        edges = [screen.getpixel(p) for p in ((x0 + 2, y0), (x1, y0 + 2), (x0, y1 - 2),
                                              (x1 - 2, y1))]
        check(all(c != white for c in corners) and all(e == white for e in edges),
              "the window has rounded corners (corners %s, edges %s)" % (corners, edges))

        # Drag from the banner, away from the buttons: the pointer goes on in
        # small steps until the window has followed it far enough (the window
        # manager takes the drag over only once it has seen the press).
        before = geometry(window)
        xdotool("mousemove", "--sync", "--window", window, "150", "235")
        xdotool("mousedown", "1")

        def moved_by():
            g = geometry(window)
            return (g["X"] - before["X"], g["Y"] - before["Y"])

        def dragged_far_enough():
            xdotool("mousemove_relative", "--sync", "--", "5", "4")
            moved = moved_by()
            return moved[0] >= 20 and moved[1] >= 16
        wait_until(dragged_far_enough, 10, 0.05)
        xdotool("mouseup", "1")
        moved = moved_by()
        check(moved[0] >= 20 and moved[1] >= 16, "a drag in the caption moves the window %s"
              % (moved,))

        # A key chord with NumLock on still counts (the viewer toggles the
        # professional view on Ctrl+F5 as the product does), and keeps the
        # window where it is.
        xdotool("key", "--window", window, "Num_Lock")
        xdotool("key", "--window", window, "ctrl+F5")
        tall = geometry_once(window, 768)
        xdotool("key", "--window", window, "ctrl+F5")
        geometry_once(window, 500)
        # F5 alone must change nothing. Events reach the window in order, so
        # once the click below has arrived, so has F5.
        xdotool("key", "--window", window, "F5")
        xdotool("key", "--window", window, "Num_Lock")

        xdotool("mousemove", "--sync", "--window", window, "300", "180")
        xdotool("click", "1")
        check(wait_for_line(lines, "click auto_done_btn", 5), "a click on the button arrives")
        back = geometry(window)
        # 1200 x 860 asked for, as much of it as the 1024 x 768 screen holds.
        check((tall["WIDTH"], tall["HEIGHT"], back["WIDTH"], back["HEIGHT"]) == (1024, 768, 600, 500)
              and (tall["X"], tall["Y"]) == (0, 0),
              "Ctrl+F5 makes the window fill the screen and back, F5 alone does nothing "
              "(%sx%s at %s,%s, %sx%s)" % (tall["WIDTH"], tall["HEIGHT"], tall["X"], tall["Y"],
                                           back["WIDTH"], back["HEIGHT"]))

        # The close button turns light blue under the pointer: click once the
        # window has seen the pointer arrive, as a user would.
        xdotool("mousemove", "--sync", "--window", window, "585", "15")
        check(wait_until(lambda: close_button_hot(window, work), 10),
              "the close button shows its hot image")
        xdotool("click", "1")
        try:
            code = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the close button ends the process with 0 (got %s)" % code)

        # The toolkit's own message box shows Chinese as the headless one does
        # and is answered with Return.
        text = "Vantoro启动失败..."
        box_reference = os.path.join(work, "box_reference.png")
        subprocess.run([viewer, "--message", text, "--screenshot", box_reference], check=True,
                       timeout=30)
        app = subprocess.Popen([viewer, "--message", text], env=env, stdout=subprocess.PIPE,
                               text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l.strip()) for l in app.stdout],
                         daemon=True).start()
        box = xdotool("search", "--sync", "--onlyvisible", "--pid", str(app.pid)).split()[0]
        check(wait_until(lambda: managed(box), 10), "openbox manages the message box")
        check(wait_until(lambda: images_match(capture(box, os.path.join(work, "box.png")),
                                              box_reference), 10),
              "the message box matches its headless drawing")
        xdotool("windowfocus", "--sync", box)
        xdotool("key", "Return")
        check(wait_for_line(lines, "answered", 5) and app.wait(timeout=10) == 0,
              "Return answers the message box")
    finally:
        for process in (app, wm, xvfb):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
