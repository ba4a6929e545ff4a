#!/usr/bin/python3
"""lumitrox-idle on GNOME: Mutter run headless with Xwayland on a session bus of the test's own,
GNOME's idle monitor the watcher's source, and the real lumitrox beside lumitrox-idle as the
show, drawn through Xwayland. Input comes as a user's does, through Mutter's remote desktop
(gnome_client.py): Mutter does not count XTEST input through Xwayland. Where a case needs GNOME's
session manager or settings daemon, their stand-ins (screensaver_service.py) own those names
before Mutter starts, as on a GNOME desktop.

Times are read from the processes themselves: the show's start from /proc, Mutter's idle time
from Mutter; waits have limits (harness.TIME_FACTOR). Run by CTest (label e2e); see harness.py
for the options.
"""

from __future__ import annotations

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Iterator, Optional

import harness
from harness import Program, stretched, wait_until
from session_bus import SessionBus, read_line
from virtual_display import stop_process

CLIENT = Path(__file__).with_name("gnome_client.py")
SAVER_CAPTION = "Form1"
# The show's start time in /proc is counted in clock ticks, cut down to a whole one.
TICK = 1 / os.sysconf("SC_CLK_TCK")


def since_boot() -> float:
    """Seconds since boot, the clock of a process's start time in /proc."""
    return time.clock_gettime(time.CLOCK_BOOTTIME)


def started_at(pid: int) -> float:
    """When the process started, in seconds since boot."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[19]) * TICK


def mutter_can_make_its_x_socket() -> None:
    """Mutter starts Xwayland only where /tmp/.X11-unix is writable by all and sticky, as X
    servers make it; another X server of this machine may have made it without those bits."""
    folder = Path("/tmp/.X11-unix")
    with contextlib.suppress(FileNotFoundError):
        if folder.stat().st_mode & 0o1777 != 0o1777 and folder.stat().st_uid == os.geteuid():
            folder.chmod(0o1777)


class Client:
    """gnome_client.py on the session's bus: each command returns once its call has."""

    def __init__(self, env: dict[str, str], log: Path) -> None:
        self._log = open(log, "wb")
        self.proc = subprocess.Popen(["/usr/bin/python3", str(CLIENT)], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self._log)

    def send(self, command: str) -> str:
        assert self.proc.stdin is not None
        self.proc.stdin.write(f"{command}\n".encode())
        self.proc.stdin.flush()
        answer = read_line(self.proc, stretched(10))
        if not answer or answer.startswith("error"):
            raise RuntimeError(f"gnome_client {command}: {answer or 'no answer'}")
        return answer

    def idle_ms(self) -> int:
        return int(self.send("idletime"))

    def stop(self) -> None:
        for pipe in (self.proc.stdin, self.proc.stdout):
            if pipe is not None:
                pipe.close()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.proc.wait(timeout=stretched(5))
        stop_process(self.proc)
        self._log.close()


class Mutter:
    """mutter --headless --wayland with one virtual monitor, on the given bus. Its clients'
    environment (WAYLAND_DISPLAY, DISPLAY, XAUTHORITY) is the one it gives the command it runs.
    Mutter runs as long as that command, which reads a pipe of the test's until it is closed
    (Mutter gives the command no standard input of the test's)."""

    def __init__(self, out: Path, bus_address: str) -> None:
        self.out = out
        # The Wayland socket's path must be short: not in the case's deep folder.
        self.runtime = Path(tempfile.mkdtemp(prefix="lumitrox-mutter-"))
        home = out / "home"
        home.mkdir()
        mutter_can_make_its_x_socket()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home), "XDG_RUNTIME_DIR": str(self.runtime),
               "DBUS_SESSION_BUS_ADDRESS": bus_address}
        env_file = out / "clients.env"
        lifeline = out / "lifeline"
        os.mkfifo(lifeline)
        self._lifeline: Optional[int] = None
        tell_environment = 'env -0 > "$0.part" && mv "$0.part" "$0" && exec cat "$1" >/dev/null'
        self._log = open(out / "mutter.log", "wb")
        self.proc = subprocess.Popen(["mutter", "--headless", "--wayland", "--virtual-monitor", "1024x768", "--",
                                      "/bin/sh", "-c", tell_environment, str(env_file), str(lifeline)],
                                     env=env, stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT)
        self._lifeline = wait_until(lambda: self._open_writing(lifeline), 30, 0.05)
        if self._lifeline is None or not env_file.exists():
            self.stop()
            raise RuntimeError(f"mutter never ran its command; see {out / 'mutter.log'}")
        pairs = (entry.split("=", 1) for entry in env_file.read_text().split("\0") if "=" in entry)
        self.env = dict(pairs)
        for name in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY"):
            if name not in self.env:
                self.stop()
                raise RuntimeError(f"mutter gave its clients no {name}; see {out / 'mutter.log'}")

    def _open_writing(self, fifo: Path) -> Optional[int]:
        """The pipe's end for writing, once its reader has it open."""
        if self.proc.poll() is not None:
            raise RuntimeError(f"mutter ended with {self.proc.returncode}; see {self.out / 'mutter.log'}")
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:  # ENXIO: nobody reads it yet
            return None

    def end(self) -> None:
        """Ends Mutter as its session would end."""
        if self._lifeline is not None:
            os.close(self._lifeline)
            self._lifeline = None

    def stop(self) -> None:
        self.end()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.proc.wait(timeout=stretched(5))
        stop_process(self.proc)
        self._log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class IdleWatcher(Program):
    """One run of lumitrox-idle --verbose, and the shows it starts (its children)."""

    def __init__(self, env: dict[str, str], after: int, log: Path) -> None:
        self.after = after
        program = harness.config().program.with_name("lumitrox-idle")
        self.launched = since_boot()
        super().__init__([str(program), "--after", f"{after}s", "--verbose"], env, log)
        self.shows_seen: list[int] = []

    def reports(self, line: str) -> int:
        return self.output().splitlines().count(line)

    def wait_for_report(self, line: str, times: int = 1, timeout: float = 20) -> bool:
        wait_until(lambda: self.reports(line) >= times or not self.running(), timeout, 0.05)
        return self.reports(line) >= times

    def show(self) -> Optional[int]:
        """The show it runs now, if any; remembered once seen."""
        with contextlib.suppress(OSError):  # it may end meanwhile
            children = Path(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children").read_text().split()
            if children:
                child = int(children[0])
                if child not in self.shows_seen:
                    self.shows_seen.append(child)
                return child
        return None

    def wait_for_a_new_show(self, timeout: float) -> Optional[int]:
        before = len(self.shows_seen)

        def started() -> bool:
            self.show()
            return len(self.shows_seen) > before or not self.running()

        wait_until(started, timeout, 0.05)
        return self.shows_seen[before] if len(self.shows_seen) > before else None


class MutterCase(unittest.TestCase):
    """Each case: its own bus, the stand-ins it asks for, Mutter, and a client for input."""

    AFTER = 3  # seconds: lumitrox-idle's --after in these cases

    def setUp(self) -> None:
        self.out = harness.config().output / self.id().replace("__main__", Path(sys.argv[0]).stem)
        shutil.rmtree(self.out, ignore_errors=True)
        self.out.mkdir(parents=True)

    @contextlib.contextmanager
    def session(self, name: str = "session", services: tuple[str, ...] = ()) -> Iterator[None]:
        """A GNOME session: the bus, the stand-ins, Mutter, the client; all stopped at the end."""
        out = self.out / name
        out.mkdir()
        bus = SessionBus(out)
        self.watchers: list[IdleWatcher] = []
        try:
            for service in services:
                bus.start_service(service)
            self.mutter = Mutter(out, bus.address)
            self.env = self.mutter.env
            self.client = Client(self.env, out / "client.log")
            try:
                # The command runs before Mutter has its names on the bus.
                self.assertTrue(wait_until(self._monitor_answers, 30, 0.1), "Mutter's idle monitor never answered")
                # A user's keyboard has been used before: Xwayland loses the first key of a new one.
                self.client.send("key")
                yield
            finally:
                for watcher in self.watchers:
                    watcher.stop()
                self.client.stop()
                self.mutter.stop()
        finally:
            bus.stop()

    def _monitor_answers(self) -> bool:
        try:
            self.client.idle_ms()
        except RuntimeError:
            return False
        return True

    def watcher(self, after: Optional[int] = None) -> IdleWatcher:
        watcher = IdleWatcher(self.env, after or self.AFTER, self.out / f"lumitrox-idle-{len(self.watchers)}.log")
        self.watchers.append(watcher)
        return watcher

    def watching(self, after: Optional[int] = None) -> IdleWatcher:
        """A watcher that has opened GNOME's idle monitor and counts."""
        watcher = self.watcher(after)
        self.assertTrue(watcher.wait_for_report("idle: watching GNOME's idle monitor"),
                        f"lumitrox-idle did not watch GNOME's idle monitor\n{watcher.output()}")
        return watcher

    def key(self) -> float:
        """A key pressed as a user would; returns when it was sent."""
        sent = since_boot()
        self.client.send("key")
        return sent

    def wait_for_show(self, watcher: IdleWatcher, why: str) -> int:
        show = watcher.wait_for_a_new_show(watcher.after + 20)
        self.assertIsNotNone(show, f"no show started {why}\n{watcher.output()}")
        assert show is not None
        return show

    def assertNotBefore(self, show: int, moment: float, after: int, what: str) -> None:
        early = moment + after - (started_at(show) + TICK)
        self.assertLessEqual(early, 0, f"the show started {early:.2f} s before {after} s had passed since {what}")

    def wait_for_show_window(self, watcher: IdleWatcher) -> None:
        def visible() -> bool:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{SAVER_CAPTION}$"], env=self.env,
                                   capture_output=True, text=True, timeout=30)
            return bool(found.stdout.split())
        self.assertTrue(wait_until(visible, 20, 0.1), f"the show's window never appeared\n{watcher.output()}")


class CountingOnGnome(MutterCase):
    def test_the_show_starts_after_the_idle_time_and_each_input_before_it_counts_again(self) -> None:
        after = 5
        with self.session():
            watcher = self.watching(after)
            keys = []
            for _ in range(3):
                keys.append(self.key())
                time.sleep(1.5)  # a pace between keys, well inside the idle time
            show = self.wait_for_show(watcher, "after the keys")
            self.assertGreater(started_at(show) + TICK, keys[-1], "the show started before the last key")
            self.assertNotBefore(show, keys[-1], after, "the last key")

    def test_a_key_ends_the_show_and_the_count_starts_again(self) -> None:
        with self.session():
            watcher = self.watching()
            first = self.wait_for_show(watcher, "at first")
            self.wait_for_show_window(watcher)
            sent = self.key()
            self.assertTrue(wait_until(lambda: not Path(f"/proc/{first}").exists(), 10, 0.05),
                            f"the show still runs after a key\n{watcher.output()}")
            self.assertTrue(watcher.wait_for_report("idle: input again"), f"the key went unseen\n{watcher.output()}")
            self.assertTrue(watcher.wait_for_report("idle: the show ended"), watcher.output())
            second = self.wait_for_show(watcher, "after the first show ended")
            self.assertNotBefore(second, sent, self.AFTER, "the key that ended the first show")

    def test_the_count_starts_when_the_watcher_starts_not_at_the_last_input(self) -> None:
        with self.session():
            # Mutter's count is past the idle time already: its watch fires at once.
            idle = wait_until(lambda: self.client.idle_ms() >= (self.AFTER + 1) * 1000, self.AFTER + 10, 0.1)
            self.assertTrue(idle, "Mutter's idle time did not grow")
            watcher = self.watcher()
            show = self.wait_for_show(watcher, "after the idle time")
            self.assertNotBefore(show, watcher.launched, self.AFTER, "the watcher started")

    def test_a_second_watcher_in_the_session_refuses(self) -> None:
        with self.session():
            first = self.watching()
            second = self.watcher()
            self.assertEqual(second.wait_exit(10), 1, second.output())
            self.assertIn("lumitrox-idle already runs in this session", second.output())
            self.assertTrue(first.running(), first.output())

    def test_the_watcher_ends_when_gnome_idle_monitor_leaves(self) -> None:
        with self.session():
            watcher = self.watching()
            self.mutter.end()
            self.assertEqual(watcher.wait_exit(20), 1, watcher.output())
            self.assertIn("GNOME's idle monitor is gone", watcher.output())


class InhibitorsOnGnome(MutterCase):
    # Who serves the inhibition, and the client's command that takes it.
    HOLDS = {
        "GNOME's session manager's idle inhibitor": (("gnome",), "inhibit-gnome"),
        # As on a GNOME desktop, where the settings daemon owns the name and passes it on.
        "org.freedesktop.ScreenSaver served by GNOME's settings daemon": (("gnome", "gnome-settings"),
                                                                          "inhibit-freedesktop"),
    }

    def test_an_inhibitor_held_keeps_the_show_off_and_its_release_lets_it_come(self) -> None:
        for name, (services, command) in self.HOLDS.items():
            with self.subTest(name), self.session(command, services):
                watcher = self.watching()
                self.assertTrue(self.client.send(command).startswith("held"))
                # Mutter counts on while held: well past the idle time, nothing has started.
                held_long = wait_until(lambda: self.client.idle_ms() >= (2 * self.AFTER + 1) * 1000, 3 * self.AFTER + 10,
                                       0.1)
                self.assertTrue(held_long, "Mutter's idle time did not grow")
                watcher.show()
                self.assertEqual(watcher.shows_seen, [], f"a show started while {name} was held\n{watcher.output()}")
                self.assertEqual(watcher.reports("idle: starting the show"), 0, watcher.output())
                released = since_boot()
                self.assertEqual(self.client.send("release"), "released")
                show = self.wait_for_show(watcher, f"after {name} was released")
                self.assertNotBefore(show, released, self.AFTER, "the release")


if __name__ == "__main__":
    harness.main()
