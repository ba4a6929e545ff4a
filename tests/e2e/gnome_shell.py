"""The real GNOME desktop, headless: gnome-shell on its own session bus, with gnome-session,
GNOME's screen-saver proxy and the shell's own lock, for the end-to-end tests.

    shell = GnomeShell(out, idle_delay=20)   # locks after 20 idle seconds
    shell.env                                # a client's environment: DISPLAY, XAUTHORITY, ...
    shell.locked()                           # the screen shield's state
    shell.screenshot(path)                   # a PNG of what the shell shows
    shell.stop()

The shell builds its lock screen only when a display manager answers on the system bus, so a
private system bus runs a stand-in for it; this file is also that stand-in and the screenshot
client, run with Debian's Python for its dbus module:

    /usr/bin/python3 gnome_shell.py display-manager
    /usr/bin/python3 gnome_shell.py screenshot FILE
"""

from __future__ import annotations

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Optional

HERE = Path(__file__)
SESSION = "lumitrox-test"
X_DISPLAY = re.compile(r"Using public X11 display (:\d+)")

def display_manager() -> None:
    """Answers the shell's question for the display manager's version, which decides whether
    the shell can lock."""
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()

    class Manager(dbus.service.Object):
        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
        def Get(self, interface: str, name: str) -> str:
            return "43.0"

        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface: str) -> dict[str, str]:
            return {"Version": "43.0"}

    name = dbus.service.BusName("org.gnome.DisplayManager", bus)
    Manager(bus, "/org/gnome/DisplayManager/Manager")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


def screenshot(path: str) -> None:
    """The shell takes screenshots only for the names on its list, GNOME's screenshot tool's
    among them."""
    import dbus

    bus = dbus.SessionBus()
    bus.request_name("org.gnome.Screenshot")
    shell = bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
    taken, _ = shell.Screenshot(False, False, path, dbus_interface="org.gnome.Shell.Screenshot")
    sys.exit(0 if taken else 1)


if __name__ == "__main__":
    {"display-manager": lambda: display_manager(), "screenshot": lambda: screenshot(sys.argv[2])}[sys.argv[1]]()
    sys.exit(0)

# ---- The harness ------------------------------------------------------------------------------

from harness import stretched, wait_until  # noqa: E402
from idle_harness import boottime  # noqa: E402
from session_bus import SessionBus, SystemBus  # noqa: E402
from virtual_display import make_x_socket_folder, stop_process  # noqa: E402


class GnomeShell:
    def __init__(self, out: Path, idle_delay: int) -> None:
        self.out = out
        self._processes: list[subprocess.Popen] = []
        self._logs: list = []
        self._buses: list[SessionBus | SystemBus] = []
        # The Wayland and X sockets' paths must be short: not in the case's deep folder.
        self.runtime = Path(tempfile.mkdtemp(prefix="lumitrox-shell-"))
        try:
            self._start(idle_delay)
        except BaseException:
            self.stop()
            raise

    def _start(self, idle_delay: int) -> None:
        make_x_socket_folder()
        system_address = self._system_bus()
        bus = SessionBus(self.out)
        self._buses.append(bus)
        home, config, data = self.out / "home", self.out / "config", self.out / "data"
        sessions = data / "gnome-session" / "sessions"
        for folder in (home, config, sessions):
            folder.mkdir(parents=True)
        (sessions / f"{SESSION}.session").write_text("[GNOME Session]\nName=Lumitrox test\nRequiredComponents=\n")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
                    "XDG_RUNTIME_DIR": str(self.runtime), "XDG_CONFIG_DIRS": str(config),
                    "XDG_DATA_DIRS": f"{data}:/usr/local/share:/usr/share", "XDG_SESSION_TYPE": "wayland",
                    "XDG_CURRENT_DESKTOP": "GNOME", "DBUS_SESSION_BUS_ADDRESS": bus.address,
                    # Settings in a file of the home's own: dconf's service, started by the bus,
                    # would write the user's real ones.
                    "GSETTINGS_BACKEND": "keyfile",
                    "DBUS_SYSTEM_BUS_ADDRESS": system_address,
                    # A sanitizer build's options (its leak suppressions) reach the programs a
                    # test starts under the shell, as they reach those it starts itself.
                    **{name: value for name, value in os.environ.items() if name.endswith("SAN_OPTIONS")}}
        for schema, key, value in (("org.gnome.desktop.session", "idle-delay", str(idle_delay)),
                                   ("org.gnome.desktop.screensaver", "lock-enabled", "true"),
                                   ("org.gnome.desktop.screensaver", "lock-delay", "0"),
                                   # Banners (the shell's note on a session run as root) over a show
                                   # would hide part of it from the screenshots.
                                   ("org.gnome.desktop.notifications", "show-banners", "false")):
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True, timeout=stretched(30),
                           capture_output=True)
        self._spawn("session", ["gnome-session", "--builtin", f"--session={SESSION}"])
        # When the shell began, in boottime() seconds: with no input ever, its idle count starts
        # there, seconds before the shell answers on a busy machine.
        self.started = boottime()
        shell_log = self._spawn("shell", ["gnome-shell", "--wayland", "--headless", "--virtual-monitor", "1280x800",
                                          "--wayland-display", "lumitrox-shell"])
        self._spawn("screensaver-proxy", ["/usr/libexec/gsd-screensaver-proxy"])
        display = wait_until(lambda: self._x_display(shell_log), 60, 0.1)
        if display is None:
            raise RuntimeError(f"gnome-shell started no X server; see {shell_log}")
        authority = wait_until(lambda: next(self.runtime.glob(".mutter-Xwaylandauth.*"), None), 30, 0.1)
        if authority is None:
            raise RuntimeError(f"gnome-shell gave its X server no authority file; see {shell_log}")
        self.env.update(DISPLAY=display, XAUTHORITY=str(authority), WAYLAND_DISPLAY="lumitrox-shell")
        # The lock screen is the last part of the shell to come up.
        if wait_until(lambda: self.locked() is not None, 60, 0.2) is None:
            raise RuntimeError(f"gnome-shell's screen shield never answered; see {shell_log}")

    def _system_bus(self) -> str:
        system = SystemBus(self.out)
        self._buses.append(system)
        system.start("display-manager", ["/usr/bin/python3", str(HERE), "display-manager"], ready="ready")
        return system.address

    def _spawn(self, name: str, args: list[str]) -> Path:
        log = open(self.out / f"{name}.log", "wb")
        self._logs.append(log)
        self._processes.append(subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log))
        return self.out / f"{name}.log"

    @staticmethod
    def _x_display(log: Path) -> Optional[str]:
        found = X_DISPLAY.search(log.read_text(errors="replace"))
        return found.group(1) if found else None

    def locked(self) -> Optional[bool]:
        """Whether the screen shield is up; None while it does not answer."""
        result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell.ScreenShield",
                                 "--object-path", "/org/gnome/ScreenSaver", "--method", "org.gnome.ScreenSaver.GetActive"],
                                env=self.env, capture_output=True, text=True, timeout=stretched(10))
        if result.returncode != 0:
            return None
        return result.stdout.strip() == "(true,)"

    def screenshot(self, path: Path) -> bool:
        result = subprocess.run(["/usr/bin/python3", str(HERE), "screenshot", str(path)], env=self.env,
                                capture_output=True, timeout=stretched(30))
        return result.returncode == 0 and path.exists()

    def stop(self) -> None:
        for process in reversed(self._processes):
            with contextlib.suppress(subprocess.TimeoutExpired):
                stop_process(process, grace=stretched(5))
        for bus in reversed(self._buses):
            bus.stop()
        for log in self._logs:
            log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
