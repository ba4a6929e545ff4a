"""Runs lumitrox-idle, the idle watcher, for the end-to-end tests of each desk (X, sway, KWin,
GNOME), and watches the shows it starts.

    watcher = IdleWatcher(env, out / "idle.log", after="2s")   # lumitrox-idle --verbose
    watcher.wait_for_line("idle: counting from now")
    show = watcher.wait_for_show(timeout=30)                   # the lumitrox /s it started
    self.assertGreaterEqual(show.started - t0, 2 - START_MARGIN)

Times are CLOCK_BOOTTIME seconds (boottime()), the clock that the kernel dates a process's
start with: a test takes the time just before it makes an input, so that the show's start
minus that time can only be longer than the watcher's true wait, never shorter, whatever the
machine's load. A case that asks "not before" compares those; "at all" waits with a limit.

The watcher sits beside the program under test (build/linux/lumitrox-idle).
"""

from __future__ import annotations

import dataclasses
import json
import os
import select
import signal
import subprocess
import time
import unittest
from pathlib import Path
from typing import Optional

import harness
from harness import Program
from session_bus import SystemBus, read_line
from virtual_display import stop_process

CLIENT = Path(__file__).with_name("inhibit_client.py")
# The kernel dates a process's start in clock ticks (10 ms): a show started on time can look
# up to one tick early.
START_MARGIN = 0.02


def idle_program() -> Path:
    return harness.config().program.with_name("lumitrox-idle")


def boottime() -> float:
    return time.clock_gettime(time.CLOCK_BOOTTIME)


def process_started(pid: int) -> Optional[float]:
    """When the process started, in boottime() seconds; None once it is gone."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return int(fields[19]) / os.sysconf("SC_CLK_TCK")


def children_of(pid: int) -> list[int]:
    """The processes whose parent is pid, alive or not yet collected."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry.name))
    return found


def alive(pid: int) -> bool:
    """Running, not ended and waiting to be collected."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state != "Z"


@dataclasses.dataclass(frozen=True)
class Show:
    pid: int
    started: float
    command: list[str]


class ShowChecks:
    """What every desk's idle test asks of the shows its watcher starts. A desk's test case sets
    how long a due show may take to start, and how early its idle notification may come."""

    SHOW_WITHIN = 30.0  # seconds
    EARLY = 0.0  # the share of the idle time

    def show_of(self, watcher: IdleWatcher, why: str, not_pid: Optional[int] = None) -> Show:
        show = watcher.wait_for_show(self.SHOW_WITHIN, not_pid)
        self.assertIsNotNone(show, f"no show started {why}\n{watcher.output()}")  # type: ignore[attr-defined]
        assert show is not None
        return show

    def assertNotBefore(self, show: Show, since: float, after: float, what: str) -> None:
        self.assertGreaterEqual(  # type: ignore[attr-defined]
            show.started - since, after * (1 - self.EARLY) - START_MARGIN,
            f"the show started {show.started - since:.3f} s after {what}, before the idle time of {after} s")

    def assertOnTime(self, show: Show, since: float, after: float, what: str) -> None:
        """Not later than half the idle time past it: room for a busy machine's slow wake-up,
        while a show that waits a whole idle time more than it should comes later still."""
        self.assertLessEqual(  # type: ignore[attr-defined]
            show.started - since, after * 1.5,
            f"the show started {show.started - since:.3f} s after {what}, long past the idle time of {after} s")


class IdleWatcher(Program):
    """One run of lumitrox-idle --verbose; its standard error (one line a decision) in its log."""

    def __init__(self, env: dict[str, str], log: Path, after: str, *extra: str,
                 command: Optional[list[str]] = None) -> None:
        """command: how to start the watcher, if not as build/linux/lumitrox-idle in env (a
        desk's user runs a copy of it, beside a copy of lumitrox)."""
        self.after = after
        self.shows: list[Show] = []
        super().__init__([*(command or [str(idle_program())]), "--verbose", "--after", after, *extra], env, log)

    def lines(self, text: str) -> int:
        """How many lines of its output so far are this text."""
        return sum(1 for line in self.output().splitlines() if line.strip() == text)

    def wait_for_line(self, text: str, count: int = 1, timeout: float = 30) -> bool:
        """Whether the line has appeared count times within the (stretched) timeout."""
        return bool(harness.wait_until(lambda: self.lines(text) >= count or not self.running(), timeout)) and \
            self.lines(text) >= count

    def current_show(self) -> Optional[Show]:
        """The show it runs now, if any."""
        for pid in children_of(self.proc.pid):
            try:
                command = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]
            except OSError:
                continue
            started = process_started(pid)
            if alive(pid) and started is not None:
                return Show(pid, started, [part.decode() for part in command])
        return None

    def wait_for_show(self, timeout: float, not_pid: Optional[int] = None) -> Optional[Show]:
        """The show it starts within the (stretched) timeout, other than not_pid."""
        def new_show() -> Optional[Show]:
            show = self.current_show()
            return show if show is not None and show.pid != not_pid else None
        show = harness.wait_until(lambda: new_show() or (not self.running() and "ended"), timeout)
        if isinstance(show, Show):
            self.shows.append(show)
            return show
        return None

    def wait_for_show_end(self, show: Show, timeout: float) -> bool:
        return bool(harness.wait_until(lambda: not alive(show.pid), timeout))

    def stop(self) -> None:
        """Ends it (it ends its show); a show that outlives it is ended too, by its pid, when the
        process of that pid is still the one that started then."""
        shows = [(pid, process_started(pid)) for pid in children_of(self.proc.pid)] if self.running() else []
        super().stop()
        for pid, started in shows:
            if started is not None and process_started(pid) == started and alive(pid):
                os.kill(pid, signal.SIGKILL)


class InhibitClient:
    """A player's hold through org.freedesktop.ScreenSaver (inhibit_client.py), one process."""

    def __init__(self, env: dict[str, str], log: Path, prefix: Optional[list[str]] = None) -> None:
        """prefix: what the client's command runs under, e.g. a desk's user's setpriv."""
        self._errors = open(log, "wb")
        # Debian's own Python: the client needs its python3-dbus.
        self.proc = subprocess.Popen([*(prefix or []), "/usr/bin/python3", str(CLIENT)], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._errors)
        ready = self._answer(20)
        if "ready" not in ready:
            self.stop()
            raise RuntimeError(f"the inhibiting client did not start; see {log}")
        self.name = ready["ready"]

    def _answer(self, timeout: float) -> dict:
        assert self.proc.stdout is not None
        ready, _, _ = select.select([self.proc.stdout], [], [], harness.stretched(timeout))
        line = self.proc.stdout.readline().decode() if ready else ""
        return json.loads(line) if line.strip() else {}

    def ask(self, command: str, timeout: float = 30) -> dict:
        """Sends one command line and returns its answer ({} when none came in time)."""
        assert self.proc.stdin is not None
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()
        return self._answer(timeout)

    def kill(self) -> None:
        """Ends at once, as a crashed player does: it never gives back what it holds."""
        self.proc.kill()
        self.proc.wait(timeout=30)

    def stop(self) -> None:
        harness.stop_process(self.proc)
        for stream in (self.proc.stdin, self.proc.stdout):
            if stream is not None:
                stream.close()
        self._errors.close()


LOGIND = Path(__file__).with_name("logind_service.py")


def start_logind(case: unittest.TestCase, out: Path) -> tuple[SystemBus, subprocess.Popen]:
    """logind's stand-in on a system bus of the case's own, once it answers; both end with the
    case. The stand-in runs for as long as its standard input stays open, and takes its lines
    there (see logind_service.py)."""
    system = SystemBus(out)
    case.addCleanup(system.stop)
    errors = open(out / "logind.err", "wb")
    case.addCleanup(errors.close)
    # Debian's own Python: the stand-in needs its python3-dbus.
    logind = subprocess.Popen(["/usr/bin/python3", str(LOGIND)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=errors, env={"PATH": "/usr/bin:/bin", "DBUS_SYSTEM_BUS_ADDRESS": system.address})
    case.addCleanup(lambda: [pipe.close() for pipe in (logind.stdin, logind.stdout) if pipe is not None])
    case.addCleanup(stop_process, logind)
    case.assertEqual(read_line(logind, 20), "ready", "logind's stand-in did not start")
    return system, logind
