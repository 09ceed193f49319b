"""A private system bus with the NetworkManager stand-in on it, for tests that
run a whole program which asks NetworkManager before it does anything else.
The program reaches it only through the address this gives, which the test
exports as DBUS_SYSTEM_BUS_ADDRESS; the machine's own bus is never touched."""
import os
import shutil
import subprocess
import tempfile

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "nm_standin", "nm-standin")


class standin_bus:
    """Starts the bus and the stand-in (six devices unless told otherwise)
    and waits until a template object answers. `address` is the bus's
    address; `close` stops both and removes the folder."""

    def __init__(self, parameters=None):
        # Readable by every user: a daemon that drops its privileges still
        # reaches the socket.
        self.folder = tempfile.mkdtemp(prefix="vantoro-standin-bus-")
        os.chmod(self.folder, 0o755)
        command = [STANDIN, "start", self.folder] + ([parameters] if parameters else [])
        started = subprocess.run(command, capture_output=True, text=True, timeout=60)
        line = started.stdout.strip().splitlines()[-1:] or [""]
        if started.returncode != 0 or not line[0].startswith("DBUS_SYSTEM_BUS_ADDRESS="):
            self.close()
            raise RuntimeError("the NetworkManager stand-in did not start:\n" + started.stderr)
        self.address = line[0].split("=", 1)[1]

    def close(self):
        subprocess.run([STANDIN, "stop", self.folder], capture_output=True, timeout=60)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
