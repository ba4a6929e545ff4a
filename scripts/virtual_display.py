"""A private X display for the project's scripts, and waiting with a limit.

Shared by the end-to-end tests (tests/e2e/harness.py), the Wine tests (tests/windows/) and the
demo. A display is an Xvfb on a display number the server
picks itself (-displayfd), so that runs side by side never clash, optionally with openbox:

    with VirtualDisplay(1280, 720, window_manager=True) as display:
        subprocess.run(["xdotool", "getmouselocation"], env=display.env)

Every process is stopped through the handle it was started with, never by name, and every wait
has a deadline: nothing sleeps for a fixed time to let something happen.
"""

from __future__ import annotations

import contextlib
import os
import select
import subprocess
import time
from pathlib import Path
from typing import Callable, Optional, TypeVar

T = TypeVar("T")

Colour = tuple[int, int, int]


def wait_until(condition: Callable[[], T], timeout: float, interval: float = 0.05) -> Optional[T]:
    """Polls until condition() gives a true value, which it returns; None once timeout passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def stop_process(process: subprocess.Popen, grace: float = 5) -> None:
    """Ends a process that this script started, if it still runs: first politely, then for sure."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)


X_SOCKETS = Path("/tmp/.X11-unix")


def make_x_socket_folder() -> None:
    """Makes /tmp/.X11-unix as a system makes it (root's, writable by all, sticky) before a
    compositor starts its Xwayland. On a machine that has run no X server yet, KWin's Xwayland
    gives up without the folder, Mutter makes it under its umask and then refuses it as not
    writable, and sway's, run by an ordinary user, makes it that user's, which Mutter refuses as
    well. Where this process may, a folder left in such a state is given back its owner and bits."""
    with contextlib.suppress(FileExistsError):
        X_SOCKETS.mkdir(mode=0o700)
    status = X_SOCKETS.stat()
    if os.geteuid() == 0 and status.st_uid != 0:
        os.chown(X_SOCKETS, 0, 0)
    elif status.st_uid != os.geteuid():
        return
    if status.st_mode & 0o1777 != 0o1777:
        X_SOCKETS.chmod(0o1777)


def window_manager_maps_windows(env: dict[str, str], within: float = 2) -> bool:
    """Whether a window asked to be mapped now is mapped by the window manager within that time.
    openbox announces itself before it handles the requests to map windows, and a window mapped
    in between stays unmapped for good: a window manager is ready once this holds."""
    name = f"window-manager-check-{os.getpid()}"
    message = subprocess.Popen(["xmessage", "-name", name, "-title", name, "ready?"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def viewable() -> bool:
            info = subprocess.run(["xwininfo", "-name", name], env=env, capture_output=True, text=True, timeout=30).stdout
            return "IsViewable" in info
        return bool(wait_until(viewable, within, 0.05))
    finally:
        stop_process(message)


def _read_display_number(read_end: int, timeout: float) -> str:
    """What Xvfb writes to its -displayfd once it listens: the display number and a newline."""
    announced = b""
    deadline = time.monotonic() + timeout
    while not announced.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([read_end], [], [], left)
        if not ready:
            break
        chunk = os.read(read_end, 16)
        if not chunk:  # the server ended before it listened
            break
        announced += chunk
    return announced.strip().decode(errors="replace")


class Monitor:
    """One monitor of a desk made with RandR 1.5: a name, its place and size in pixels, whether
    it is the primary, and the server's output it takes (Xvfb has one, "screen"), if any."""

    def __init__(self, name: str, left: int, top: int, width: int, height: int, *, primary: bool = False,
                 output: str = "none") -> None:
        self.name, self.left, self.top, self.width, self.height = name, left, top, width, height
        self.primary = primary
        self.output = output

    @property
    def right(self) -> int:
        return self.left + self.width

    @property
    def bottom(self) -> int:
        return self.top + self.height

    def geometry(self) -> str:
        """xrandr's form: pixels/millimetres at 96 dots an inch, then the place."""
        return (f"{self.width}/{round(self.width * 25.4 / 96)}x{self.height}/{round(self.height * 25.4 / 96)}"
                f"+{self.left}+{self.top}")


def add_monitor(env: dict[str, str], monitor: Monitor) -> None:
    """Adds the monitor to the server's desk; a monitor that takes the output replaces the one
    the server made for it. The server keeps it once xrandr has gone (it runs with -noreset)."""
    name = ("*" if monitor.primary else "") + monitor.name
    subprocess.run(["xrandr", "--setmonitor", name, monitor.geometry(), monitor.output], env=env, check=True,
                   capture_output=True, timeout=30)


def remove_monitor(env: dict[str, str], monitor: Monitor) -> None:
    subprocess.run(["xrandr", "--delmonitor", monitor.name], env=env, check=True, capture_output=True, timeout=30)


class VirtualDisplay:
    """Xvfb at width x height (24-bit), optionally with a bare screen of root_colour and with
    openbox; env reaches it. With logs, the server's and openbox's output go to files there.
    server_options go to Xvfb as they are (for instance "-extension", "NAME" to leave one out).

    The server keeps its settings when its last client leaves (-noreset), so that a test can set
    the server's own screen saver before the program under test connects."""

    START_TIMEOUT = 20  # seconds; only a broken or starved machine comes near it

    def __init__(self, width: int, height: int, *, root_colour: Optional[Colour] = None,
                 window_manager: bool = False, logs: Optional[Path] = None,
                 server_options: tuple[str, ...] = ()) -> None:
        self.width = width
        self.height = height
        self.root_colour = root_colour
        self.window_manager = window_manager
        self.logs = logs
        self.server_options = server_options
        self._processes: list[subprocess.Popen] = []
        self._lock: Optional[Path] = None  # the lock file of the server's number, when written here
        self.display = ""
        # Xvfb takes no cookie; a Wayland session of the caller must not draw the clients away.
        self.env = {key: value for key, value in os.environ.items() if key not in ("XAUTHORITY", "WAYLAND_DISPLAY")}

    def __enter__(self) -> "VirtualDisplay":
        return self.start()

    def __exit__(self, *_exception: object) -> None:
        self.stop()

    def start(self) -> "VirtualDisplay":
        """Starts the server and what was asked for on it; stops them all again if one fails."""
        try:
            self._start_server()
            if self.root_colour is not None:
                # A colour of its own on the bare screen tells "no window" apart from a black one.
                subprocess.run(["xsetroot", "-solid", "#{:02x}{:02x}{:02x}".format(*self.root_colour)], env=self.env,
                               check=True, timeout=30)
            if self.window_manager:
                self._start_window_manager()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_server(self) -> None:
        read_end, write_end = os.pipe()
        try:
            server = self._spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
                 "-nolisten", "tcp", "-noreset", *self.server_options],
                "xvfb", pass_fds=(write_end,))
            os.close(write_end)
            write_end = -1
            number = _read_display_number(read_end, self.START_TIMEOUT)
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        if not number.isdigit():
            where = f"; see {self.logs / 'xvfb.log'}" if self.logs else ""
            raise RuntimeError(f"Xvfb did not start (status {server.poll()}){where}")
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        self._claim_number(int(number), server.pid)

    def _claim_number(self, number: int, pid: int) -> None:
        """Writes the lock file that an X server writes for its number, which Xvfb leaves out
        when it picks its own number. Without it an Xwayland that a compositor starts meanwhile
        takes the number for free and removes the server's socket file: clients that find the
        server by that file (the fill relay) then find nothing."""
        lock = Path(f"/tmp/.X{number}-lock")
        with contextlib.suppress(FileExistsError):
            descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            with os.fdopen(descriptor, "w") as file:
                file.write(f"{pid:10d}\n")
            self._lock = lock

    def _start_window_manager(self) -> None:
        """Starts openbox and returns once it has announced itself on the root window."""
        openbox = self._spawn(["openbox"], "openbox")

        def state() -> str:
            if openbox.poll() is not None:
                return "ended"
            return "up" if self._window_manager_announced() else ""

        if wait_until(state, self.START_TIMEOUT, 0.1) != "up":
            raise RuntimeError(f"openbox did not start (status {openbox.poll()})")
        # Announced is not yet ready: see window_manager_maps_windows.
        deadline = time.monotonic() + self.START_TIMEOUT
        while not window_manager_maps_windows(self.env):
            if time.monotonic() >= deadline or openbox.poll() is not None:
                raise RuntimeError(f"openbox maps no window (status {openbox.poll()})")

    def _window_manager_announced(self) -> bool:
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                                text=True, timeout=30)
        return "window id" in result.stdout

    def _spawn(self, args: list[str], name: str, **options: object) -> subprocess.Popen:
        log = self.logs / f"{name}.log" if self.logs else Path(os.devnull)
        with open(log, "wb") as output:
            process = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT, **options)  # type: ignore[call-overload]
        self._processes.append(process)
        return process

    def stop(self) -> None:
        """Stops what start() started, the server last."""
        for process in reversed(self._processes):
            stop_process(process)
        self._processes.clear()
        if self._lock is not None:
            self._lock.unlink(missing_ok=True)
            self._lock = None
