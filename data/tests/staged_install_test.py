#!/usr/bin/python3
"""Vantoro installed into a temporary prefix and then moved to another folder,
as a person or a package would meet it.

  staged_install_test.py BUILD_DIR files     what is installed, and that it is valid
  staged_install_test.py BUILD_DIR programs  the four programs run from the moved tree
  staged_install_test.py BUILD_DIR listd     the installed list service, also socket-activated
  staged_install_test.py BUILD_DIR window    the window under Xvfb: its icon and WM class

Every part installs afresh with `cmake --install`, moves the tree and removes
it again. Nothing here touches the machine's own network or system bus: the
programs get a bus address that leads nowhere and listen on loopback only.
"""
import atexit
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../testing"))
from xsession import find_window, start_xvfb, start_window_manager, wait_until  # noqa: E402

PROGRAMS = ("vantoro", "vantoro-cli", "tessaro", "vantoro-listd")
ID = "org.vantoro.Vantoro"
EXPECTED_FILES = sorted(
    [f"bin/{p}" for p in PROGRAMS]
    + ["share/vantoro/dns_list.json",
       "share/locale/en/LC_MESSAGES/vantoro.mo",
       f"share/applications/{ID}.desktop",
       f"share/metainfo/{ID}.metainfo.xml",
       f"share/icons/hicolor/scalable/apps/{ID}.svg"]
    + [f"share/icons/hicolor/{s}x{s}/apps/{ID}.png" for s in (16, 24, 32, 48, 64, 128, 256)]
    + [f"share/man/man1/{p}.1" for p in PROGRAMS]
    + ["share/man/zh_CN/man1/vantoro.1"]
    + ["lib/systemd/system/vantoro-listd.socket", "lib/systemd/system/vantoro-listd.service"])

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def quiet_environment(work):
    """The environment every installed program runs in: no display unless a
    part adds one, a system bus that does not exist, a list host nobody
    listens on."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "LISTEN_FDS", "LISTEN_PID")}
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(work, "no-bus")
    env["VANTORO_LIST_HOST"] = "127.0.0.1:9"
    return env


def staged_tree(build, work):
    """Installs into WORK/staged, moves it to WORK/moved and returns that."""
    staged = os.path.join(work, "staged")
    subprocess.run(["cmake", "--install", build, "--prefix", staged], check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    moved = os.path.join(work, "moved")
    os.rename(staged, moved)
    return moved


def installed_files(tree):
    found = []
    for folder, _, names in os.walk(tree):
        found += [os.path.relpath(os.path.join(folder, n), tree) for n in names]
    return sorted(found)


def files(tree, build, env):
    present = installed_files(tree)
    check(present == EXPECTED_FILES,
          "exactly the programs, data, desktop files, icons, manual pages and units are "
          f"installed (extra: {sorted(set(present) - set(EXPECTED_FILES))}, "
          f"missing: {sorted(set(EXPECTED_FILES) - set(present))})")
    for program in PROGRAMS:
        check(os.access(os.path.join(tree, "bin", program), os.X_OK), f"{program} is executable")

    desktop = os.path.join(tree, f"share/applications/{ID}.desktop")
    run = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    check(run.returncode == 0 and run.stdout.strip() == "",
          f"desktop-file-validate passes without a hint ({run.stdout.strip()!r})")
    with open(desktop, encoding="utf-8") as entry:
        text = entry.read()
    for line in ("Exec=vantoro", f"Icon={ID}", "StartupWMClass=Vantoro"):
        check(re.search("^" + re.escape(line) + "$", text, re.M) is not None,
              f"the desktop entry has {line}")
    for key in ("Name", "Comment"):
        check(re.search("^" + key + r"=[\x20-\x7e]+$", text, re.M) is not None,
              f"the desktop entry has an English {key}")
        check(re.search("^" + key + r"\[zh_CN\]=.*[\u4e00-\u9fff]", text, re.M) is not None,
              f"the desktop entry has a Chinese {key}")

    metainfo = os.path.join(tree, f"share/metainfo/{ID}.metainfo.xml")
    run = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True,
                         text=True)
    check(run.returncode == 0, f"appstreamcli validate --no-net passes ({run.stdout.strip()!r})")
    with open(metainfo, encoding="utf-8") as component:
        text = component.read()
    for element in ("name", "summary", "p", "caption"):
        check(re.search(f"<{element}>[^<]*[A-Za-z]", text) is not None
              and re.search(f'<{element} xml:lang="zh-CN">\\s*[^<]*[\u4e00-\u9fff]', text)
              is not None, f"the metainfo has its {element} in English and in zh-CN")

    pages = [(f"share/man/man1/{p}.1", "EXIT STATUS") for p in PROGRAMS]
    pages.append(("share/man/zh_CN/man1/vantoro.1", "退出状态"))
    for name, heading in pages:
        page = os.path.join(tree, name)
        run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page],
                             capture_output=True, text=True,
                             env=dict(env, MANPAGER="cat", MANWIDTH="80", LC_ALL="C.UTF-8"))
        check(run.returncode == 0 and run.stderr == "" and heading in run.stdout,
              f"man page {name} renders without a warning ({run.stderr.strip()!r})")

    # The units name the program by its installed path; check them against
    # the moved tree.
    units = os.path.join(os.path.dirname(tree), "units")
    os.makedirs(units)
    for unit in ("vantoro-listd.socket", "vantoro-listd.service"):
        with open(os.path.join(tree, "lib/systemd/system", unit)) as source:
            text = source.read()
        exec_lines = re.findall(r"^ExecStart=(\S+)", text, re.M)
        if unit.endswith(".service"):
            check(len(exec_lines) == 1 and exec_lines[0].endswith("/bin/vantoro-listd"),
                  f"the service starts the installed vantoro-listd ({exec_lines})")
            text = re.sub(r"^ExecStart=\S+", "ExecStart=" + os.path.join(tree, "bin/vantoro-listd"),
                          text, flags=re.M)
        with open(os.path.join(units, unit), "w") as copy:
            copy.write(text)
    run = subprocess.run(["systemd-analyze", "verify", "--man=no", os.path.join(units, "vantoro-listd.socket"),
                          os.path.join(units, "vantoro-listd.service")],
                         capture_output=True, text=True, env=dict(env, SYSTEMD_LOG_LEVEL="warning"))
    problems = [line for line in run.stderr.splitlines() if "vantoro-listd" in line]
    check(run.returncode == 0 and not problems,
          f"systemd-analyze verify accepts the units ({run.stderr.strip()!r})")


def programs(tree, build, env):
    def run(program, *arguments, extra=None):
        return subprocess.run([os.path.join(tree, "bin", program), *arguments],
                              capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL, env=dict(env, **(extra or {})))

    result = run("vantoro-cli", "--help")
    check(result.returncode == 0 and result.stdout.startswith("usage: vantoro-cli"),
          f"vantoro-cli --help ({result.returncode})")
    # The moved tree's own catalogue: an English locale (not generated on
    # the machine, which must not matter) gets English, Chinese and no
    # locale the seed's line. No system bus: the failure names NetworkManager.
    for locale, line in (("en_US.UTF-8", "Refreshing the adapters failed-->"
                                         "[NetworkManager cannot be reached over D-Bus]"),
                         ("de_DE.UTF-8", "Refreshing the adapters failed-->"
                                         "[NetworkManager cannot be reached over D-Bus]"),
                         ("zh_CN.UTF-8", "刷新网卡失败-->[无法连接NetworkManager]"),
                         ("", "刷新网卡失败-->[无法连接NetworkManager]")):
        quiet = {k: v for k, v in env.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANGUAGE")}
        result = subprocess.run([os.path.join(tree, "bin", "vantoro-cli"), "adapters"],
                                capture_output=True, text=True, timeout=30,
                                stdin=subprocess.DEVNULL, env=dict(quiet, LANG=locale))
        check(result.returncode == 4 and result.stderr.endswith(line + "\n"),
              f"vantoro-cli adapters under LANG={locale or '(empty)'} ends with {line!r} "
              f"({result.returncode}, {result.stderr.strip()[-120:]!r})")
    result = run("vantoro-listd", "--help")
    check(result.returncode == 0 and result.stdout.startswith("usage: vantoro-listd"),
          f"vantoro-listd --help ({result.returncode})")
    # tessaro prints its usage for --help and then, finding no target, ends
    # with its error status; the usage is what shows that it runs.
    result = run("tessaro", "--help")
    check("Usage: Tessaro [-options] domain target" in result.stdout + result.stderr,
          f"tessaro --help prints its usage ({result.returncode})")
    # The window takes no options; without a display it says so in one line
    # and ends with 1.
    result = run("vantoro", "--help", extra={"SDL_VIDEODRIVER": "x11"})
    check(result.returncode == 1 and result.stderr.startswith("vantoro: no display found"),
          f"vantoro without a display says why and ends with 1 ({result.returncode}, "
          f"{result.stderr.strip()!r})")


def get_list(address):
    with urllib.request.urlopen(f"http://{address}/Api/getLdns", timeout=10) as answer:
        return answer.status, answer.read()


class served_by:
    """A vantoro-listd process. It prints the address it serves on as its first
    line; under systemd-socket-activate that line comes only once the first
    client has connected, so it is read on demand. A check that raises before
    stop() must not leave the service running behind the test."""

    started = []

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True,
                                        stdin=subprocess.DEVNULL)
        self.line = None
        served_by.started.append(self.process)

    @staticmethod
    def kill_leftovers():
        for process in served_by.started:
            if process.poll() is None:
                process.kill()
                process.wait()

    def announced(self):
        """The file and address of the first line, (None, None) when it ended first."""
        if self.line is None:
            self.line = self.process.stdout.readline()
        match = re.search(r"serving (.*) on http://([^/]+)/Api/getLdns", self.line)
        return (match.group(1), match.group(2)) if match else (None, None)

    def stop(self):
        self.process.terminate()
        status = self.process.wait(timeout=15)
        self.stderr = self.process.stderr.read()
        return status


def listening_sockets():
    return subprocess.run(["ss", "-Htln"], capture_output=True, text=True).stdout


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


atexit.register(served_by.kill_leftovers)


def listd(tree, build, env):
    program = os.path.join(tree, "bin/vantoro-listd")
    installed = os.path.join(tree, "share/vantoro/dns_list.json")
    with open(installed, "rb") as shipped:
        original = shipped.read()

    service = served_by([program, "--listen", "127.0.0.1:0"], env)
    file, address = service.announced()
    check(file == installed, f"with no FILE it serves the installed list ({service.line!r})")
    if address:
        check(get_list(address) == (200, original), "it answers with the installed list")
    service.stop()

    changed = {"status": "success",
               "data": [{"view_name": "changed", "info": [{"vip": "127.0.0.53", "uptime": "1"}]}]}
    with open(installed, "w") as out:
        json.dump(changed, out)
    service = served_by([program, "--listen", "127.0.0.1:0"], env)
    _, address = service.announced()
    if check(address is not None, "it starts on the changed installed list"):
        status, body = get_list(address)
        check(status == 200 and json.loads(body) == changed, "the change is served")
    check(service.stop() == 0, "it ends with 0 on SIGTERM")

    # systemd-socket-activate binds, waits for the first client and only then
    # starts the program with the socket. A port taken between free_port()
    # and its bind makes it end at once: retry with another.
    for attempt in range(5):
        port = free_port()
        service = served_by(["systemd-socket-activate", "-l", f"127.0.0.1:{port}", program], env)
        listening = wait_until(lambda: service.process.poll() is not None or
                               f"127.0.0.1:{port} " in listening_sockets(), 10)
        if service.process.poll() is None and listening:
            break
        service.stop()
    status, body = get_list(f"127.0.0.1:{port}")
    check(status == 200 and json.loads(body) == changed,
          "the socket-activated service serves the installed list")
    file, address = service.announced()
    check(file == installed and address == f"127.0.0.1:{port}",
          f"it serves on the socket handed over ({service.line!r})")
    service.stop()

    # Sockets it cannot serve on are refused with the reason, after the
    # first client has made systemd-socket-activate start it.
    refusals = [
        ("two sockets", lambda a, b: ["-l", a, "-l", b, program], 1, "exactly one"),
        ("a datagram socket", lambda a, b: ["-d", "-l", a, program], 1,
         "not a listening TCP socket"),
        ("--listen as well", lambda a, b: ["-l", a, program, "--listen", "127.0.0.1:0"], 2,
         "--listen cannot be used"),
    ]
    for what, arguments, status, reason in refusals:
        first, second = f"127.0.0.1:{free_port()}", f"127.0.0.1:{free_port()}"
        activator = subprocess.Popen(["systemd-socket-activate", *arguments(first, second)],
                                     env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True,
                                     stdin=subprocess.DEVNULL)
        try:
            host, port = first.split(":")
            datagram = "-d" in arguments(first, second)
            kind = socket.SOCK_DGRAM if datagram else socket.SOCK_STREAM

            def poke():
                # Any traffic on the socket makes the activator start the program.
                with socket.socket(socket.AF_INET, kind) as client:
                    try:
                        client.connect((host, int(port)))
                        client.send(b"x")
                    except OSError:
                        pass
                return activator.poll() is not None

            ended = wait_until(poke, 15, 0.2)
            error = activator.stderr.read() if ended else ""
            check(ended and activator.returncode == status and reason in error,
                  f"handed {what}: refused with {status} and the reason "
                  f"({activator.returncode}, {error.strip().splitlines()[-1:]!r})")
        finally:
            if activator.poll() is None:
                activator.kill()
                activator.wait()

    # Without its installed list the moved program must not fall back to
    # the source tree.
    os.remove(installed)
    result = subprocess.run([program, "--listen", "127.0.0.1:0"], env=env, capture_output=True,
                            text=True, timeout=30, stdin=subprocess.DEVNULL)
    check(result.returncode == 1 and "none installed" in result.stderr
          and installed in result.stderr,
          f"without the installed list it refuses to start and names the path ({result.stderr.strip()!r})")


def icon_numbers(window_id, env):
    """The window's _NET_WM_ICON as xprop prints its numbers; empty when unset."""
    out = subprocess.run(["xprop", "-id", window_id, "-notype", "-f", "_NET_WM_ICON", "32c",
                          "_NET_WM_ICON"], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    _, equals, numbers = out.partition("=")
    return numbers.strip() if equals else ""


def window(tree, build, env):
    xvfb, display = start_xvfb()
    env = dict(env, DISPLAY=display)
    openbox = start_window_manager(env)
    program = None
    try:
        # A window mapped while the window manager is still starting can stay
        # unmapped: start vantoro only once openbox has announced itself.
        check(openbox is not None, "openbox is up")
        program = subprocess.Popen([os.path.join(tree, "bin/vantoro")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                   stdin=subprocess.DEVNULL)
        window_id = find_window(env)
        if not check(window_id is not None, "the installed window opens"):
            return

        def prop(name):
            return subprocess.run(["xprop", "-id", window_id, name], env=env,
                                  capture_output=True, text=True, timeout=10).stdout.strip()

        wm_class = prop("WM_CLASS")
        check(wm_class == 'WM_CLASS(STRING) = "vantoro", "Vantoro"',
              "its WM class is vantoro / Vantoro, the desktop entry's StartupWMClass "
              f"({wm_class!r})")
        # openbox gives a window without an icon its own default one, so an
        # icon alone proves nothing: it must differ from what a window that
        # sets none (xmessage) gets from the same window manager.
        reference = subprocess.Popen(["xmessage", "-name", "icon-reference", "reference"],
                                     env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        try:
            other = wait_until(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--classname", "^icon-reference$"],
                env=env, capture_output=True, text=True).stdout.split())
            default_icon = wait_until(lambda: other and icon_numbers(other[0], env), 10)
        finally:
            reference.terminate()
            reference.wait()
        icon = icon_numbers(window_id, env)
        check(bool(default_icon), "the window manager's default icon is known")
        check(bool(icon) and icon != default_icon,
              f"it sets its own icon, _NET_WM_ICON ({len(icon or '')} characters, "
              f"{'the same as' if icon == default_icon else 'unlike'} the window manager's default)")
    finally:
        if program is not None:
            program.terminate()
            try:
                program.wait(timeout=15)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        if openbox is not None:
            openbox.terminate()
            openbox.wait()
        xvfb.terminate()
        xvfb.wait()


PARTS = {"files": files, "programs": programs, "listd": listd, "window": window}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in PARTS:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vantoro-staged-")
    try:
        tree = staged_tree(build, work)
        PARTS[sys.argv[2]](tree, build, quiet_environment(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)
