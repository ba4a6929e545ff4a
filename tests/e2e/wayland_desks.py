"""Wayland desktops for the end-to-end tests, each run headless with XWayland, and the clients
the tests hold on them: sway (run by an ordinary user made for the tests, since sway runs no
session as root) with wayland_input's keyboard and pointer, and KWin with kwin_fake_input's.
Either runs wayland_inhibitor, a window that holds an idle inhibitor when told.

The programs' paths come from the environment that CTest sets: LUMITROX_WAYLAND_INPUT,
LUMITROX_KWIN_FAKE_INPUT, LUMITROX_WAYLAND_INHIBITOR.
"""

from __future__ import annotations

import contextlib
import json
import os
import pwd
import select
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path
from typing import Optional

import harness
from harness import Box, Image, Program, stretched, wait_until
from idle_harness import InhibitClient
from session_bus import SessionBus, SystemBus
from virtual_display import make_x_socket_folder

SKIPPED = 77  # CTest counts a test that ends with it as skipped
SWAY_USER = "lumitrox-wayland-test"
SKIP_WITHOUT_ROOT = "cannot make a user for sway without root"

OUTPUT_WIDTH, OUTPUT_HEIGHT = 1024, 768
SPACE_BAR = 57  # Linux input codes, as the compositor's keyboards send them
LEFT_BUTTON = 272


def sway_config(home: Path) -> str:
    """XWayland from the start, one output of a known size, and the X display's name told."""
    return (
        "xwayland force\n"
        f"output HEADLESS-1 mode {OUTPUT_WIDTH}x{OUTPUT_HEIGHT} position 0 0\n"
        f'exec echo "$DISPLAY" > {home}/display\n'
    )


class LineClient:
    """A test client that answers one line a command ("ok" once the compositor has it): the
    keyboard and pointer of wayland_input or kwin_fake_input, or wayland_inhibitor's window."""

    def __init__(self, args: list[str], log: Path) -> None:
        self._log = open(log, "wb")
        self.proc = subprocess.Popen(args, env={}, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log,
                                     text=True)
        answer = self._answer()
        if answer != "ready":
            self.stop()
            raise RuntimeError(f"{Path(args[-1]).name} did not start: {answer!r}; see {log}")

    def _answer(self) -> str:
        assert self.proc.stdout is not None
        ready, _, _ = select.select([self.proc.stdout], [], [], 30)
        return self.proc.stdout.readline().strip() if ready else ""

    def send(self, command: str) -> None:
        assert self.proc.stdin is not None
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = self._answer()
        if answer != "ok":
            raise RuntimeError(f"{Path(self.proc.args[-1]).name} {command}: {answer!r}")

    def stop(self) -> None:
        if self.proc.stdin is not None:
            self.proc.stdin.close()  # its cue to let go of what it holds
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            harness.stop_process(self.proc)
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        self._log.close()


class Sway:
    """A headless sway of the test's user, with XWayland, and the programs that user runs on it."""

    def __init__(self, out: Path, user: pwd.struct_passwd, programs: Optional[dict[str, Path]] = None,
                 session_bus: bool = False) -> None:
        self.out = out
        self.user = user
        self._children: list[Program] = []
        self._shots = 0
        # The user's home and runtime folder in one: sway, XWayland and the clients keep their
        # sockets there, and it holds the copies of our programs that the user may run.
        self.home = Path(tempfile.mkdtemp(prefix="lumitrox-sway-"))
        copies = {"lumitrox": harness.config().program, "wayland_input": wayland_input(), **(programs or {})}
        for name, source in copies.items():
            shutil.copy(source, self.home / name)
            (self.home / name).chmod(0o755)
        (self.home / "config").write_text(sway_config(self.home))
        os.chown(self.home, user.pw_uid, user.pw_gid)
        self.home.chmod(0o700)
        self.env = {"HOME": str(self.home), "XDG_RUNTIME_DIR": str(self.home), "PATH": f"{self.home}:/usr/bin:/bin"}
        if session_bus:
            self._start_session_bus()
        sway_env = {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        make_x_socket_folder()
        self.sway = self.spawn(["sway", "-c", str(self.home / "config")], "sway", sway_env)
        self._wait_until_ready()

    def _start_session_bus(self) -> None:
        """The user's session bus, as a desktop session has one."""
        socket = self.home / "bus"
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={socket}"],
                         "dbus-daemon")
        if not wait_until(lambda: socket.exists() or not bus.running(), 30, 0.1) or not bus.running():
            raise RuntimeError(f"the session bus did not start\n{bus.output()}")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={socket}"

    def _wait_until_ready(self) -> None:
        def sockets() -> Optional[dict[str, str]]:
            display = self.home / "display"
            wayland = [path.name for path in self.home.glob("wayland-*") if not path.name.endswith(".lock")]
            ipc = list(self.home.glob("sway-ipc.*.sock"))
            text = display.read_text().strip() if display.exists() else ""
            if not (text and wayland and ipc):
                return None
            return {"DISPLAY": text, "WAYLAND_DISPLAY": wayland[0], "SWAYSOCK": str(ipc[0])}

        found = wait_until(sockets, 30, 0.1)
        if found is None:
            raise RuntimeError(f"sway did not start\n{self.sway.output()}")
        self.env.update(found)
        self.display = found["DISPLAY"]
        # The test itself asks XWayland about windows and monitors, as root.
        opened = wait_until(lambda: self.run_as_user(["xhost", "+SI:localuser:root"], check=False).returncode == 0, 30, 0.1)
        if not opened:
            raise RuntimeError(f"XWayland never let the test in\n{self.sway.output()}")
        print(f"sway on {found['WAYLAND_DISPLAY']}, XWayland on {self.display}", flush=True)

    def as_user(self, args: list[str], extra: Optional[dict[str, str]] = None) -> list[str]:
        env = {**self.env, **(extra or {})}
        return ["/usr/bin/setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--init-groups",
                "/usr/bin/env", "-i", *(f"{key}={value}" for key, value in env.items()), *args]

    def run_as_user(self, args: list[str], check: bool = True) -> subprocess.CompletedProcess:
        return subprocess.run(self.as_user(args), capture_output=True, text=True, timeout=30, check=check, env={})

    def spawn(self, args: list[str], name: str, extra: Optional[dict[str, str]] = None) -> Program:
        program = Program(self.as_user(args, extra), {}, self.out / f"{name}-{len(self._children)}.log")
        self._children.append(program)
        return program

    def run_program(self, *switches: str) -> Program:
        return self.spawn(["lumitrox", *switches], "lumitrox")

    def input_devices(self) -> LineClient:
        return LineClient(self.as_user([str(self.home / "wayland_input")]), self.out / "wayland_input.log")

    def client(self, name: str) -> LineClient:
        """One of the programs copied into the home, run as the user, answering line by line."""
        return LineClient(self.as_user([str(self.home / name)]), self.out / f"{name}.log")

    def idle_command(self) -> tuple[dict[str, str], list[str]]:
        """The environment and command that start the copy of lumitrox-idle as the user."""
        return {}, self.as_user([str(self.home / "lumitrox-idle")])

    def inhibit_client(self, log: Path) -> InhibitClient:
        """A client of org.freedesktop.ScreenSaver on the user's session bus."""
        return InhibitClient({}, log, prefix=self.as_user([]))

    def stop_compositor(self) -> None:
        self.sway.stop()

    # The compositor.

    def swaymsg(self, *args: str) -> str:
        return self.run_as_user(["swaymsg", *args]).stdout

    def outputs(self) -> list[Box]:
        """The outputs, in the compositor's order, where each is in the layout."""
        found = json.loads(self.swaymsg("-r", "-t", "get_outputs"))
        return [Box(o["rect"]["x"], o["rect"]["y"], o["rect"]["x"] + o["rect"]["width"], o["rect"]["y"] + o["rect"]["height"])
                for o in found if o.get("active")]

    def add_output(self) -> None:
        """A second output of the same size, right of the first, seen by XWayland as a monitor."""
        self.swaymsg("create_output")
        self.swaymsg("output", "HEADLESS-2", "mode", f"{OUTPUT_WIDTH}x{OUTPUT_HEIGHT}", "position", f"{OUTPUT_WIDTH}", "0")
        monitors = wait_until(lambda: self.x_monitors() == 2 and len(self.outputs()) == 2, 30, 0.1)
        if not monitors:
            raise RuntimeError(f"the second output did not come: {self.outputs()}, {self.x_monitors()} monitors")

    def x_monitors(self) -> int:
        listing = subprocess.run(["xrandr", "--listmonitors"], env={"DISPLAY": self.display}, capture_output=True,
                                 text=True, timeout=30).stdout
        return max(len(listing.splitlines()) - 1, 0)

    def windows(self) -> list[dict]:
        """Every window in the compositor's tree, each with "floating" set as it is."""
        found: list[dict] = []

        def walk(node: dict, floating: bool) -> None:
            if node.get("type") in ("con", "floating_con") and not node.get("nodes") and not node.get("floating_nodes"):
                found.append({**node, "floating": floating})
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(json.loads(self.swaymsg("-r", "-t", "get_tree")), False)
        return [window for window in found if window.get("name") is not None]

    # Pictures.

    def screenshot(self, name: str, keep: bool = True) -> Image:
        """Every output as grim sees it, in one picture of the whole layout."""
        self._shots += 1
        taken = self.home / "shot.ppm"
        self.run_as_user(["grim", "-t", "ppm", str(taken)])
        image = Image.from_ppm(taken.read_bytes())
        if keep:
            kept = self.out / f"{self._shots:03d}-{name}.ppm"
            shutil.copy(taken, kept)
            print(f"screenshot {kept}", flush=True)
        return image

    def processes(self) -> list[int]:
        """The test user's processes on this compositor, whoever started them."""
        mark = f"XDG_RUNTIME_DIR={self.home}".encode()
        found = []
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and entry.stat().st_uid == self.user.pw_uid:
                    if mark in (entry / "environ").read_bytes().split(b"\0"):
                        found.append(int(entry.name))
            except OSError:
                continue  # it ended meanwhile
        return found

    def stop(self) -> None:
        for child in reversed(self._children):
            child.stop()
        for pid in self.processes():  # what swayidle started outlives it
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.home, ignore_errors=True)


def wayland_input() -> Path:
    return Path(os.environ["LUMITROX_WAYLAND_INPUT"]).resolve()




POWERDEVIL = "/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil"


def kwin_fake_input() -> Path:
    return Path(os.environ["LUMITROX_KWIN_FAKE_INPUT"]).resolve()


def wayland_inhibitor() -> Path:
    return Path(os.environ["LUMITROX_WAYLAND_INHIBITOR"]).resolve()


class KWin:
    """A headless KWin (kwin_wayland --virtual) with XWayland and a session bus of its own, run by
    root, that lets any client make input through org_kde_kwin_fake_input. No screen locker
    unless one is asked for: nobody owns org.freedesktop.ScreenSaver then but whoever takes it.
    With `lock_after` minutes, KWin's own screen locker owns that name and locks the session
    after that long without input, as KDE Plasma's settings make it. With `power_management`,
    KDE's PowerDevil runs beside it (on a system bus of its own with upowerd), the policy agent to
    which KWin's locker passes the screen saver's holds. Its `outputs` are each of one size, left
    to right with the first the primary. KWin's screenshots are taken on its session bus by anyone,
    as KWin is told not to check who asks."""

    SOCKET = "lumitrox-kwin"

    def __init__(self, out: Path, lock_after: Optional[int] = None, power_management: bool = False,
                 outputs: int = 1) -> None:
        self.out = out
        self._children: list[Program] = []
        # Home and runtime folder in one, with a copy of the compositor: the installed binary
        # carries a file capability (cap_sys_resource) that a container's bounding set may
        # lack, and then the kernel refuses to start it; a copy carries none.
        self.home = Path(tempfile.mkdtemp(prefix="lumitrox-kwin-"))
        self.home.chmod(0o700)
        shutil.copy("/usr/bin/kwin_wayland", self.home / "kwin_wayland")
        self.bus = SessionBus(out)
        self.env = {"HOME": str(self.home), "XDG_RUNTIME_DIR": str(self.home), "PATH": "/usr/bin:/bin",
                    "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        told = self.home / "display"
        make_x_socket_folder()
        if lock_after is not None:
            config = self.home / ".config"
            config.mkdir()
            (config / "kscreenlockerrc").write_text(f"[Daemon]\nAutolock=true\nTimeout={lock_after}\nLockGrace=0\n")
        locker = [] if lock_after is not None else ["--no-lockscreen"]
        self.kwin = self.spawn([str(self.home / "kwin_wayland"), "--virtual", "--xwayland", *locker,
                                "--width", str(OUTPUT_WIDTH), "--height", str(OUTPUT_HEIGHT),
                                "--output-count", str(outputs), "--socket", self.SOCKET,
                                # started once XWayland runs, with its display in the environment
                                f"sh -c 'echo \"$DISPLAY\" > {told}'"],
                               "kwin", {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
                                        "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1"})
        display = wait_until(lambda: (told.exists() and told.read_text().strip()) or not self.kwin.running(), 60, 0.1)
        if not isinstance(display, str) or not (self.home / self.SOCKET).exists():
            self.stop()
            raise RuntimeError(f"KWin did not start\n{self.kwin.output()}")
        self.env.update({"WAYLAND_DISPLAY": self.SOCKET, "DISPLAY": display})
        self.display = display
        print(f"KWin on {self.SOCKET}, XWayland on {display}", flush=True)
        self.system_bus: Optional[SystemBus] = None
        if power_management:
            self._start_power_management()

    def _start_power_management(self) -> None:
        self.system_bus = SystemBus(self.out)
        self.system_bus.start("upowerd", ["/usr/libexec/upowerd"])
        # Qt's Wayland plugin is not installed: PowerDevil talks to KWin's XWayland instead.
        self.spawn([POWERDEVIL], "powerdevil", {"DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address,
                                                "QT_QPA_PLATFORM": "xcb"})

    def policy_agent_holds(self) -> Optional[bool]:
        """Whether KDE's policy agent holds the screen's settings; None while it does not answer."""
        result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.Solid.PowerManagement.PolicyAgent",
                                 "--object-path", "/org/kde/Solid/PowerManagement/PolicyAgent", "--method",
                                 "org.kde.Solid.PowerManagement.PolicyAgent.HasInhibition", "4"],
                                env=self.env, capture_output=True, text=True, timeout=stretched(10))
        if result.returncode != 0:
            return None
        return result.stdout.strip() == "(true,)"

    def spawn(self, args: list[str], name: str, extra: Optional[dict[str, str]] = None) -> Program:
        program = Program(args, {**self.env, **(extra or {})}, self.out / f"{name}-{len(self._children)}.log")
        self._children.append(program)
        return program

    def idle_command(self) -> tuple[dict[str, str], list[str]]:
        """The environment and command that start the built lumitrox-idle, beside lumitrox."""
        return self.env, [str(harness.config().program.with_name("lumitrox-idle"))]

    def inhibit_client(self, log: Path) -> InhibitClient:
        """A client of org.freedesktop.ScreenSaver on the session bus."""
        return InhibitClient(self.env, log)

    def stop_compositor(self) -> None:
        self.kwin.stop()

    def locked(self) -> Optional[bool]:
        """Whether KWin's screen locker has locked the session; None while it does not answer."""
        result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.ScreenSaver", "--object-path",
                                 "/ScreenSaver", "--method", "org.freedesktop.ScreenSaver.GetActive"],
                                env=self.env, capture_output=True, text=True, timeout=stretched(10))
        if result.returncode != 0:
            return None
        return result.stdout.strip() == "(true,)"

    def lock(self) -> None:
        """Asks KWin's screen locker to lock now, as a user's shortcut does."""
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.ScreenSaver", "--object-path",
                        "/ScreenSaver", "--method", "org.freedesktop.ScreenSaver.Lock"],
                       env=self.env, check=True, capture_output=True, timeout=stretched(30))

    def input_devices(self) -> LineClient:
        return LineClient(["/usr/bin/env", "-i", *(f"{key}={value}" for key, value in self.env.items()),
                           str(kwin_fake_input())], self.out / "kwin_fake_input.log")

    def screenshot(self, name: str, with_pointer: bool) -> Image:
        """Every output as KWin draws it, with KWin's pointer or without it, kept in the case's
        folder under its name (a later one of the same name replaces it)."""
        path = self.out / f"{name}.ppm"
        subprocess.run(["/usr/bin/python3", str(Path(__file__).with_name("kwin_screenshot.py")), str(path),
                        "pointer" if with_pointer else "no-pointer"], env=self.env, check=True, capture_output=True,
                       timeout=stretched(30))
        return Image.from_ppm(path.read_bytes(), path)

    def client(self, name: str) -> LineClient:
        program = {"wayland_inhibitor": wayland_inhibitor()}[name]
        return LineClient(["/usr/bin/env", "-i", *(f"{key}={value}" for key, value in self.env.items()),
                           str(program)], self.out / f"{name}.log")

    def stop(self) -> None:
        for child in reversed(self._children):
            child.stop()
        self.bus.stop()
        if self.system_bus is not None:
            self.system_bus.stop()
        shutil.rmtree(self.home, ignore_errors=True)
