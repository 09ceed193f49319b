#!/usr/bin/python3
"""The vantoro window under Xvfb, inside the lab (lab/lab.sh), driven by xdotool.

Starts its own X server (Xvfb picks a free display) and openbox, then runs
vantoro against the lab's resolvers, list service and NetworkManager (the
real daemon) and clicks through the whole job: the professional view with Ctrl+F5, the
amber line of a switch without a selection, a resolver refresh (fastest row
first, and the chart draws the race), a manual switch (the pair reaches
the daemon and the adapter list shows it), the restore of the adapter's own
pair and the one-click job (the fastest pair reaches the daemon, the log
shows the success line and the chart marks the chosen pair). The close
button must end vantoro with 0.

What the window shows is read from screenshots: each expected row or line is
drawn headless by window-row-ink and looked for in the window's pixels.

Lab: delays "60 10 120 silent"; lab-eth is the busiest.
usage: window_lab_test.py path/to/window-row-ink [SCREENSHOT_TO_KEEP.png]
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../testing"))
from xsession import find_window, start_xvfb, start_window_manager, xdotool, geometry, wait_until  # noqa: E402

failures = []
work = tempfile.mkdtemp(prefix="vantoro-window-lab-")

# Window coordinates of the skin's controls (1200 x 860 with the view shown
# beside the log).
AUTO_DONE = (300, 180)
EXIT = (585, 15)
LOG_AREA = (10, 262, 600, 840)
FRESHEN_DNS = (1150, 679)
FIRST_DNS_ROW = (900, 51)
FIRST_ADAPTER_ROW = (900, 745)
SWITCH = (1060, 835)
RESTORE = (960, 835)
FRESHEN_ADAPTER = (1150, 835)
CHART = (610, 355, 1190, 658)
PROGRESS = (150, 217, 450, 235)
# The log's shades of the info and warning colours.
BLUE, AMBER = "0xFF0B5A99", "0xFF7A4A00"


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def click(window, where):
    g = geometry(window)
    xdotool("mousemove", "--sync", g["X"] + where[0], g["Y"] + where[1])
    xdotool("mousedown", 1)
    xdotool("mouseup", 1)


def screenshot(window, name="shot.png"):
    path = os.path.join(work, name)
    subprocess.run(["import", "-window", str(window), path], check=True, timeout=20,
                   capture_output=True)
    return Image.open(path).convert("RGB")


def ink(row_ink, name, *args):
    path = os.path.join(work, name + ".png")
    subprocess.run([row_ink, path, *args], check=True, timeout=30)
    image = Image.open(path).convert("RGBA")
    pixels = image.load()
    return text_first([(x, y, pixels[x, y][:3]) for y in range(image.height)
                       for x in range(image.width) if pixels[x, y][3] == 255])


def close_enough(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def matches(shot, mask, dy=0, tolerance=28, allowed=3):
    """Whether the row's pixels, moved down by dy, are in the shot: all but a
    few within a small tolerance (the background gradient shifts a little
    with dy). The row's text pixels are tried first, so a wrong place fails
    fast."""
    pixels = shot.load()
    wrong = 0
    for x, y, colour in mask:
        if not (0 <= y + dy < shot.height and close_enough(pixels[x, y + dy], colour, tolerance)):
            wrong += 1
            if wrong > allowed:
                return False
    return True


def text_first(mask):
    counts = {}
    for _, _, colour in mask:
        counts[colour] = counts.get(colour, 0) + 1
    common = max(counts, key=counts.get)
    return sorted(mask, key=lambda p: close_enough(p[2], common, 30))


def find_line(shot, mask, prefix=False):
    """The vertical offset at which a log line drawn as the first line shows
    in the log area, or None. The log scrolls: its scroll bar is left out.
    A prefix ends where its text ends."""
    mask = [p for p in mask if p[0] < 580]
    if prefix:
        background = mask[-1][2]
        end = max(p[0] for p in mask if not close_enough(p[2], background, 30))
        mask = [p for p in mask if p[0] <= end + 1]
    # The glyphs' cores only: the log is tall, and the window's gradient
    # behind a line low in it is lighter than behind the first line, where
    # the mask was drawn.
    background = mask[-1][2]
    mask = [p for p in mask if not close_enough(p[2], background, 100)]
    top = min(p[1] for p in mask)
    bottom = max(p[1] for p in mask) + 1
    for dy in range(LOG_AREA[3] - bottom, LOG_AREA[1] - top - 1, -1):
        if matches(shot, mask, dy):
            return dy
    return None


def buttons_enabled(window):
    """The operation buttons draw dark brown text when enabled, a faint
    brown when not: look for the dark text inside 刷新DNS."""
    shot = screenshot(window, "buttons.png")
    pixels = shot.load()
    left, top = FRESHEN_DNS[0] - 30, FRESHEN_DNS[1] - 10
    dark = sum(1 for x in range(left, left + 60) for y in range(top, top + 20)
               if max(pixels[x, y]) <= 90)
    return dark > 10


def row_selected(window, where):
    """A selected row is filled with the selection blue left of its text."""
    pixels = screenshot(window, "row.png").load()
    return close_enough(pixels[618, where[1]], (0xA9, 0xD2, 0xF5), 12)


CHART_BLUE, CHOSEN = (0x17, 0x68, 0xB0), (0x1E, 0x7B, 0x34)


def chart_bars(window, colour=CHART_BLUE):
    """Pixels of a bar (or mark) colour in the chart."""
    pixels = screenshot(window, "chart.png").load()
    return sum(1 for x in range(CHART[0], CHART[2]) for y in range(CHART[1], CHART[3])
               if pixels[x, y] == colour)


def progress_pixels(window):
    """Pixels of the progress bar's two colours (empty and done) under the
    one-click button."""
    pixels = screenshot(window, "progress.png").load()
    return sum(1 for x in range(PROGRESS[0], PROGRESS[2]) for y in range(PROGRESS[1], PROGRESS[3])
               if pixels[x, y] in ((0xE8, 0xF1, 0xF8), (0x2A, 0x90, 0xC8)))


def nm_state(interface, key):
    """The lab daemon's view (real or stand-in) of the device on `interface`."""
    value = subprocess.run([os.environ["VANTORO_LAB_NM_STATE"], interface, key], check=True,
                           capture_output=True, text=True, timeout=20).stdout.strip()
    return int(value) if key == "writes" else value


def run(row_ink, keep):
    env = dict(os.environ, DISPLAY=display)
    openbox = start_window_manager(env)
    # A window mapped while the window manager is still starting can stay
    # unmapped: start vantoro only once openbox has announced itself.
    check(openbox is not None, "openbox is up")
    log = open(os.path.join(work, "vantoro.log"), "w")
    program = subprocess.Popen([shutil.which("vantoro")], env=env, stdout=log, stderr=log,
                               stdin=subprocess.DEVNULL)
    try:
        window = find_window(env)
        if not check(window is not None, "the window appears"):
            print("vantoro " + ("ended with %s" % program.poll() if program.poll() is not None
                                else "is running"), file=sys.stderr)
            return
        os.environ["DISPLAY"] = display
        g = geometry(window)
        check((g["WIDTH"], g["HEIGHT"]) == (600, 500), f"starts at 600 x 500 ({g['WIDTH']} x {g['HEIGHT']})")

        xdotool("windowactivate", "--sync", window)
        xdotool("key", "--window", window, "ctrl+F5")
        wait_until(lambda: geometry(window)["HEIGHT"] == 860, 5)
        g = geometry(window)
        check((g["WIDTH"], g["HEIGHT"]) == (1200, 860), f"Ctrl+F5: 1200 x 860 ({g['WIDTH']} x {g['HEIGHT']})")
        check(wait_until(lambda: buttons_enabled(window)), "the buttons enable after init")

        click(window, SWITCH)
        amber = ink(row_ink, "amber", "log", "请选择需要切换的网卡", AMBER)
        check(wait_until(lambda: find_line(screenshot(window), amber) is not None, 5),
              "a switch without a selection writes the amber line")

        click(window, FRESHEN_DNS)
        first = ink(row_ink, "dns", "dns", "127.0.0.12", "10 ms relay", "", "4")
        # The measured times vary; the row's address and uptime do not.
        first = [p for p in first if p[0] < 855]
        check(wait_until(lambda: matches(screenshot(window), first), 20),
              "刷新DNS shows the fastest resolver first")
        check(wait_until(lambda: buttons_enabled(window)), "the buttons enable after 刷新DNS")
        check(chart_bars(window) > 200, "the chart draws the measured resolvers")

        click(window, FRESHEN_ADAPTER)
        refreshed = ink(row_ink, "refreshed", "log", "刷新网卡耗时[", BLUE)
        check(wait_until(lambda: find_line(screenshot(window), refreshed, prefix=True) is not None),
              "刷新网卡 writes its duration line")
        check(wait_until(lambda: buttons_enabled(window)), "the buttons enable after 刷新网卡")
        click(window, FIRST_DNS_ROW)
        click(window, FIRST_ADAPTER_ROW)
        click(window, SWITCH)
        check(wait_until(lambda: nm_state("lab-eth", "servers") == "127.0.0.12 198.51.100.53"),
              f"the switch writes the chosen pair ({nm_state('lab-eth', 'servers')})")
        description = f"{nm_state('lab-eth', 'driver')} (lab-eth)"
        switched = ink(row_ink, "adapter", "adapter", description, "127.0.0.12",
                       "198.51.100.53", "3")
        check(wait_until(lambda: matches(screenshot(window), switched)),
              "the refreshed adapter list shows the new pair")
        check(wait_until(lambda: buttons_enabled(window)),
              "the buttons enable once the switch's refresh has ended")

        # The adapter gets its own pair back, so that the one-click job meets
        # servers in use that do not answer and writes the fastest pair.
        click(window, FIRST_ADAPTER_ROW)
        click(window, RESTORE)
        check(wait_until(lambda: nm_state("lab-eth", "servers") == "198.51.100.53 198.51.100.54"),
              f"还原网卡DNS puts back the adapter's own pair ({nm_state('lab-eth', 'servers')})")
        check(wait_until(lambda: buttons_enabled(window)),
              "the buttons enable once the restore's refresh has ended")

        click(window, AUTO_DONE)
        check(wait_until(lambda: progress_pixels(window) > 100, 10),
              "a bar under 一键优化 shows the job's progress")
        if keep:
            screenshot(window, "progress.png").save(keep.replace(".png", "-progress.png"))
        check(wait_until(lambda: nm_state("lab-eth", "servers") == "127.0.0.12 127.0.0.11", 30),
              f"一键优化 writes the fastest pair ({nm_state('lab-eth', 'servers')})")
        success = ink(row_ink, "success", "log", "自动优化DNS成功，耗时[", BLUE)
        check(wait_until(lambda: find_line(screenshot(window), success, prefix=True) is not None, 30),
              "the log shows 自动优化DNS成功，耗时[…ms]")
        check(nm_state("lab-wifi", "writes") == 0 and nm_state("lab-spare", "writes") == 0,
              "no other adapter was written")
        check(wait_until(lambda: progress_pixels(window) == 0, 5), "the bar goes with the job")
        check(wait_until(lambda: chart_bars(window, CHOSEN) > 10, 5),
              "the chart marks the chosen pair after 一键优化")
        if keep:
            click(window, FIRST_DNS_ROW)
            wait_until(lambda: row_selected(window, FIRST_DNS_ROW), 5)
            screenshot(window, "professional_view.png").save(keep)

        xdotool("key", "--window", window, "ctrl+F5")
        wait_until(lambda: geometry(window)["HEIGHT"] == 500, 5)
        g = geometry(window)
        check((g["WIDTH"], g["HEIGHT"]) == (600, 500), f"Ctrl+F5 again: 600 x 500 ({g['WIDTH']} x {g['HEIGHT']})")

        click(window, EXIT)
        try:
            status = program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"the close button ends vantoro with 0 ({status})")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if openbox is not None:
            openbox.terminate()
            openbox.wait()
        log.close()
        if failures:
            print(open(os.path.join(work, "vantoro.log")).read(), file=sys.stderr)


if __name__ == "__main__":
    xvfb, display = start_xvfb("1280x1024")
    try:
        run(os.path.abspath(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else None)
    finally:
        xvfb.terminate()
        xvfb.wait()
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("screenshots kept in " + work, file=sys.stderr)
    sys.exit(1 if failures else 0)
