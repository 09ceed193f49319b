#!/usr/bin/python3
"""vantoro-cli at its edges, run as a user meets it: the real program against
a real dnsmasq and the real list service, in a network namespace of the
test's own (routes and nft reject rules there make resolvers the kernel
cannot reach), and on a real terminal (tmux, whose screen is read back) or a
pseudo-terminal.

usage: cli_edges_test.py BUILD_DIR CASE
Exits 0 when the case holds, 1 when it fails, 77 when it cannot run here.
"""

import json
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unicodedata

SKIP = 77
TEST_DOMAIN = "www.vantoro.test"
GOOD_RESOLVER = "127.0.0.2"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def expect(condition, message):
    if not condition:
        fail(message)
    return condition


def into_private_namespace():
    """Re-runs this script in a network namespace of its own with loopback up."""
    if os.environ.get("VANTORO_CLI_EDGES_NS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        print("skipped: a private network namespace needs root and unshare")
        sys.exit(SKIP)
    env = dict(os.environ, VANTORO_CLI_EDGES_NS="1")
    completed = subprocess.run(["unshare", "--net", "--", sys.executable] + sys.argv, env=env)
    sys.exit(completed.returncode)


def dns_query(name, query_id=b"\x12\x34"):
    question = b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0"
    return query_id + b"\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00" + question + b"\x00\x01\x00\x01"


def answers(address, name):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.2)
        try:
            s.sendto(dns_query(name), (address, 53))
            reply = s.recv(512)
        except OSError:
            return False
        return len(reply) > 12 and reply[:2] == b"\x12\x34" and reply[7] > 0


class lab:
    """dnsmasq on GOOD_RESOLVER:53 and vantoro-listd serving `entries`, a
    list of {"vip": .., "uptime": .., ["tls_name": ..]} in one view (or
    (view, entry) pairs)."""

    def __init__(self, build, entries, view="lab-north"):
        self.build = build
        self.folder = tempfile.mkdtemp(prefix="vantoro-cli-edges-")
        self.processes = []
        self.processes.append(subprocess.Popen(
            ["dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv",
             "--no-hosts", "--no-poll", "--bind-interfaces", "--listen-address=" + GOOD_RESOLVER,
             "--port=53", "--pid-file=", "--address=/vantoro.test/192.0.2.10",
             # Its whole internet: names under com and net, where the names
             # that exist nowhere are asked, are NXDOMAIN at once.
             "--local=/nx.vantoro.test/", "--local=/com/", "--local=/net/",
             "--log-facility=" + os.path.join(self.folder, "dns.log")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while not answers(GOOD_RESOLVER, TEST_DOMAIN):
            if time.monotonic() > deadline:
                raise RuntimeError("dnsmasq did not answer")
            time.sleep(0.05)
        document = {"status": "success", "data": [{"view_name": view, "info": entries}]}
        list_file = os.path.join(self.folder, "list.json")
        with open(list_file, "w", encoding="utf-8") as out:
            json.dump(document, out, ensure_ascii=True)
        listd = subprocess.Popen(
            [os.path.join(build, "dnslist/listd/vantoro-listd"), "--listen", "127.0.0.1:0",
             list_file], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(listd)
        line = listd.stdout.readline()
        found = re.search(r"://(127\.0\.0\.1:\d+)/Api/getLdns", line)
        if not found:
            raise RuntimeError("vantoro-listd did not start: " + line)
        self.list_host = found.group(1)

    def env(self):
        env = dict(os.environ)
        env.update({
            "VANTORO_LIST_HOST": self.list_host,
            "VANTORO_TEST_DOMAIN": TEST_DOMAIN,
            "VANTORO_UNCACHED_ZONE": "nx.vantoro.test",
            # Nowhere: the adapters are not this test's business, and the
            # machine's own bus must never be asked.
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.folder, "no-bus"),
            "LC_ALL": "C",
        })
        for name in ("VANTORO_LIST_URL", "VANTORO_LIST_CA", "VANTORO_DOT_CA"):
            env.pop(name, None)
        return env

    def cli(self):
        return os.path.join(self.build, "cli/vantoro-cli")

    def close(self):
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            process.wait(5)
        shutil.rmtree(self.folder, ignore_errors=True)


def run_commands(commands):
    for command in commands:
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)


UNREACHABLE = {
    "192.0.2.53": "no route",
    "10.53.0.255": "the subnet's broadcast",
    "198.51.100.53": "a prohibit route",
    "203.0.113.53": "a blackhole route",
    "100.64.0.53": "an unreachable route",
}
REJECTED = {
    "127.0.3.1": "ICMP protocol unreachable",
    "127.0.3.3": "ICMP host isolated",
}


def case_unreachable_entries(build):
    """One unreachable entry among good ones: the job goes on, with rows and
    exit 0 for dns. (auto, with no NetworkManager here, ends before any
    probe: case_without_network_manager.)"""
    run_commands([
        "ip addr add 10.53.0.1/24 dev lo",
        "ip route add prohibit 198.51.100.0/24",
        "ip route add blackhole 203.0.113.0/24",
        "ip route add unreachable 100.64.0.0/16",
    ])
    unreachable = dict(UNREACHABLE)
    if shutil.which("nft"):
        run_commands([
            "nft add table inet edges",
            "nft 'add chain inet edges input { type filter hook input priority 0; }'",
            "nft add rule inet edges input ip daddr 127.0.3.1 udp dport 53 "
            "reject with icmp type prot-unreachable",
            "nft add rule inet edges input ip daddr 127.0.3.3 udp dport 53 reject with icmp type 8",
        ])
        unreachable.update(REJECTED)
    else:
        print("note: nft is not installed; the ICMP rows are left out")
    entries = [{"vip": address, "uptime": what} for address, what in unreachable.items()]
    entries.append({"vip": GOOD_RESOLVER, "uptime": "good"})
    fixture = lab(build, entries)
    try:
        dns = subprocess.run([fixture.cli(), "dns", "--parallel", "8"], env=fixture.env(),
                             capture_output=True, text=True, timeout=120)
        expect(dns.returncode == 0, f"dns exit status {dns.returncode}, expected 0:\n{dns.stderr}")
        expect("本机资源不足" not in dns.stderr, "dns blamed this machine")
        rows = {line.split("\t")[0]: line.split("\t") for line in dns.stdout.splitlines()}
        for address in list(unreachable) + [GOOD_RESOLVER]:
            expect(address in rows, f"no row for {address}:\n{dns.stdout}")
        if expect(GOOD_RESOLVER in rows, "the good resolver has no row"):
            expect(rows[GOOD_RESOLVER][4] != "-", f"the good resolver is not ranked: {rows}")
        for address in unreachable:
            if address in rows:
                expect(rows[address][4] == "-", f"{address} is ranked: {rows[address]}")

    finally:
        fixture.close()


class tmux_screen:
    """A tmux session of its own running one command at a given size."""

    def __init__(self, command, env, columns, rows=200):
        self.folder = tempfile.mkdtemp(prefix="vantoro-tmux-")
        self.socket = os.path.join(self.folder, "socket")
        self.status_file = os.path.join(self.folder, "status")
        script = os.path.join(self.folder, "run.sh")
        with open(script, "w") as out:
            out.write("#!/bin/sh\n" + " ".join("'" + part + "'" for part in command) +
                      f"\necho $? > '{self.status_file}'\nexec sleep 600\n")
        os.chmod(script, 0o755)
        subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "new-session", "-d",
                        "-x", str(columns), "-y", str(rows), script], env=env, check=True)

    def resize(self, columns):
        subprocess.run(["tmux", "-S", self.socket, "resize-window", "-x", str(columns)],
                       check=True)

    def rows(self, joined=False):
        """The screen and its history as the terminal shows them, one row a line
        (with `joined`, rows the terminal wrapped are one line again)."""
        command = ["tmux", "-S", self.socket, "capture-pane", "-p", "-S", "-"]
        if joined:
            command.append("-J")
        shown = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        return [row.rstrip() for row in shown.splitlines()]

    def exit_status(self):
        try:
            with open(self.status_file) as status:
                return int(status.read())
        except (OSError, ValueError):
            return None

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.folder, ignore_errors=True)


# Anything of the progress line: its start, a run of bar cells, its count.
BAR_PIECE = re.compile(r"^测速 [\[\d]|#{2,}|\.{4,}\]?|\] ?\d+/\d+$|^\d+/\d+$")


def display_width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def bar_rows(rows):
    return [row for row in rows if BAR_PIECE.search(row)]


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    return None


def check_one_bar_row(screen, columns, when):
    pieces = wait_for(lambda: bar_rows(screen.rows()), 20)
    if not expect(pieces, f"{when}: no progress line on the screen"):
        return
    time.sleep(0.3)
    pieces = bar_rows(screen.rows())
    expect(len(pieces) == 1, f"{when}: the progress line is in pieces: {pieces}")
    for piece in pieces:
        expect(display_width(piece) < columns,
               f"{when}: the progress line is {display_width(piece)} columns wide: {piece!r}")


def case_progress_narrow(build):
    """The progress line at 30 columns, then after a resize to 25: one row,
    never wrapped; at the end gone, and the first row on a line of its own."""
    if shutil.which("tmux") is None:
        print("skipped: tmux is not installed")
        sys.exit(SKIP)
    # Nothing listens on these: each is refused at once, and its three
    # queries with the pauses between them keep the job going for seconds.
    entries = [{"vip": GOOD_RESOLVER, "uptime": "good"}]
    entries += [{"vip": f"127.0.0.{n}", "uptime": "closed"} for n in range(21, 27)]
    fixture = lab(build, entries)
    screen = tmux_screen([fixture.cli(), "dns", "--parallel", "1"], fixture.env(), 30)
    try:
        check_one_bar_row(screen, 30, "at 30 columns")
        screen.resize(25)
        time.sleep(0.5)
        pieces = bar_rows(screen.rows())
        expect(len(pieces) <= 1, f"after the resize to 25: the progress line is in pieces: {pieces}")
        check_one_bar_row(screen, 25, "at 25 columns")
        if not expect(wait_for(lambda: screen.exit_status() is not None, 90), "dns did not end"):
            return
        expect(screen.exit_status() == 0, f"dns exit status {screen.exit_status()}")
        rows = screen.rows()
        expect(not bar_rows(rows), f"pieces of the progress line stay: {bar_rows(rows)}")
        joined = screen.rows(joined=True)
        table = [row for row in joined if re.match(r"^127\.0\.0\.\d+\s", row)]
        expect(len(table) == len(entries), f"{len(table)} rows start a line, expected "
               f"{len(entries)}:\n" + "\n".join(joined))
        glued = [row for row in joined if re.search(r"\d+/\d+127\.0\.0\.", row)]
        expect(not glued, f"the progress line is glued to a row: {glued}")
    finally:
        screen.close()
        fixture.close()


def case_usage_error(build):
    """A mistake on the command line: the one mistake and a pointer to --help,
    in at most three lines, exit 64; --help itself prints the whole text."""
    cli = os.path.join(build, "cli/vantoro-cli")
    cases = [
        (["dsn"], "unknown command 'dsn'"),
        ([], "no command given"),
        (["dns", "--parallel", "x"], "--parallel must be a whole number"),
        (["switch", "7"], "'switch' takes KEY and ADDRESS"),
        (["dns", "--format", "xml"], "--format must be json or csv"),
    ]
    for arguments, mistake in cases:
        run = subprocess.run([cli] + arguments, capture_output=True, text=True, timeout=10)
        lines = run.stderr.splitlines()
        where = f"vantoro-cli {' '.join(arguments)}"
        expect(run.returncode == 64, f"{where}: exit status {run.returncode}, expected 64")
        start = "\n".join(lines[:4])
        expect(1 <= len(lines) <= 3, f"{where}: {len(lines)} lines on standard error:\n{start}")
        expect(mistake in run.stderr, f"{where}: the mistake is not named:\n{start}")
        expect("--help" in run.stderr, f"{where}: no pointer to --help:\n{start}")
        expect(run.stdout == "", f"{where}: wrote to standard output:\n{run.stdout}")
    helped = subprocess.run([cli, "--help"], capture_output=True, text=True, timeout=10)
    expect(helped.returncode == 0 and helped.stdout.startswith("usage: vantoro-cli"),
           "--help does not print the usage text")


# Strings a hostile list can carry: a title-setting OSC, a screen clear, SGR,
# C1 CSI, a bidirectional override, a line separator, NUL and DEL; and
# spreadsheet formulas.
HOSTILE_VIEW = "\x1b]0;owned\x07\x1b[2J\x1b[31mred\u009b2J\u202emoc.evil\u2028x\x00y\x7fz"
FORMULA = '=HYPERLINK("http://evil.example","x")'
RAW_DANGERS = [b"\x1b", b"\x00", b"\x7f", b"\xc2\x9b", b"\xe2\x80\xae", b"\xe2\x80\xa8",
               b"\x07"]


def read_pseudo_terminal(command, env):
    """Runs `command` with standard output on a pseudo-terminal (standard
    error to a pipe) and returns the bytes the terminal got and the status."""
    master, follower = pty.openpty()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=follower,
                               stderr=subprocess.PIPE)
    os.close(follower)
    received = b""
    while True:
        ready, _, _ = select.select([master], [], [], 120)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the terminal's last writer is gone
            break
        if not chunk:
            break
        received += chunk
    os.close(master)
    process.stderr.read()
    return received, process.wait(30)


def case_exports_on_a_terminal(build):
    """--format csv and json: nothing the terminal acts on reaches it; in a
    pipe, formulas are neutralised, NUL never written and JSON escapes every
    control character and line separator."""
    # Nothing listens on the second: its row carries the other formula.
    entries = [{"vip": GOOD_RESOLVER, "uptime": FORMULA},
               {"vip": "127.0.0.9", "uptime": "@SUM(1+1)"}]
    fixture = lab(build, entries, view=HOSTILE_VIEW)
    try:
        for output in ("csv", "json"):
            command = [fixture.cli(), "dns", "--format", output]
            shown, status = read_pseudo_terminal(command, fixture.env())
            expect(status == 0, f"{output} on a terminal: exit status {status}")
            for danger in RAW_DANGERS:
                expect(danger not in shown, f"{output} on a terminal carries {danger!r}: {shown!r}")
            expect(b"owned" in shown and b"moc.evil" in shown,
                   f"{output} on a terminal lost the text around the controls: {shown!r}")

        piped = subprocess.run([fixture.cli(), "dns", "--format", "csv"], env=fixture.env(),
                               capture_output=True, timeout=120)
        expect(b"\x00" not in piped.stdout, "the CSV holds NUL")
        expect(b"\"'=HYPERLINK(\"\"http://evil.example\"\",\"\"x\"\")\"" in piped.stdout,
               f"the formula is not neutralised: {piped.stdout!r}")
        expect(b"'@SUM(1+1)" in piped.stdout, f"the @ formula is not neutralised: {piped.stdout!r}")

        piped = subprocess.run([fixture.cli(), "dns", "--format", "json"], env=fixture.env(),
                               capture_output=True, timeout=120)
        for danger in [b"\x1b", b"\x00", b"\x7f", b"\xc2\x9b", b"\xe2\x80\xa8"]:
            expect(danger not in piped.stdout, f"the JSON carries {danger!r} raw")
        document = json.loads(piped.stdout)
        expect(document["resolvers"][0]["view"] == HOSTILE_VIEW,
               "the JSON does not read back to the list's text")
    finally:
        fixture.close()


def case_rows_to_a_full_disk(build):
    """Rows that cannot be written (a full disk behind the redirection) end a
    job that went well with 74 and a line that says so, never with 0."""
    fixture = lab(build, [{"vip": GOOD_RESOLVER, "uptime": "good"}])
    try:
        for arguments in (["dns"], ["dns", "--format", "csv"], ["dns", "--format", "json"]):
            with open("/dev/full", "w") as full:
                run = subprocess.run([fixture.cli()] + arguments, env=fixture.env(), stdout=full,
                                     stderr=subprocess.PIPE, text=True, timeout=120)
            where = " ".join(arguments) + " > /dev/full"
            expect(run.returncode == 74, f"{where}: exit status {run.returncode}, expected 74")
            expect("the rows could not be written to standard output: No space left on device"
                   in run.stderr, f"{where}: no line says so:\n{run.stderr[-500:]}")
    finally:
        fixture.close()


def documented_statuses(page, entry):
    """The exit statuses the manual page's paragraph on `entry` (a heading
    such as "*VANTORO_LIST_URL*") names: "with N", "exits with N", "(N)"."""
    with open(page, encoding="utf-8") as source:
        text = source.read()
    found = re.search(r"^" + re.escape(entry) + r"[^\n]*\n((?:\t[^\n]*\n)+)", text, re.M)
    if not found:
        return None
    paragraph = " ".join(found.group(1).split())
    return {int(n) for n in re.findall(r"\bwith (\d+)\b|\((\d+)[,)]", paragraph) for n in n if n}


def case_documented_statuses(build):
    """What the manual pages say a bad setting or option ends with is what
    the program ends with."""
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    cli_page = os.path.join(source, "docs/man/vantoro-cli.1.scd")
    window_page = os.path.join(source, "docs/man/vantoro.1.scd")
    cli = os.path.join(build, "cli/vantoro-cli")
    cases = [
        ({"VANTORO_LIST_URL": "ftp://list.example/"}, [], [(cli_page, "*VANTORO_LIST_URL*"),
                                                           (window_page, "*VANTORO_LIST_URL*")]),
        ({"VANTORO_LIST_URL": "http://[::1"}, [], [(cli_page, "*VANTORO_LIST_URL*")]),
        ({"VANTORO_LIST_HOST": "list host"}, [], [(cli_page, "*VANTORO_LIST_HOST*")]),
        ({"VANTORO_TEST_DOMAIN": "-x.example"}, [], [(cli_page, "*VANTORO_TEST_DOMAIN*")]),
        ({"VANTORO_UNCACHED_ZONE": "a..b"}, [], [(cli_page, "*VANTORO_UNCACHED_ZONE*")]),
        ({"VANTORO_DOT_CA": "/dev/null"}, [], [(cli_page, "*VANTORO_DOT_CA*"),
                                               (window_page, "*VANTORO_DOT_CA*")]),
        ({}, ["--parallel", "0"], [(cli_page, "*--parallel* _N_")]),
    ]
    for setting, arguments, pages in cases:
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C",
               "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent/vantoro-test-bus"}
        env.update(setting)
        run = subprocess.run([cli, "dns"] + arguments, env=env, capture_output=True, text=True,
                             timeout=60)
        for page, entry in pages:
            documented = documented_statuses(page, entry)
            where = f"{os.path.basename(page)} {entry} for {setting or arguments}"
            if expect(documented is not None, f"{where}: no such paragraph"):
                expect(run.returncode in documented,
                       f"{where}: the program exits with {run.returncode}, the page says "
                       f"{sorted(documented) or 'nothing'}")


def case_without_network_manager(build):
    """No NetworkManager on the bus: auto ends at once with 4 and its line,
    before the list service is asked or any resolver probed, and adapters
    with 4 and no rows; dns, which writes nothing, still lists the
    resolvers and says that the servers in use could not be read."""
    folder = tempfile.mkdtemp(prefix="vantoro-cli-no-nm-")
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as service, \
            socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as resolver:
        service.bind(("127.0.0.1", 0))
        service.listen(4)
        service.setblocking(False)
        resolver.bind(("127.0.0.9", 53))
        resolver.setblocking(False)
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C",
               "VANTORO_LIST_HOST": "127.0.0.1:%d" % service.getsockname()[1],
               # A job that went on all the same would probe this resolver.
               "VANTORO_DEFAULT_DNS": "127.0.0.9", "VANTORO_DEFAULT_BACKUP_DNS": "127.0.0.9",
               "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(folder, "nobody")}
        started = time.monotonic()
        auto = subprocess.run([os.path.join(build, "cli/vantoro-cli"), "auto"], env=env,
                              capture_output=True, text=True, timeout=60)
        took = time.monotonic() - started
        expect(auto.returncode == 4, f"auto exit status {auto.returncode}, expected 4:\n"
                                     f"{auto.stderr}")
        expect("自动优化DNS失败-->[无法连接NetworkManager]" in auto.stderr,
               f"auto did not say why:\n{auto.stderr}")
        expect(took < 5, f"auto took {took:.1f} s to give up")
        started = time.monotonic()
        adapters = subprocess.run([os.path.join(build, "cli/vantoro-cli"), "adapters"], env=env,
                                  capture_output=True, text=True, timeout=60)
        took = time.monotonic() - started
        expect(adapters.returncode == 4 and adapters.stdout == "",
               f"adapters exit status {adapters.returncode}, expected 4 and no rows:\n"
               f"{adapters.stdout}{adapters.stderr}")
        expect(took < 5, f"adapters took {took:.1f} s to give up")
        try:
            service.accept()[0].close()
            fail("auto asked the list service")
        except BlockingIOError:
            pass
        try:
            resolver.recv(512)
            fail("auto probed a resolver")
        except BlockingIOError:
            pass
    shutil.rmtree(folder, ignore_errors=True)

    fixture = lab(build, [{"vip": GOOD_RESOLVER, "uptime": "good"}])
    try:
        dns = subprocess.run([fixture.cli(), "dns"], env=fixture.env(), capture_output=True,
                             text=True, timeout=120)
        expect(dns.returncode == 0, f"dns exit status {dns.returncode}, expected 0:\n{dns.stderr}")
        expect("读取网卡当前DNS失败-->[无法连接NetworkManager]，当前DNS不参与测速" in dns.stderr,
               f"dns did not say the servers in use are unknown:\n{dns.stderr}")
        expect(dns.stdout.startswith(GOOD_RESOLVER + "\t"), f"dns listed no row:\n{dns.stdout}")
    finally:
        fixture.close()


CASES = {
    "unreachable_entries": case_unreachable_entries,
    "progress_narrow": case_progress_narrow,
    "usage_error": case_usage_error,
    "exports_on_a_terminal": case_exports_on_a_terminal,
    "documented_statuses": case_documented_statuses,
    "rows_to_a_full_disk": case_rows_to_a_full_disk,
    "without_network_manager": case_without_network_manager,
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    build, case = sys.argv[1], sys.argv[2]
    if case != "usage_error":
        into_private_namespace()
        if shutil.which("dnsmasq") is None:
            print("skipped: dnsmasq is not installed")
            return SKIP
    CASES[case](build)
    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
