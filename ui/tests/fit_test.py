#!/usr/bin/python3
"""The window on a laptop's screen and on a screen scaled by 2, as a user meets
them: under Xvfb with openbox, the real window over the scripted selector
(vantoro-scripted-window), driven with xdotool's real mouse and key events.

On a 1366 x 768 screen at scale 1, and on a 2732 x 1536 screen with
GDK_SCALE=2 (the same screen at twice the density):
- with the professional view shown, the window lies on the screen and every
  button of the view is inside it; a click on each does what it is for (the
  lists fill, the export writes its file, the switch and the restore reach the
  selector, whose lines come back on its stdout);
- the chart of the 36 resolvers draws every row with its label and its bars,
  rows at least 16 pixels apart at 1x (measured in the screenshot), and it
  scrolls with the wheel;
- choosing the redirecting resolver and pressing 切换网卡DNS asks first; Return
  or Space in that box writes nothing (the focus opens on 取消), Tab then Return
  confirms and forces the switch;
- Ctrl+A and Ctrl+C put the whole log on the X clipboard (read with xclip).
Without GDK_SCALE, an Xft.dpi of 192 in the X resources draws it at 2x too.

usage: fit_test.py path/to/vantoro-scripted-window [SHOTS_DIR]
SHOTS_DIR keeps the screenshots: the main window at start and after the
one-click job, the view after it and the question box, at each scale.
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../testing"))
from xsession import find_window, geometry, start_window_manager, start_xvfb, wait_until  # noqa: E402

failures = []
THICK_BAR = (0x17, 0x68, 0xB0)


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


class scripted:
    """The program, its stdout read on a thread: the selector's writes and the
    answers to "where"."""

    def __init__(self, program, env):
        self.process = subprocess.Popen([program], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.writes = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line.startswith(("switch ", "restore ")):
                self.writes.append(line)
            else:
                self.lines.put(line)

    def where(self):
        """Where the controls are now, the lists' rows, the chart and the log."""
        self.process.stdin.write("where\n")
        self.process.stdin.flush()
        state = {"at": {}, "rows": {}, "row": {}, "tail": []}
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=1)
            except queue.Empty:
                continue
            words = line.split(" ")
            if words[0] == "end":
                return state
            if words[0] == "at":
                state["at"][words[1]] = tuple(int(v) for v in words[2:6])
            elif words[0] == "rows":
                state["rows"][words[1]] = (int(words[2]), int(words[3]))
            elif words[0] == "row":
                state["row"].setdefault(words[1], {})[int(words[2])] = tuple(
                    int(v) for v in words[3:7])
            elif words[0] == "chart":
                state["chart"] = tuple(int(v) for v in words[1:6])
            elif words[0] == "logline":
                state["tail"].append(" ".join(words[1:]))
            elif words[0] == "log":
                state["log"] = (int(words[1]), " ".join(words[2:]))
            elif words[0] == "enabled":
                state["idle"] = words[1] == "1"
            elif words[0] == "scale":
                state["scale"] = float(words[1])
        raise RuntimeError("no answer to where")


def settled(app, count_before):
    """Waits until the log has grown past `count_before` and no task runs
    (a switch or a restore ends with the adapters' refresh); the state then."""
    return wait_until(lambda: (lambda s: s if s["log"][0] > count_before and s["idle"] else None)(
        app.where()), 15)


def xdo(env, *args):
    return subprocess.run(["xdotool", *map(str, args)], env=env, check=True,
                          capture_output=True, text=True, timeout=10).stdout


def click_at(env, window, x, y):
    g = geometry_in(env, window)
    # --sync waits for the pointer to move: it must not be there already.
    xdo(env, "mousemove", g["X"] + x + 1, g["Y"] + y + 1)
    xdo(env, "mousemove", "--sync", g["X"] + x, g["Y"] + y)
    xdo(env, "mousedown", 1)
    xdo(env, "mouseup", 1)


def drag_corner(env, window, dx, dy):
    """Drags the window's bottom right corner by dx, dy as a user does: the
    window's outermost pixels resize it, and the window manager holds it to
    its least size."""
    g = geometry_in(env, window)
    # Inside the rounded corner, within the resizing edge.
    x, y = g["X"] + g["WIDTH"] - 3, g["Y"] + g["HEIGHT"] - 3
    xdo(env, "mousemove", x - 1, y - 1)
    xdo(env, "mousemove", "--sync", x, y)
    xdo(env, "mousedown", 1)
    steps = 20
    for i in range(1, steps + 1):
        xdo(env, "mousemove", x + dx * i // steps, y + dy * i // steps)
        time.sleep(0.02)
    xdo(env, "mouseup", 1)
    time.sleep(0.3)


def middle(r):
    return (r[0] + r[2]) // 2, (r[1] + r[3]) // 2


def geometry_in(env, window):
    saved = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = env["DISPLAY"]
    try:
        return geometry(window)
    finally:
        if saved is not None:
            os.environ["DISPLAY"] = saved


def shot(env, path):
    subprocess.run(["import", "-window", "root", path], env=env, check=True, timeout=20,
                   capture_output=True)
    return Image.open(path).convert("RGB")


def find_box(env, app, window):
    """The program's other visible window: the question box."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid)],
                           env=env, capture_output=True, text=True).stdout.split()
    others = [w for w in found if w != window]
    return others[0] if others else None


def chart_rows(image, g, chart, bars_left):
    """The rows the screenshot shows in the chart: the tops of the thick bars'
    runs in the column just right of where the bars start."""
    x = g["X"] + bars_left + 1
    tops = []
    inside = False
    for y in range(g["Y"] + chart[1], g["Y"] + chart[3]):
        on = image.getpixel((x, y)) == THICK_BAR
        if on and not inside:
            tops.append(y)
        inside = on
    return tops


def scenario(program, size, scale, shots, work):
    label = f"{size} at {scale}x"
    width, height = (int(v) for v in size.split("x"))
    xvfb, display = start_xvfb(size)
    env = dict(os.environ, DISPLAY=display, HOME=work)
    env.pop("XDG_DOCUMENTS_DIR", None)
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("SDL_VIDEODRIVER", None)
    if scale != 1:
        env["GDK_SCALE"] = str(scale)
    else:
        env.pop("GDK_SCALE", None)
    wm = start_window_manager(env)
    app = None
    try:
        if not check(wm is not None, f"{label}: openbox is up"):
            return
        app = scripted(program, env)
        window = find_window(env)
        if not check(window is not None, f"{label}: the window appears"):
            return
        state = app.where()
        check(state.get("scale") == scale, f"{label}: the window is drawn at {scale}x "
              f"({state.get('scale')})")
        time.sleep(0.3)
        if shots:
            shot(env, os.path.join(shots, f"main-{size}-{scale}x.png"))

        xdo(env, "key", "--window", window, "ctrl+F5")
        g = wait_until(lambda: (lambda now: now if now["WIDTH"] > 600 * scale else None)(
            geometry_in(env, window)), 10) or geometry_in(env, window)
        check(g["X"] >= 0 and g["Y"] >= 0 and g["X"] + g["WIDTH"] <= width and
              g["Y"] + g["HEIGHT"] <= height,
              f"{label}: with the view the window is on the screen ({g['WIDTH']}x{g['HEIGHT']} "
              f"at {g['X']},{g['Y']})")
        state = app.where()
        buttons = ["export_btn", "freshen_dns_btn", "restore_adapter_dns_btn",
                   "switch_adapter_dns_btn", "freshen_adapter_btn", "auto_done_btn", "exit_btn"]
        for name in buttons:
            r = state["at"][name]
            check(r[2] > r[0] and r[0] >= 0 and r[1] >= 0 and r[2] <= g["WIDTH"] and
                  r[3] <= g["HEIGHT"], f"{label}: {name} is whole inside the window {r}")

        # Resized as far down as it goes (the least size fits 1280 x 720 with
        # a panel), the buttons stay whole and the lists and chart give up
        # the room; grown again, they take it back.
        big = (state["at"]["dns_info_list"], state["at"]["dns_chart"])
        drag_corner(env, window, -400 * scale, -400 * scale)
        small = wait_until(lambda: (lambda s: s if s["at"]["dns_chart"] != big[1] else None)(
            app.where()), 10) or app.where()
        gs = geometry_in(env, window)
        check((gs["WIDTH"], gs["HEIGHT"]) == (1160 * scale, 560 * scale),
              f"{label}: the least size is 1160 x 560 at 1x ({gs['WIDTH']}x{gs['HEIGHT']})")
        for name in buttons:
            r = small["at"][name]
            check(r[2] > r[0] and r[2] <= gs["WIDTH"] and r[3] <= gs["HEIGHT"],
                  f"{label}: at the least size {name} is whole inside the window {r}")
        check(small["at"]["dns_info_list"][3] < big[0][3] and
              small["at"]["dns_chart"][3] - small["at"]["dns_chart"][1] <
              big[1][3] - big[1][1],
              f"{label}: the list and the chart give up room ({small['at']['dns_chart']})")
        drag_corner(env, window, g["WIDTH"] - gs["WIDTH"], g["HEIGHT"] - gs["HEIGHT"])
        state = wait_until(lambda: (lambda s: s if s["at"]["dns_chart"] == big[1] else None)(
            app.where()), 10) or app.where()
        check(state["at"]["dns_chart"] == big[1], f"{label}: grown again, they take it back")

        # 刷新DNS fills the list and the chart with the 36 resolvers.
        click_at(env, window, *middle(state["at"]["freshen_dns_btn"]))
        state = wait_until(lambda: (lambda s: s if s["rows"]["dns_info_list"][0] == 36 and any(
            line.startswith("刷新DNS列表耗时") for line in s["tail"]) else None)(app.where()),
            20) or app.where()
        check(state["rows"]["dns_info_list"][0] == 36 and state["chart"][0] == 36,
              f"{label}: 刷新DNS fills the list and the chart ({state['rows']['dns_info_list']}, "
              f"{state['chart']})")

        # The chart's rows, measured in the screenshot.
        time.sleep(0.3)
        image = shot(env, os.path.join(work, "chart.png"))
        chart = state["at"]["dns_chart"]
        tops = chart_rows(image, g, chart, state["chart"][4])
        gaps = [b - a for a, b in zip(tops, tops[1:])]
        check(len(tops) >= 5 and gaps and min(gaps) >= 16 * scale,
              f"{label}: the chart's rows are at least {16 * scale} pixels apart "
              f"({len(tops)} rows shown, pitch {sorted(set(gaps))})")
        label_area = (g["X"] + chart[0] + 10 * scale, g["X"] + state["chart"][4] - 4)
        # Rows the chart's bottom edge cuts are left out.
        tops = [t for t in tops if t + 18 * scale <= g["Y"] + chart[3]]
        labelled = 0
        for top in tops:
            row = [image.getpixel((x, y)) for x in range(*label_area)
                   for y in range(top - 4 * scale, top + 8 * scale)]
            labelled += any(max(p) < 120 for p in row)
        check(labelled == len(tops), f"{label}: every shown chart row has its label "
              f"({labelled} of {len(tops)})")
        check(state["chart"][3] > 0, f"{label}: the rows that do not fit scroll "
              f"(range {state['chart'][3]})")
        x, y = middle(chart)
        gx = geometry_in(env, window)
        xdo(env, "mousemove", "--sync", gx["X"] + x, gx["Y"] + y)
        xdo(env, "click", 5)
        scrolled = wait_until(lambda: app.where()["chart"][2] > 0, 5)
        check(bool(scrolled), f"{label}: the wheel scrolls the chart")

        # 刷新网卡, 导出, then a switch and a restore of the selected rows.
        click_at(env, window, *middle(state["at"]["freshen_adapter_btn"]))
        check(wait_until(lambda: app.where()["log"][1].startswith("刷新网卡耗时"), 10),
              f"{label}: 刷新网卡 refreshes the adapters")
        click_at(env, window, *middle(state["at"]["export_btn"]))
        exported = wait_until(lambda: app.where()["log"][1].startswith("测速结果已导出到"), 10)
        files = os.listdir(os.path.join(work, "Documents")) if os.path.isdir(
            os.path.join(work, "Documents")) else []
        check(bool(exported) and any(f.endswith(".csv") for f in files),
              f"{label}: 导出 writes the CSV ({files})")
        state = app.where()
        click_at(env, window, *middle(state["row"]["dns_info_list"][0]))
        click_at(env, window, *middle(state["row"]["adapter_info_list"][0]))
        click_at(env, window, *middle(state["at"]["switch_adapter_dns_btn"]))
        check(wait_until(lambda: "switch 3 127.0.0.10 force=0 tls=" in app.writes, 10),
              f"{label}: 切换网卡DNS switches the selected adapter ({app.writes})")
        state = settled(app, state["log"][0])
        click_at(env, window, *middle(state["row"]["adapter_info_list"][0]))
        click_at(env, window, *middle(state["at"]["restore_adapter_dns_btn"]))
        check(wait_until(lambda: "restore 3" in app.writes, 10),
              f"{label}: 还原网卡DNS restores the selected adapter ({app.writes})")
        state = settled(app, state["log"][0])

        # The redirecting resolver (the fourth row) asks first.
        click_at(env, window, *middle(state["row"]["dns_info_list"][3]))
        click_at(env, window, *middle(state["row"]["adapter_info_list"][0]))
        for answer in ("Return", "space"):
            writes = len(app.writes)
            click_at(env, window, *middle(state["at"]["switch_adapter_dns_btn"]))
            box = wait_until(lambda: find_box(env, app, window), 10)
            said = "" if box is not None else f" (the log ends {app.where()['tail']})"
            if not check(box is not None, f"{label}: the switch to a redirector asks first{said}"):
                return
            if shots and answer == "Return":
                shot(env, os.path.join(shots, f"confirm-{size}-{scale}x.png"))
            # Real key events (XTEST) to the box, which has the focus.
            xdo(env, "windowfocus", "--sync", box)
            xdo(env, "key", answer)
            gone = wait_until(lambda: find_box(env, app, window) is None, 10)
            check(gone and wait_until(lambda: app.where()["log"][1] == "已取消切换网卡DNS", 5),
                  f"{label}: {answer} in the box answers 取消")
            time.sleep(0.3)
            check(len(app.writes) == writes, f"{label}: {answer} in the box writes nothing "
                  f"({app.writes[writes:]})")
        click_at(env, window, *middle(state["at"]["switch_adapter_dns_btn"]))
        box = wait_until(lambda: find_box(env, app, window), 10)
        if box:
            xdo(env, "windowfocus", "--sync", box)
            xdo(env, "key", "Tab")
            xdo(env, "key", "Return")
        check(wait_until(lambda: "switch 3 127.0.0.13 force=1 tls=" in app.writes, 10),
              f"{label}: Tab then Return confirms, and the switch is forced ({app.writes[-1:]})")
        state = settled(app, state["log"][0])

        # The one-click job, then the picture of the view after it.
        click_at(env, window, *middle(state["at"]["auto_done_btn"]))
        check(wait_until(lambda: any(line.startswith("自动优化DNS成功") for line in
                                     app.where()["tail"]), 20),
              f"{label}: the one-click job runs to its end")
        time.sleep(0.5)
        if shots:
            shot(env, os.path.join(shots, f"professional-{size}-{scale}x.png"))
            xdo(env, "key", "--window", window, "ctrl+F5")
            wait_until(lambda: geometry_in(env, window)["WIDTH"] == 600 * scale, 10)
            time.sleep(0.5)
            shot(env, os.path.join(shots, f"main-after-job-{size}-{scale}x.png"))
            xdo(env, "key", "--window", window, "ctrl+F5")
            wait_until(lambda: geometry_in(env, window)["WIDTH"] > 600 * scale, 10)
            state = settled(app, 0)

        # Ctrl+A and Ctrl+C put the log on the X clipboard, a line a line.
        xdo(env, "windowfocus", "--sync", window)
        xdo(env, "key", "ctrl+a")
        xdo(env, "key", "ctrl+c")
        expected = app.where()["tail"][-1]
        copied = wait_until(lambda: subprocess.run(
            ["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True,
            text=True, timeout=10).stdout, 5)
        lines = copied.splitlines() if copied else []
        check(len(lines) >= 10 and lines[0].startswith("刷新网卡耗时") and lines[-1] == expected,
              f"{label}: Ctrl+A, Ctrl+C copy the log ({len(lines)} lines, last {lines[-1:]})")

        click_at(env, window, *middle(state["at"]["exit_btn"]))
        try:
            status = app.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"{label}: the close button ends the window with 0 ({status})")
    finally:
        if app is not None and app.process.poll() is None:
            app.process.kill()
            app.process.wait()
        if wm is not None:
            wm.terminate()
            wm.wait()
        xvfb.terminate()
        xvfb.wait()


def xft_dpi(program):
    """Without GDK_SCALE, the X resource Xft.dpi gives the scale, as the
    desktop's settings daemon sets it."""
    xvfb, display = start_xvfb("2732x1536")
    env = {k: v for k, v in os.environ.items() if k not in ("GDK_SCALE", "SDL_VIDEODRIVER")}
    env["DISPLAY"] = display
    app = None
    # Xvfb resets, and forgets the root's properties, when its last client
    # goes: a client that only watches keeps the resources in place.
    watcher = subprocess.Popen(["xprop", "-root", "-spy", "RESOURCE_MANAGER"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    watcher.stdout.readline()  # its first report: it is connected
    try:
        subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                        "RESOURCE_MANAGER", "Xft.antialias:\t1\nXft.dpi:\t192\n"], env=env,
                       check=True, timeout=10)
        app = scripted(program, env)
        window = find_window(env)
        if check(window is not None, "Xft.dpi 192: the window appears"):
            state = app.where()
            check(state.get("scale") == 2, f"Xft.dpi 192: the window is drawn at 2x "
                  f"({state.get('scale')}, {state['at']['auto_done_btn']})")
            g = geometry_in(env, window)
            check((g["WIDTH"], g["HEIGHT"]) == (1200, 1000),
                  f"Xft.dpi 192: the window is 1200 x 1000 ({g['WIDTH']}x{g['HEIGHT']})")
    finally:
        if app is not None and app.process.poll() is None:
            app.process.kill()
            app.process.wait()
        watcher.kill()
        watcher.wait()
        xvfb.terminate()
        xvfb.wait()


def main():
    program = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    if shots:
        os.makedirs(shots, exist_ok=True)
    for size, scale in (("1366x768", 1), ("2732x1536", 2)):
        work = tempfile.mkdtemp(prefix="vantoro-fit-")
        try:
            scenario(program, size, scale, shots, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    xft_dpi(program)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
