"""Drives the real program on a virtual X server, for the end-to-end tests.

A test script imports this module, writes unittest cases on DisplayTestCase and ends with
harness.main(). CTest runs it as

    python3 test_x.py --program build/linux/lumitrox --probe build/linux/.../x_probe \
                      --output build/linux/tests/e2e/output [unittest options]

A case, for instance:

    class ConfigurationWindow(harness.DisplayTestCase):
        window_manager = True          # openbox, for a window with a frame

        def test_ok_closes_the_window(self):
            program = self.x.run_program("/C")
            window = self.x.wait_for_window("Quorvix")
            self.assertIsNotNone(window, "no window appeared")
            self.x.screenshot("open")  # kept as a PNG in the case's folder
            self.x.key("Return", window)
            self.assertExitsWith(program, 0, within=10)

Each case gets its own Xvfb (and, if asked, an openbox), its own output folder
<output>/<test id>/ for screenshots and logs, and everything it started is stopped when it
ends, pass or fail. Nothing here sleeps for a fixed time to let something happen: waits poll
for a condition with a generous deadline, so a slow machine only makes the tests slower.

Every bound that a test sets on a wait (wait_until, wait_for_window, wait_for_screen,
Program.wait_exit, assertExitsWith) is stretched by TIME_FACTOR: the figures in the tests are
what a quiet machine needs several times over, and a machine that runs other builds and tests
on two processors can take many times as long for the same steps. A bound is reached only when
what is awaited never comes, so a longer one costs a failing run its time and nothing else.
"""

from __future__ import annotations

import argparse
import contextlib
import dataclasses
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path
from typing import Callable, Iterator, Optional, TypeVar

import virtual_display
from virtual_display import VirtualDisplay, stop_process

T = TypeVar("T")
# LUMITROX_E2E_TIME_FACTOR overrides it, for a machine slower still.
TIME_FACTOR = float(os.environ.get("LUMITROX_E2E_TIME_FACTOR", "4"))


def stretched(seconds: float) -> float:
    """A wait's bound as the tests give it, made room for a loaded machine (see TIME_FACTOR)."""
    return seconds * TIME_FACTOR


def wait_until(condition: Callable[[], T], timeout: float, interval: float = 0.05) -> Optional[T]:
    """virtual_display.wait_until with its bound stretched."""
    return virtual_display.wait_until(condition, stretched(timeout), interval)


def processor_seconds(pid: int) -> float:
    """The processor time a process has spent, its own and the kernel's on its behalf; still
    readable once it has ended, until it is reaped."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    user, system = int(fields[11]), int(fields[12])
    return (user + system) / os.sysconf("SC_CLK_TCK")


@dataclasses.dataclass
class Config:
    program: Path
    probe: Path
    output: Path


CONFIG: Optional[Config] = None


def config() -> Config:
    if CONFIG is None:
        raise RuntimeError("harness.main() was not called: no program or probe given")
    return CONFIG


def case_folder(case: unittest.TestCase) -> Path:
    """The case's own output folder, made empty: named for the script and the case."""
    out = config().output / case.id().replace("__main__", Path(sys.argv[0]).stem)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    return out


def main() -> None:
    """Reads the harness's own options, then hands the rest to unittest."""
    global CONFIG
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--probe", required=True, type=Path)
    parser.add_argument("--output", required=True, type=Path)
    known, rest = parser.parse_known_args()
    CONFIG = Config(known.program.resolve(), known.probe.resolve(), known.output.resolve())
    unittest.main(argv=[sys.argv[0], "-v", *rest])


# ---- Pictures of the screen ----------------------------------------------------------------------

Colour = tuple[int, int, int]
BLACK: Colour = (0, 0, 0)
RED: Colour = (255, 0, 0)
BLUE: Colour = (0, 0, 255)
# The bare screen of a test server, before any window covers it: a colour the program never shows.
ROOT: Colour = (0x30, 0x50, 0x40)


@dataclasses.dataclass(frozen=True)
class Box:
    """A rectangle of pixels; right and bottom are exclusive."""

    left: int
    top: int
    right: int
    bottom: int

    @property
    def width(self) -> int:
        return self.right - self.left

    @property
    def height(self) -> int:
        return self.bottom - self.top

    def contains(self, x: int, y: int, margin: int = 0) -> bool:
        return (self.left - margin <= x < self.right + margin) and (self.top - margin <= y < self.bottom + margin)


class Image:
    """An RGB picture of the screen, read from a binary PPM."""

    def __init__(self, width: int, height: int, rgb: bytes, path: Optional[Path] = None) -> None:
        if len(rgb) != width * height * 3:
            raise ValueError(f"{path}: {len(rgb)} bytes of pixels for {width}x{height}")
        self.width = width
        self.height = height
        self.rgb = rgb
        self.path = path

    @classmethod
    def from_ppm(cls, data: bytes, path: Optional[Path] = None) -> "Image":
        # Header: P6, width, height, maximum value, each separated by white space, then one
        # white-space byte before the pixels.
        fields: list[bytes] = []
        at = 0
        while len(fields) < 4:
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, at)
            if match is None:
                raise ValueError(f"{path}: not a PPM")
            fields.append(match.group(2))
            at = match.end()
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"{path}: only 8-bit binary PPM is read, not {fields[0]!r}/{fields[3]!r}")
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, data[at + 1 : at + 1 + width * height * 3], path)

    @classmethod
    def load(cls, path: Path) -> "Image":
        if path.suffix == ".ppm":
            return cls.from_ppm(path.read_bytes(), path)
        data = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
        return cls.from_ppm(data, path)

    def pixel(self, x: int, y: int) -> Colour:
        at = (y * self.width + x) * 3
        return self.rgb[at], self.rgb[at + 1], self.rgb[at + 2]

    def row(self, y: int) -> bytes:
        return self.rgb[y * self.width * 3 : (y + 1) * self.width * 3]

    def non_black_box(self) -> Optional[Box]:
        """The smallest box that holds every pixel that is not black; None on a black screen."""
        top = bottom = None
        left, right = self.width, 0
        for y in range(self.height):
            row = self.row(y)
            stripped = row.lstrip(b"\0")
            if not stripped:
                continue
            if top is None:
                top = y
            bottom = y + 1
            left = min(left, (len(row) - len(stripped)) // 3)
            right = max(right, (len(row.rstrip(b"\0")) + 2) // 3)
        if top is None or bottom is None:
            return None
        return Box(left, top, right, bottom)

    def crop(self, box: Box) -> bytes:
        return b"".join(self.row(y)[box.left * 3 : box.right * 3] for y in range(box.top, box.bottom))

    def share_of(self, colour: Colour, step: int = 4) -> float:
        """The share of pixels that have exactly this colour, on a grid of every step-th pixel."""
        want = bytes(colour)
        total = hits = 0
        for y in range(0, self.height, step):
            row = self.row(y)
            for x in range(0, self.width, step):
                total += 1
                if row[x * 3 : x * 3 + 3] == want:
                    hits += 1
        return hits / total

    def colours_in(self, box: Box) -> set[Colour]:
        pixels = self.crop(box)
        return {tuple(pixels[i : i + 3]) for i in range(0, len(pixels), 3)}  # type: ignore[misc]


GREY: Colour = (0xC0, 0xC0, 0xC0)
FRAME_WIDTH = 199
FRAME_HEIGHT = 149
# The picture box before the show gives it its first picture: an empty square in the window
# colour, at its design place.
EMPTY_BOX = Box(8, 8, 8 + 97, 8 + 97)
WINDOW_COLOUR: Colour = (255, 255, 255)


def describe(image: Image) -> str:
    """What the screen shows, in the show's terms.

    bare      no window covers the screen: the server's root colour
    empty     black, but for the empty picture box at its design place: the moment between
              the window's first paint and the show's first picture
    picture   black, but for at most one frame-sized (199 x 149) area: a pose, or a flash
              frame between two cycles
    black     black all over
    red, blue the whole screen flashes that colour
    grey      mostly light grey: the saver window's colour before the show paints it
    other     none of these
    """
    if image.share_of(ROOT) >= 0.5:
        return "bare"
    if image.share_of(RED) >= 0.9:
        return "red"
    if image.share_of(BLUE) >= 0.9:
        return "blue"
    if image.share_of(GREY) >= 0.5:
        return "grey"
    box = image.non_black_box()
    if box is None:
        return "black"
    if box == EMPTY_BOX and image.pixel(box.left, box.top) == WINDOW_COLOUR:
        return "empty"
    if box.width <= FRAME_WIDTH and box.height <= FRAME_HEIGHT:
        return "picture"
    return "other"


# ---- Processes ----------------------------------------------------------------------------------


class Program:
    """One run of the program under test (or of any client), with its output in a log file."""

    def __init__(self, args: list[str], env: dict[str, str], log: Path) -> None:
        self.args = args
        self.log = log
        self._log_file = open(log, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=self._log_file, stderr=subprocess.STDOUT)
        print(f"started {' '.join(args)} (pid {self.proc.pid}), output in {log}", flush=True)

    def running(self) -> bool:
        return self.proc.poll() is None

    def wait_exit(self, timeout: float) -> Optional[int]:
        """The exit status, or None if it still runs after timeout seconds (stretched)."""
        try:
            status = self.proc.wait(timeout=stretched(timeout))
        except subprocess.TimeoutExpired:
            return None
        self._log_file.close()
        return status

    def seconds_since_start(self) -> float:
        return time.monotonic() - self.started

    def output(self) -> str:
        if not self._log_file.closed:
            self._log_file.flush()
        return self.log.read_text(errors="replace")

    def stop(self) -> None:
        """Ends it if it still runs: first politely, then for sure."""
        stop_process(self.proc)
        self._log_file.close()


@dataclasses.dataclass(frozen=True)
class Event:
    """One line of x_probe watch: milliseconds since the watch began, kind, the rest."""

    ms: int
    kind: str
    window: str
    detail: str


class Watcher:
    """Reports, from outside, what happens to the root window's children and to the screen saver.

    Its events are selected before start() returns, so nothing that happens afterwards can be
    missed, however short-lived.
    """

    def __init__(self, probe: Path, env: dict[str, str], log: Path) -> None:
        self.log = log
        self.proc = subprocess.Popen([str(probe), "watch"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        assert self.proc.stdout is not None
        ready, _, _ = select.select([self.proc.stdout], [], [], stretched(10))
        first = self.proc.stdout.readline() if ready else ""
        if " ready " not in f" {first}":
            self.proc.kill()
            raise RuntimeError(f"x_probe watch did not start: {first!r}")
        self.lines = [first.rstrip("\n")]
        self.events: list[Event] = []

    def stop(self) -> list[Event]:
        """Ends the watch after one more round trip to the server; returns every event seen."""
        if self.proc.poll() is None:
            out, _ = self.proc.communicate(input="", timeout=10)
            self.lines += out.splitlines()
        self.close()
        self.log.write_text("\n".join(self.lines) + "\n")
        self.events = []
        for line in self.lines:
            parts = line.split(" ", 3)
            if len(parts) >= 2 and parts[0].isdigit() and parts[1] not in ("ready", "end"):
                parts += [""] * (4 - len(parts))
                if parts[1] == "saver":  # "saver on": no window, the state is the detail
                    parts[2], parts[3] = "", parts[2]
                self.events.append(Event(int(parts[0]), parts[1], parts[2], parts[3]))
        return self.events

    def close(self) -> None:
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        for pipe in (self.proc.stdin, self.proc.stdout):
            if pipe is not None:
                pipe.close()

    def of_kind(self, kind: str) -> list[Event]:
        return [event for event in self.events if event.kind == kind]


class HostWindow:
    """A window that stands in for a screen-saver host's (x_probe host), kept until stop().
    After stop(), visibility holds each change of its visibility that it saw, oldest first."""

    def __init__(self, probe: Path, env: dict[str, str], box: Box, colour: Colour, log: Path) -> None:
        self.box = box
        self.visibility: list[str] = []
        self._unread = b""
        geometry = f"{box.width}x{box.height}+{box.left}+{box.top}"
        self._log = open(log, "wb")
        self.proc = subprocess.Popen([str(probe), "host", geometry, "{:02x}{:02x}{:02x}".format(*colour)], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log)
        self.id = self._next_line(stretched(10)) or ""
        if not self.id.startswith("0x"):
            self.stop()
            raise RuntimeError(f"x_probe host did not make a window; see {log}")

    def _next_line(self, timeout: float) -> Optional[str]:
        """The host's next line of output; None if none comes within timeout seconds, or at its end."""
        assert self.proc.stdout is not None
        deadline = time.monotonic() + timeout
        while b"\n" not in self._unread:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(self.proc.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                return None
            self._unread += chunk
        line, self._unread = self._unread.split(b"\n", 1)
        return line.decode()

    def _next_report(self, kind: str, timeout: float) -> Optional[str]:
        """The rest of the host's next line of this kind; changes of visibility on the way are kept."""
        deadline = time.monotonic() + stretched(timeout)
        while (line := self._next_line(deadline - time.monotonic())) is not None:
            if line.startswith("visibility "):
                self.visibility.append(line.removeprefix("visibility "))
            elif line.startswith(kind + " "):
                return line.removeprefix(kind + " ")
        return None

    def grab_input(self) -> str:
        """Has the host take the keyboard and the pointer, as a host does to see the user come
        back; what the server answered, e.g. "keyboard success pointer success"."""
        assert self.proc.stdin is not None
        self.proc.stdin.write(b"grab\n")
        self.proc.stdin.flush()
        return self._next_report("grab", 10) or "no answer"

    def grab_pointer(self) -> str:
        """Has the host take the pointer alone; what the server answered, e.g. "success"."""
        assert self.proc.stdin is not None
        self.proc.stdin.write(b"grab pointer\n")
        self.proc.stdin.flush()
        return self._next_report("grab pointer", 10) or "no answer"

    def typed_key(self, timeout: float) -> Optional[str]:
        """The name of the next key that the host's window got (it gets keys once it has
        grabbed the keyboard); None if none comes within timeout seconds (stretched)."""
        return self._next_report("key", timeout)

    def stop(self) -> None:
        if self.proc.poll() is None:
            assert self.proc.stdin is not None
            self.proc.stdin.close()  # the host window's cue to go; stopped for sure after a while
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.proc.wait(timeout=10)
            stop_process(self.proc)
        if self.proc.stdout is not None:
            if not self.proc.stdout.closed:
                while (line := self._next_line(10)) is not None:
                    if line.startswith("visibility "):
                        self.visibility.append(line.removeprefix("visibility "))
            self.proc.stdout.close()
        if self.proc.stdin is not None and not self.proc.stdin.closed:
            self.proc.stdin.close()
        self._log.close()


class XServer:
    """A private Xvfb, optionally with openbox, on a display number the server picks itself."""

    def __init__(self, out: Path, width: int, height: int, window_manager: bool, root_colour: Colour = ROOT,
                 server_options: tuple[str, ...] = ()) -> None:
        self.out = out
        self.width = width
        self.height = height
        self._children: list[Program] = []
        self._watchers: list[Watcher] = []
        self._hosts: list[HostWindow] = []
        self._shots = 0
        self.server = VirtualDisplay(width, height, root_colour=root_colour, window_manager=window_manager,
                                     logs=out, server_options=server_options).start()
        self.display = self.server.display
        self.env = self.server.env
        # Every client of this server carries this mark, so that a process that leaves its parent
        # and starts a session of its own (xsecurelock's helpers do) is still known as ours.
        self.mark = f"{os.getpid()}-{id(self)}"
        self.env[SERVER_MARK] = self.mark
        print(f"Xvfb {width}x{height} on {self.display}", flush=True)

    def _capture(self, args: list[str]) -> str:
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)
        return result.stdout

    # Clients.

    def spawn(self, args: list[str], name: str, env: Optional[dict[str, str]] = None) -> Program:
        """Starts a client of this server (or, with env, of what env names)."""
        program = Program(args, self.env if env is None else env, self.out / f"{name}.log")
        self._children.append(program)
        return program

    def run_program(self, *switches: str, name: str = "lumitrox", env: Optional[dict[str, str]] = None) -> Program:
        """Starts the program under test with these command-line arguments."""
        return self.spawn([str(config().program), *switches], f"{name}-{len(self._children)}", env)

    def watch(self, name: str = "watch") -> Watcher:
        watcher = Watcher(config().probe, self.env, self.out / f"{name}.log")
        self._watchers.append(watcher)
        return watcher

    def host_window(self, box: Box, colour: Colour) -> HostWindow:
        """A window where a screen-saver host's would be, of its own colour."""
        host = HostWindow(config().probe, self.env, box, colour, self.out / f"host-{len(self._hosts)}.log")
        self._hosts.append(host)
        return host

    def children_of(self, window: str) -> list[tuple[str, Box]]:
        """The child windows of a window: id and place inside it (xwininfo -children)."""
        info = self._capture(["xwininfo", "-children", "-id", window])
        found = re.findall(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+", info, re.MULTILINE)
        return [(child, Box(int(x), int(y), int(x) + int(w), int(y) + int(h))) for child, w, h, x, y in found]

    # The screen saver of the server itself.

    def saver_state(self) -> str:
        """on, off or disabled, as the server reports its own screen saver."""
        result = subprocess.run([str(config().probe), "saver"], env=self.env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"x_probe saver failed: {result.stderr}")
        return result.stdout.strip()

    def xset(self, *args: str) -> None:
        subprocess.run(["xset", *args], env=self.env, check=True, timeout=30)

    # Input, as the user would make it.

    def xdotool(self, *args: str) -> str:
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def mouse_move(self, x: int, y: int) -> None:
        self.xdotool("mousemove", str(x), str(y))

    def click(self, button: int = 1) -> None:
        self.xdotool("click", str(button))

    def key(self, name: str, window: Optional[str] = None) -> None:
        if window is not None:
            self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", name)

    def pointer(self) -> tuple[int, int]:
        values = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split())
        return int(values["X"]), int(values["Y"])

    def find_windows(self, name: str, visible_only: bool = True) -> list[str]:
        """The ids of the windows whose whole name is exactly this (decimal strings)."""
        args = ["search"] + (["--onlyvisible"] if visible_only else []) + ["--name", f"^{re.escape(name)}$"]
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        return result.stdout.split()  # xdotool fails when nothing matches: that is an empty list here

    def wait_for_window(self, name: str, timeout: float = 10) -> Optional[str]:
        found = wait_until(lambda: self.find_windows(name), timeout, 0.1)
        return found[0] if found else None

    def window_name(self, window: str) -> str:
        return self.xdotool("getwindowname", window).rstrip("\n")

    def window_box(self, window: str) -> Box:
        """Where the window's inner area is on the screen. (xwininfo, since xdotool counts a
        window manager's frame twice.)"""
        info = self._capture(["xwininfo", "-id", window])
        values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s*(-?\d+)", info, re.MULTILINE))
        x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        return Box(x, y, x + int(values["Width"]), y + int(values["Height"]))

    # Pictures of the screen.

    def _shot_path(self, name: str, suffix: str) -> Path:
        self._shots += 1
        return self.out / f"{self._shots:03d}-{name}{suffix}"

    def screenshot(self, name: str) -> Image:
        """A PNG of the whole screen, kept in the test's folder; slow (a tenth of a second or more)."""
        path = self._shot_path(name, ".png")
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True, timeout=60)
        print(f"screenshot {path}", flush=True)
        return Image.load(path)

    def grab(self, name: str, keep: bool = True) -> Image:
        """The whole screen, fast, as a PPM in the test's folder (removed unless keep)."""
        path = self._shot_path(name, ".ppm")
        subprocess.run([str(config().probe), "grab", str(path)], env=self.env, check=True, timeout=60)
        image = Image.load(path)
        if keep:
            print(f"screenshot {path}", flush=True)
        else:
            path.unlink()
        return image

    def watch_corners(self, seconds: float, name: str = "corners") -> list[tuple[float, str]]:
        """Watches the four corners of the screen for that long; returns (ms, what they show)
        at each change: red or blue when all four are, mixed while a change is half drawn,
        else the colour of the top-left one as #rrggbb."""
        result = subprocess.run([str(config().probe), "corners", str(seconds)], env=self.env, capture_output=True, text=True, timeout=seconds + 60, check=True)
        (self.out / f"{name}.log").write_text(result.stdout)
        changes = []
        for line in result.stdout.splitlines():
            fields = line.split()
            if len(fields) != 5:
                continue
            corners = set(fields[1:])
            state = {"ff0000": "red", "0000ff": "blue"}.get(fields[1], "#" + fields[1]) if len(corners) == 1 else "mixed"
            changes.append((float(fields[0]), state))
        return changes

    def wait_for_screen(self, kinds: set[str], timeout: float, name: str = "wait") -> Optional[Image]:
        """Takes fast screenshots until one shows one of these kinds (see describe()); the last
        one taken is kept either way."""
        deadline = time.monotonic() + stretched(timeout)
        while True:
            last = time.monotonic() >= deadline
            image = self.grab(name, keep=False)
            if describe(image) in kinds or last:
                path = self._shot_path(name, ".ppm")
                path.write_bytes(b"P6\n%d %d\n255\n" % (image.width, image.height) + image.rgb)
                print(f"screenshot {path} ({describe(image)})", flush=True)
                return image if describe(image) in kinds else None

    def stop(self) -> None:
        for watcher in self._watchers:
            watcher.close()
        for child in reversed(self._children):
            child.stop()
        self._children.clear()
        for host in self._hosts:
            host.stop()
        stop_marked(self.mark)
        self.server.stop()


SERVER_MARK = "LUMITROX_TEST_SERVER"


def marked(mark: str) -> list[int]:
    """The processes, other than this one, whose environment carries this server's mark."""
    want = f"{SERVER_MARK}={mark}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit() and int(entry.name) != os.getpid():
            with contextlib.suppress(OSError):
                if want in (entry / "environ").read_bytes().split(b"\0"):
                    found.append(int(entry.name))
    return found


def stop_marked(mark: str) -> None:
    """Ends what a test's clients left behind on their server, politely first, then for sure."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in marked(mark):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, sig)
        if wait_until(lambda: not marked(mark), 5):
            return


def system_user(name: str) -> pwd.struct_passwd:
    """A user of the test's own, for programs that refuse to run as root; made on first use, it
    owns no home of its own and cannot log in."""
    try:
        return pwd.getpwnam(name)
    except KeyError:
        pass
    # Another run may make it at the same moment: the user existing afterwards is what counts.
    subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
                   capture_output=True, check=False, timeout=60)
    return pwd.getpwnam(name)


class DisplayTestCase(unittest.TestCase):
    """A case that runs on its own fresh X server; the class attributes choose the server."""

    screen_width = 1024
    screen_height = 768
    window_manager = False

    root_colour = ROOT
    server_options: tuple[str, ...] = ()
    # Cases that start a server of their own for each row of a table turn this off.
    display_in_setup = True

    def setUp(self) -> None:
        # One folder a case, e.g. output/test_show.ShowInput.test_a_key_ends_the_show/.
        self.out = case_folder(self)
        if self.display_in_setup:
            self.x = XServer(self.out, self.screen_width, self.screen_height, self.window_manager, self.root_colour,
                             self.server_options)
            self.addCleanup(self.x.stop)

    @contextlib.contextmanager
    def fresh_display(self, label: str, window_manager: Optional[bool] = None) -> Iterator[XServer]:
        """A server of its own for one row of a table, in a sub-folder named by label."""
        out = self.out / re.sub(r"[^\w.-]+", "_", label).strip("_")
        out.mkdir(parents=True, exist_ok=True)
        server = XServer(out, self.screen_width, self.screen_height,
                         self.window_manager if window_manager is None else window_manager, self.root_colour,
                         self.server_options)
        try:
            yield server
        finally:
            server.stop()

    # Assertions in the user's terms.

    def assertExitsWith(self, program: Program, status: int, within: float, why: str = "") -> None:
        actual = program.wait_exit(within)
        self.assertIsNotNone(actual, f"{' '.join(program.args)} still runs after {stretched(within)} s {why}\n{program.output()}")
        self.assertEqual(actual, status, f"{' '.join(program.args)} ended with status {actual} {why}\n{program.output()}")

    def assertStillRuns(self, program: Program, why: str = "") -> None:
        self.assertTrue(program.running(), f"{' '.join(program.args)} ended (status {program.proc.returncode}) {why}\n{program.output()}")

