#!/usr/bin/python3
"""lumitrox-idle on GNOME: Mutter run headless with Xwayland on a session bus of the test's own,
GNOME's idle monitor the watcher's source, and the real lumitrox beside lumitrox-idle as the
show, drawn through Xwayland. Input comes as a user's does, through Mutter's remote desktop
(gnome_client.py): Mutter does not count XTEST input through Xwayland. Where a case needs GNOME's
session manager or settings daemon, their stand-ins (screensaver_service.py) own those names
before Mutter starts, as on a GNOME desktop.

Times are read from the processes themselves: the show's start from /proc (idle_harness.py),
Mutter's idle time from Mutter; waits have limits (harness.TIME_FACTOR). Run by CTest (label
e2e); see harness.py for the options.
"""

from __future__ import annotations

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path
from typing import Callable, Iterator, Optional

import harness
from harness import Box, Program, stretched, wait_until
from idle_harness import START_MARGIN, IdleWatcher, InhibitClient, ShowChecks, boottime
from session_bus import SessionBus, read_line
from xwayland_show_cases import (AbsolutePointerMoves, FirstMoveOfASession, FirstPointerMove, ProbeLines,
                                 ShowOnTwoMonitors, ShowThroughXWayland)
from virtual_display import make_x_socket_folder, stop_process

CLIENT = Path(__file__).with_name("gnome_client.py")
SAVER_CAPTION = "Form1"
AFTER = 3.0  # seconds: lumitrox-idle's --after, where a case does not say


class GnomeClient:
    """gnome_client.py on the session's bus: each command returns once its call has."""

    def __init__(self, env: dict[str, str], log: Path) -> None:
        self._log = open(log, "wb")
        # Debian's own Python: the client needs its python3-dbus.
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
    """mutter --headless --wayland with virtual monitors of the given sizes (one unless told), left
    to right with the first the primary, on the given bus. Its clients'
    environment (WAYLAND_DISPLAY, DISPLAY, XAUTHORITY) is the one it gives the command it runs.
    Mutter runs as long as that command, which reads a pipe of the test's until it is closed
    (Mutter gives the command no standard input of the test's)."""

    def __init__(self, out: Path, bus_address: str, monitors: tuple[str, ...] = ("1024x768",)) -> None:
        self.out = out
        # The Wayland socket's path must be short: not in the case's deep folder.
        self.runtime = Path(tempfile.mkdtemp(prefix="lumitrox-mutter-"))
        home = out / "home"
        home.mkdir()
        make_x_socket_folder()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home), "XDG_RUNTIME_DIR": str(self.runtime),
               "DBUS_SESSION_BUS_ADDRESS": bus_address}
        env_file = out / "clients.env"
        lifeline = out / "lifeline"
        os.mkfifo(lifeline)
        self._lifeline: Optional[int] = None
        tell_environment = 'env -0 > "$0.part" && mv "$0.part" "$0" && exec cat "$1" >/dev/null'
        self._log = open(out / "mutter.log", "wb")
        sizes = [option for size in monitors for option in ("--virtual-monitor", size)]
        self.proc = subprocess.Popen(["mutter", "--headless", "--wayland", *sizes, "--",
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


class MutterCase(ShowChecks, unittest.TestCase):
    """Each session: its own bus, the stand-ins asked for, Mutter, a client for input."""

    def setUp(self) -> None:
        self.out = harness.case_folder(self)

    @contextlib.contextmanager
    def session(self, name: str = "session", services: tuple[str, ...] = (),
                monitors: tuple[str, ...] = ("1024x768",), screen_cast: bool = False) -> Iterator[None]:
        """A GNOME session for the block; all that it started is stopped at the block's end,
        the last started first. With `screen_cast`, PipeWire runs beside Mutter, which needs it
        for the screen-cast stream that the remote desktop's absolute pointer moves over."""
        self.folder = self.out / name
        self.folder.mkdir()
        self.watchers = 0
        with contextlib.ExitStack() as started:
            bus = SessionBus(self.folder)
            started.callback(bus.stop)
            for service in services:
                bus.start_service(service)
            self.mutter = Mutter(self.folder, bus.address, monitors)
            started.callback(self.mutter.stop)
            self.env = self.mutter.env
            if screen_cast:
                self.start_pipewire(started)
            self.client = GnomeClient(self.env, self.folder / "client.err")
            started.callback(self.client.stop)
            self.stop_later = started.callback
            # The command runs before Mutter has its names on the bus, each of which comes in
            # its own time.
            self.assertTrue(wait_until(lambda: self._answers("idletime"), 30, 0.1), "Mutter's idle monitor never answered")
            # A user's keyboard has been used before: Xwayland loses the first key of a new one.
            self.assertTrue(wait_until(lambda: self._answers("key"), 30, 0.1), "Mutter's remote desktop never took a key")
            yield

    def start_pipewire(self, started: contextlib.ExitStack) -> None:
        pipewire = Program(["pipewire"], self.env, self.folder / "pipewire.log")
        started.callback(pipewire.stop)
        socket = Path(self.env["XDG_RUNTIME_DIR"]) / "pipewire-0"
        self.assertTrue(wait_until(lambda: socket.exists() or not pipewire.running(), 30, 0.1) and pipewire.running(),
                        f"PipeWire did not start\n{pipewire.output()}")

    def _answers(self, command: str) -> bool:
        try:
            self.client.send(command)
        except RuntimeError:
            return False
        return True

    def watcher(self, after: float = AFTER) -> IdleWatcher:
        self.watchers += 1
        watcher = IdleWatcher(self.env, self.folder / f"idle-{self.watchers}.log", f"{int(after * 1000)}ms")
        self.stop_later(watcher.stop)
        return watcher

    def watching(self, after: float = AFTER) -> IdleWatcher:
        """A watcher that has opened GNOME's idle monitor and counts."""
        watcher = self.watcher(after)
        self.assertTrue(watcher.wait_for_line("idle: counting from now"), f"the watcher did not start\n{watcher.output()}")
        self.assertIn("idle: watching GNOME's idle monitor", watcher.output().splitlines())
        return watcher

    def key(self) -> float:
        """A key pressed as a user presses one; returns the time just before."""
        pressed = boottime()
        self.client.send("key")
        return pressed

    def wait_for_show_window(self, watcher: IdleWatcher) -> str:
        """The show's window, once it is shown with the X focus and Mutter has activated it."""
        def xdotool(*args: str) -> list[str]:
            return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                  timeout=30).stdout.split()

        def shown_with_keyboard() -> Optional[str]:
            shown = xdotool("search", "--onlyvisible", "--name", f"^{SAVER_CAPTION}$")
            focus = xdotool("getwindowfocus")
            return focus[0] if focus and focus[0] in shown and xdotool("getactivewindow") == focus else None
        window = wait_until(shown_with_keyboard, 20, 0.1)
        self.assertIsNotNone(window, f"the show's window never appeared with the keyboard\n{watcher.output()}")
        assert window is not None
        return window

    def key_reaching(self, window: str) -> float:
        """A key pressed as a user presses one, pressed again until the X server hands a press to
        the window; returns the time just before that press. Mutter gives XWayland the keyboard a
        moment after it has activated the show's window, and a key pressed before then reaches
        no X window at all, so the show cannot see it; a press that reached the window must end
        the show."""
        listener = ProbeLines(self.env, ["keys", window])
        self.stop_later(listener.stop)
        self.assertTrue(listener.line_starting("ready", stretched(10)), "x_probe did not start")
        for _ in range(5):
            pressed = self.key()
            if listener.line_starting("key", stretched(2)):
                return pressed
        self.fail("five keys pressed, and none reached the show's window")


class CountingOnGnome(MutterCase):
    def test_the_show_starts_after_the_idle_time_and_input_before_it_counts_again(self) -> None:
        after = 4.0
        with self.session():
            watcher = self.watching(after)
            # Keys a second and a half apart: each one comes before the idle time.
            keys = []
            for _ in range(3):
                keys.append(self.key())
                wait_until(lambda: boottime() >= keys[-1] + 1.5, 10, 0.02)
            show = self.show_of(watcher, "once the keys stopped")
            self.assertGreater(show.started + START_MARGIN, keys[-1], "the show started before the last key")
            self.assertNotBefore(show, keys[-1], after, "the last key")

    def test_a_key_ends_the_show_and_the_count_starts_again(self) -> None:
        # With GNOME's session manager and settings daemon on the bus, as on a GNOME desktop.
        with self.session(services=("gnome", "gnome-settings")):
            watcher = self.watching()
            first = self.show_of(watcher, "at first")
            pressed = self.key_reaching(self.wait_for_show_window(watcher))
            self.assertTrue(watcher.wait_for_show_end(first, 20), f"the show still runs after a key\n{watcher.output()}")
            self.assertTrue(watcher.wait_for_line("idle: input again"), f"the key went unseen\n{watcher.output()}")
            self.assertTrue(watcher.wait_for_line("idle: the show ended"), watcher.output())
            second = self.show_of(watcher, "after the first ended", not_pid=first.pid)
            self.assertNotBefore(second, pressed, AFTER, "the key that ended the first")

    def test_the_count_starts_when_the_watcher_starts_not_at_the_last_input(self) -> None:
        with self.session():
            # Mutter's own count is past the idle time already: a new watch of its fires at once.
            idle = wait_until(lambda: self.client.idle_ms() >= (AFTER + 1) * 1000, AFTER + 10, 0.1)
            self.assertTrue(idle, "Mutter's idle time did not grow")
            started = boottime()
            watcher = self.watcher()
            show = self.show_of(watcher, "after the idle time")
            self.assertNotBefore(show, started, AFTER, "the watcher started")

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


class ScreensOffOnGnome(MutterCase):
    def power_save(self, mode: int) -> None:
        """Mutter's power-save mode, as GNOME's power daemon sets it: 3 turns the screens off."""
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                        "/org/gnome/Mutter/DisplayConfig", "--method", "org.freedesktop.DBus.Properties.Set",
                        "org.gnome.Mutter.DisplayConfig", "PowerSaveMode", f"<{mode}>"],
                       env=self.env, check=True, capture_output=True, timeout=stretched(10))

    def test_the_show_ends_when_the_screens_go_off_and_comes_again_once_they_are_on(self) -> None:
        with self.session():
            watcher = self.watching()
            first = self.show_of(watcher, "at first")
            self.power_save(3)
            self.assertTrue(watcher.wait_for_show_end(first, 20), f"the show still runs on dark screens\n{watcher.output()}")
            self.assertTrue(watcher.wait_for_line("idle: Mutter has turned the screens off: standing down"), watcher.output())
            # Well past the idle time with the screens off: no show.
            self.assertIsNone(watcher.wait_for_show(3 * AFTER, not_pid=first.pid), "a show started on dark screens")
            lit = boottime()
            self.power_save(0)
            second = self.show_of(watcher, "once the screens were on again", not_pid=first.pid)
            self.assertNotBefore(second, lit, AFTER, "the screens coming on")

    def test_screens_already_off_when_the_watcher_starts_show_nothing_until_they_are_on(self) -> None:
        with self.session():
            self.power_save(3)
            watcher = self.watching()
            self.assertTrue(watcher.wait_for_line("idle: Mutter has turned the screens off: standing down"),
                            f"the watcher did not hear of the dark screens at its start\n{watcher.output()}")
            self.assertIsNone(watcher.wait_for_show(3 * AFTER), f"a show started on dark screens\n{watcher.output()}")
            lit = boottime()
            self.power_save(0)
            show = self.show_of(watcher, "once the screens were on")
            self.assertNotBefore(show, lit, AFTER, "the screens coming on")


class TwoMonitorsOnGnome(ShowOnTwoMonitors, MutterCase):
    """Mutter with two virtual monitors of different sizes; keys and moves through its remote
    desktop."""

    @contextlib.contextmanager
    def two_monitors(self) -> Iterator[None]:
        with self.session(monitors=("1280x800", "1024x768")):
            yield

    def type_key(self) -> None:
        self.client.send("key")

    def move_pointer(self, dx: int, dy: int) -> None:
        self.client.send(f"move {dx} {dy}")


class FirstMoveOnGnome(FirstPointerMove, MutterCase):
    """Mutter with one monitor, in a fresh session: its remote desktop's relative moves. Mutter
    may give a new window the pointer only with the first move, and XWayland then passes on the
    place alone, not the device's motion."""

    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        return self.session()

    def type_key(self) -> None:
        self.client.send("key")

    def move_pointer(self, dx: int, dy: int) -> None:
        self.client.send(f"move {dx} {dy}")

    def test_a_stroke_made_as_the_show_appears_ends_it(self) -> None:
        # A stroke made a moment after the window appears comes as one place with no device
        # motion, some 200 ms after the pointer's entry, as Mutter's own placing of a still
        # pointer does: the show takes it for the resting place, and the stroke's next move
        # ends it.
        self.skipTest("on Mutter a stroke as the show appears cannot be told from its placing of the pointer")


class FirstMoveOfAGnomeSession(FirstMoveOfASession, MutterCase):
    """Mutter with one monitor, in a fresh session; a relative move of its remote desktop."""

    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        return self.session()

    def type_key(self) -> None:
        self.client.send("key")

    def move_pointer(self, dx: int, dy: int) -> None:
        self.client.send(f"move {dx} {dy}")


class AbsolutePointerOnGnome(AbsolutePointerMoves, MutterCase):
    """Mutter with one monitor; a remote desktop's absolute pointer, over a screen-cast stream of
    the monitor, beside its keys and relative moves."""

    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        return self.session(screen_cast=True)

    def type_key(self) -> None:
        self.client.send("key")

    def move_pointer(self, dx: int, dy: int) -> None:
        self.client.send(f"move {dx} {dy}")

    def place_pointer(self, x: int, y: int) -> None:
        self.client.send(f"place {x} {y}")

    def test_a_touch_ends_the_show(self) -> None:
        # Mutter 43 takes the remote desktop's touches, but the X server hears of none: the
        # pointer stays where it was and no X window gets an event.
        self.skipTest("Mutter's remote-desktop touches reach no X window")


class MonitorsThatMoveOnGnome(ShowThroughXWayland, MutterCase):
    """Mutter's monitors arranged as GNOME's display settings arrange them
    (DisplayConfig.ApplyMonitorsConfig): one above the other and of different sizes, the second
    added while the show plays. Keys and moves through Mutter's remote desktop."""

    monitors = ShowOnTwoMonitors.monitors
    window_box = ShowOnTwoMonitors.window_box
    assertCoversEveryMonitor = ShowOnTwoMonitors.assertCoversBothMonitors
    SIZES = ("1280x800", "1024x768")  # the second below the first once both are on

    def type_key(self) -> None:
        self.client.send("key")

    def move_pointer(self, dx: int, dy: int) -> None:
        self.client.send(f"move {dx} {dy}")

    def arrange(self, stacked: bool) -> list[Box]:
        """The first monitor alone, or the second below it; the X server's monitors once it has them."""
        self.client.send(f"monitors {2 if stacked else 1}")
        wanted = 2 if stacked else 1
        arranged = wait_until(lambda: len(self.monitors()) == wanted and self.monitors(), 20, 0.1)
        self.assertTrue(arranged, f"Mutter did not arrange the monitors: {self.monitors()}")
        assert arranged
        return arranged

    def pointer(self) -> tuple[int, int]:
        x, y = (int(value) for value in re.findall(r"[xy]:(\d+)", self.x("xdotool", "getmouselocation"))[:2])
        return x, y

    def test_stacked_monitors_of_different_sizes_one_added_during_the_show_are_covered_and_a_move_on_each_ends_it(
            self) -> None:
        with self.session(monitors=self.SIZES):
            self.out = self.folder
            (first,) = self.arrange(stacked=False)
            # Mutter keeps a move that would leave every monitor on the monitor where it began: far
            # up and left is that monitor's corner. From there on each move ends on a monitor, and
            # the pointer's place is known (XWayland knows it only over its own windows): where
            # XWayland last saw it once a move ended a show, since on a busy machine the move may
            # have been made again before the show ended.
            self.move_pointer(-10000, -10000)
            self.at = (first.left, first.top)
            show, window = self.start_show("added")
            self.assertCoversEveryMonitor(window, [first])
            monitors = self.arrange(stacked=True)
            self.assertEqual(monitors[1].top, first.bottom, f"the second monitor is not below the first: {monitors}")
            self.assertCoversEveryMonitor(window, monitors)
            # Down onto the monitor added during the show.
            self.move_ends(show, *self.onto(monitors[1]))
            self.assertTrue(monitors[1].contains(*self.pointer()), f"the move was at {self.pointer()}, not below")
            self.at = self.pointer()
            top, below = monitors
            # Each way between the monitors before a show: down from the top one too, where
            # XWayland last saw the pointer on a monitor with no X window below it.
            for number, monitor in enumerate((below, top, below)):
                with self.subTest(monitor=monitor):
                    self.move_pointer(*self.onto(monitor))
                    show, window = self.start_show(f"stacked-{number}")
                    self.assertCoversEveryMonitor(window, monitors)
                    self.move_ends(show, *self.onto(monitor, 7))
                    # Where the server last saw the pointer: the move that ended the show was made there.
                    self.assertTrue(monitor.contains(*self.pointer()), f"the move was at {self.pointer()}, not on {monitor}")
                    self.at = self.pointer()

    def onto(self, monitor: Box, inside: int = 40) -> tuple[int, int]:
        """The move from the pointer's place to `inside` pixels from the monitor's top-left corner."""
        x, y = self.at
        self.at = (monitor.left + inside, monitor.top + inside)
        return self.at[0] - x, self.at[1] - y


class WithoutMutter(MutterCase):
    def test_a_session_bus_without_gnome_idle_monitor_says_so(self) -> None:
        bus = SessionBus(self.out)
        self.addCleanup(bus.stop)
        with tempfile.TemporaryDirectory() as runtime:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": runtime,
                   "DBUS_SESSION_BUS_ADDRESS": bus.address}
            watcher = IdleWatcher(env, self.out / "idle.log", "1s")
            self.addCleanup(watcher.stop)
            self.assertEqual(watcher.wait_exit(20), 1, watcher.output())
        self.assertIn("no GNOME idle monitor (org.gnome.Mutter.IdleMonitor is not on the session bus)", watcher.output())


class InhibitorsOnGnome(MutterCase):
    def hold_with_the_session_manager(self) -> Callable[[], None]:
        self.assertTrue(self.client.send("inhibit").startswith("held"))
        return lambda: self.assertEqual(self.client.send("release"), "released")

    def hold_with_the_screensaver_name(self) -> Callable[[], None]:
        player = InhibitClient(self.env, self.folder / "player.err")
        self.stop_later(player.stop)
        cookie = player.ask("inhibit player").get("cookie")
        self.assertIsNotNone(cookie, "Inhibit gave no cookie")
        return lambda: self.assertEqual(player.ask(f"uninhibit {cookie}"), {"ok": True})

    # Who serves the hold (the stand-ins started), and how a player takes it.
    HOLDS = {
        "GNOME's session manager's idle inhibitor": (("gnome",), hold_with_the_session_manager),
        # As on a GNOME desktop: the settings daemon owns the name and passes the hold on.
        "org.freedesktop.ScreenSaver served by GNOME's settings daemon": (("gnome", "gnome-settings"),
                                                                          hold_with_the_screensaver_name),
        # Without GNOME's daemons: the watcher owns the name and counts the holds itself.
        "org.freedesktop.ScreenSaver served by the watcher": ((), hold_with_the_screensaver_name),
    }

    def test_an_inhibitor_held_keeps_the_show_off_and_its_release_lets_it_come(self) -> None:
        for number, (name, (services, hold)) in enumerate(self.HOLDS.items()):
            with self.subTest(name), self.session(f"hold-{number}", services):
                watcher = self.watching()
                release = hold(self)
                # Mutter counts on while it is held: well past the idle time, nothing started.
                long = wait_until(lambda: self.client.idle_ms() >= (2 * AFTER + 1) * 1000, 3 * AFTER + 10, 0.1)
                self.assertTrue(long, "Mutter's idle time did not grow")
                self.assertIsNone(watcher.current_show(), f"a show runs while {name} is held\n{watcher.output()}")
                self.assertEqual(watcher.lines("idle: starting the show"), 0, watcher.output())
                released = boottime()
                release()
                show = self.show_of(watcher, f"after {name} was released")
                self.assertNotBefore(show, released, AFTER, "the release")

    def test_a_hold_taken_while_the_first_count_runs_on_a_long_idle_seat_keeps_the_show_off(self) -> None:
        # Mutter's own watch fires at once on a seat idle for long; the rest of the watcher's first
        # count must wait on the hold as well.
        after = 5.0
        with self.session(services=("gnome",)):
            idle = wait_until(lambda: self.client.idle_ms() >= (after + 1) * 1000, after + 10, 0.1)
            self.assertTrue(idle, "Mutter's idle time did not grow")
            started = boottime()
            watcher = self.watching(after)
            release = self.hold_with_the_session_manager()
            self.assertLess(boottime() - started, after, "the hold came after the idle time: the machine is too slow")
            past = wait_until(lambda: boottime() >= started + after + 2, after + 10, 0.05)
            self.assertTrue(past)
            self.assertIsNone(watcher.current_show(), f"a show runs while a hold is taken\n{watcher.output()}")
            self.assertEqual(watcher.lines("idle: starting the show"), 0, watcher.output())
            released = boottime()
            release()
            show = self.show_of(watcher, "after the hold was released")
            self.assertNotBefore(show, released, after, "the release")


if __name__ == "__main__":
    harness.main()
