#!/usr/bin/python3
"""The idle watcher on KWin 5.27, run headless (kwin_wayland --virtual) with XWayland and a
session bus of its own: KWin offers ext-idle-notify-v1 (and org_kde_kwin_idle, which the watcher
leaves for it) and idle inhibitors. The keyboard is kwin_fake_input's, through KWin's own fake
input, offered to any client only when KWin is told not to check permissions; the inhibitor is
wayland_inhibitor's. Run by CTest (label e2e).
"""

from __future__ import annotations

import contextlib
import os
import signal
import unittest
from pathlib import Path
from typing import Any, Iterator

import harness
from harness import Box, stretched, wait_until
from idle_harness import IdleWatcher, ShowChecks, boottime, children_of, process_started
from idle_wayland_cases import IdleOnWayland
from xwayland_show_cases import (AbsolutePointerMoves, FirstMoveOfASession, FirstPointerMove, ShowOnTwoMonitors,
                                 ShowThroughXWayland)
from wayland_desks import SPACE_BAR, KWin, LineClient


def end_process(pid: int) -> None:
    with contextlib.suppress(ProcessLookupError):
        os.kill(pid, signal.SIGTERM)


LOCK_AFTER = 1  # minute: KWin's screen locker's timeout, the shortest its settings take


class IdleOnKWin(IdleOnWayland, unittest.TestCase):
    SOURCE = "ext-idle-notify-v1"
    # KWin counts the idle time with Qt's coarse timers, which may fire up to 5 % early.
    EARLY = 0.05

    def start_desk(self, out: Path) -> Any:
        return KWin(out)


class KWinCase(ShowChecks, unittest.TestCase):
    """A case on a KWin of its own, started as the case asks."""

    AFTER = 3  # seconds: lumitrox-idle's --after
    EARLY = IdleOnKWin.EARLY

    def start_desk(self, out: Path) -> KWin:
        raise NotImplementedError

    def setUp(self) -> None:
        self.out = harness.case_folder(self)
        self.desk = self.start_desk(self.out)
        self.addCleanup(self.desk.stop)

    def watcher(self) -> IdleWatcher:
        env, command = self.desk.idle_command()
        watcher = IdleWatcher(env, self.out / "lumitrox-idle.log", f"{self.AFTER}s", command=command)
        self.addCleanup(watcher.stop)
        return watcher


class LockOnKWin(KWinCase):
    """KWin's own screen locker, set to lock after a minute without input, as KDE Plasma's
    settings set it. It cannot be unlocked without a password here: the count that starts again at
    the return is tested on the X server's saver (test_idle_x.py) and Mutter's power-save mode
    (test_idle_gnome.py)."""

    def start_desk(self, out: Path) -> KWin:
        return KWin(out, lock_after=LOCK_AFTER)

    def test_the_lock_comes_at_its_time_while_the_show_plays_and_then_the_show_ends(self) -> None:
        # No input ever came: KWin counts the idle time from its start, which on a busy machine
        # may be seconds before its locker answers.
        began = process_started(self.desk.kwin.proc.pid)
        self.assertIsNotNone(began, "KWin is gone")
        assert began is not None
        self.assertTrue(wait_until(lambda: self.desk.locked() is False, 30, 0.2), "KWin's screen locker never answered")
        watcher = self.watcher()
        show = self.show_of(watcher, "at first")
        self.assertTrue(wait_until(self.desk.locked, LOCK_AFTER * 60 + 60, 0.5),
                        f"KWin never locked while the show played\n{watcher.output()}")
        self.assertGreaterEqual(boottime() - began, LOCK_AFTER * 60 * (1 - self.EARLY), "KWin locked before its timeout")
        self.assertTrue(watcher.wait_for_show_end(show, 20), f"the show still runs behind the lock\n{watcher.output()}")
        self.assertTrue(watcher.wait_for_line("idle: the desktop's screen saver is active: standing down"),
                        watcher.output())
        self.assertIsNone(watcher.wait_for_show(3 * self.AFTER, not_pid=show.pid), "a show started while KWin was locked")
        self.assertTrue(self.desk.locked())

    def test_a_session_locked_before_the_watcher_starts_shows_nothing(self) -> None:
        self.assertTrue(wait_until(lambda: self.desk.locked() is False, 30, 0.2), "KWin's screen locker never answered")
        self.desk.lock()
        self.assertTrue(wait_until(self.desk.locked, 60, 0.2), "KWin's screen locker did not lock when asked")
        watcher = self.watcher()
        self.assertTrue(watcher.wait_for_line("idle: the desktop's screen saver is active: standing down"),
                        f"the watcher did not hear of the lock at its start\n{watcher.output()}")
        self.assertIsNone(watcher.wait_for_show(3 * self.AFTER), f"a show started behind the lock\n{watcher.output()}")
        self.assertTrue(self.desk.locked())


class HoldsOnKWin(KWinCase):
    """KWin's screen locker owns org.freedesktop.ScreenSaver and passes each hold on to KDE's
    power management (PowerDevil), not to KWin's idle notification: the watcher follows
    PowerDevil's policy agent."""

    def start_desk(self, out: Path) -> KWin:
        # A lock far off: the locker's service runs, and never locks during the case.
        return KWin(out, lock_after=60, power_management=True)

    def test_kde_inhibit_keeps_the_show_away_and_its_end_lets_it_come(self) -> None:
        self.assertTrue(wait_until(lambda: self.desk.policy_agent_holds() is False, 60, 0.5),
                        f"PowerDevil's policy agent never answered; see {self.out}")
        player = self.desk.spawn(["kde-inhibit", "--screenSaver", "sleep", "600"], "kde-inhibit")
        # kde-inhibit holds while its command runs: the hold ends with the command, and a command
        # left behind by a stopped kde-inhibit would outlive the case.
        command = wait_until(lambda: children_of(player.proc.pid), 30, 0.1)
        self.assertTrue(command, "kde-inhibit did not start its command")
        assert command is not None
        self.addCleanup(lambda: [end_process(pid) for pid in command])
        # PowerDevil makes a hold count a few seconds after it is asked for.
        self.assertTrue(wait_until(self.desk.policy_agent_holds, 30, 0.5), "kde-inhibit's hold never reached PowerDevil")
        watcher = self.watcher()
        self.assertTrue(watcher.wait_for_line("idle: held by KDE's power management"), watcher.output())
        self.assertIsNone(watcher.wait_for_show(3 * self.AFTER), f"a show started during the hold\n{watcher.output()}")
        released = boottime()
        for pid in command:
            end_process(pid)
        self.assertIsNotNone(player.wait_exit(30), "kde-inhibit did not end with its command")
        self.assertTrue(watcher.wait_for_line("idle: KDE's power management no longer holds"), watcher.output())
        show = self.show_of(watcher, "after the hold ended")
        self.assertNotBefore(show, released, self.AFTER, "the end of the hold")


class InputOnKWin:
    """KWin with its outputs, as a case asks; keys and moves through its fake input."""

    out: Path
    env: dict[str, str]
    addCleanup: Any

    def setUp(self) -> None:
        self.out = harness.case_folder(self)

    @contextlib.contextmanager
    def desk_of(self, outputs: int) -> Iterator[None]:
        desk = KWin(self.out, outputs=outputs)
        self.addCleanup(desk.stop)
        self.desk = desk
        self.env = desk.env
        self.input: LineClient = desk.input_devices()
        self.addCleanup(self.input.stop)
        yield

    def type_key(self) -> None:
        self.input.send(f"key {SPACE_BAR}")

    def move_pointer(self, dx: int, dy: int) -> None:
        self.input.send(f"move {dx} {dy}")

    def place_pointer(self, x: int, y: int) -> None:
        self.input.send(f"place {x} {y}")

    def touch(self, x: int, y: int) -> None:
        self.input.send(f"touch {x} {y}")


class TwoOutputsOnKWin(InputOnKWin, ShowOnTwoMonitors, unittest.TestCase):
    def two_monitors(self) -> contextlib.AbstractContextManager[None]:
        return self.desk_of(2)


# KWin gives a new window the pointer only when the pointer moves.
class FirstMoveOnKWin(InputOnKWin, FirstPointerMove, unittest.TestCase):
    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        return self.desk_of(1)


# A tablet's, a remote desktop's and a touch screen's input, through KWin's fake input.
class AbsolutePointerOnKWin(InputOnKWin, AbsolutePointerMoves, unittest.TestCase):
    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        return self.desk_of(1)


class FirstMoveOfAKWinSession(InputOnKWin, FirstMoveOfASession, unittest.TestCase):
    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        return self.desk_of(1)


class PointerOverTheShowOnKWin(InputOnKWin, ShowThroughXWayland, unittest.TestCase):
    """The show hides the pointer from its start, with the pointer resting over it: KWin draws its
    arrow where the pointer rests until it gives the show's window the pointer, which a still
    pointer would otherwise get only at its next move. Where the pointer rests, KWin's picture
    with its pointer and without it are alike over the show; before the show they differ there by
    the arrow."""

    REST = (300, 200)
    AROUND = Box(REST[0] - 2, REST[1] - 2, REST[0] + 40, REST[1] + 40)  # the arrow from its tip, at any scale

    def pointer_drawn(self, name: str) -> bool:
        with_pointer = self.desk.screenshot(f"{name}-pointer", True)
        without = self.desk.screenshot(f"{name}-no-pointer", False)
        return with_pointer.crop(self.AROUND) != without.crop(self.AROUND)

    def test_no_pointer_is_drawn_over_the_show_from_its_start(self) -> None:
        with self.desk_of(1):
            self.place_pointer(*self.REST)
            self.assertTrue(wait_until(lambda: self.pointer_drawn("before-the-show"), stretched(10), 0.2),
                            f"KWin draws no pointer where it rests at {self.REST}, even before the show")
            show, _ = self.start_show("lumitrox")
            # The show's picture moves: a pair of pictures may differ by it, never always.
            hidden = wait_until(lambda: not self.pointer_drawn("over-the-show"), stretched(3), 0.05)
            self.assertTrue(hidden, f"KWin's pointer stays drawn over the show at {self.REST}; see {self.out}")
            self.assertIsNone(show.wait_exit(0.5), f"the show ended with nothing moved\n{show.output()}")
            self.move_ends(show, 7, 5)


if __name__ == "__main__":
    harness.main()
