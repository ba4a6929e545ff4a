#!/usr/bin/env python3
"""Screen lockers and the show on X: the show holds the keyboard focus and grabs nothing, so
that a locker started while it plays takes the keyboard and the pointer at its first try. The
show ends then, and a key typed after it goes to the locker. The same goes for any other
program that takes the input (a window manager's hot key), and a key that ends the show
reaches no window beneath it.

The lockers are the real ones, each started by a command as a hot key would start it and by
xautolock, which keeps its own clock and tells nobody. slock's installed binary carries file
capabilities that a container may refuse to run, so a plain copy of it runs here: as root it
needs none of them.
Run by CTest (label e2e); see harness.py for the options.
"""

import os
import shlex
import shutil
import subprocess
import unittest
from pathlib import Path
from typing import Callable

import harness
from harness import ROOT, Box, DisplayTestCase, Image, Program, XServer, wait_until
from test_show import start_show
from virtual_display import stop_process

# A corner of the screen, for a window of the test's own that takes the input.
CORNER = Box(0, 0, 16, 16)
CORNER_COLOUR = (0x10, 0x20, 0x30)


def slock_copy(folder: Path) -> str:
    """A copy of slock without the installed file's capabilities."""
    copy = folder / "slock"
    shutil.copyfile("/usr/bin/slock", copy)
    os.chmod(copy, 0o755)
    return str(copy)


# name, the command that locks (in the case's folder), kept in the foreground.
LOCKERS: list[tuple[str, Callable[[Path], list[str]]]] = [
    ("i3lock", lambda folder: ["i3lock", "--nofork"]),
    ("slock", lambda folder: [slock_copy(folder)]),
    ("xsecurelock", lambda folder: ["xsecurelock"]),
]


def covered(image: Image) -> bool:
    """Whether some window covers the whole screen: not one pixel of the bare root shows."""
    return image.share_of(ROOT, 2) == 0.0


class KeyListener:
    """x_probe keys on a window: which key presses the server hands that window. Stopped when
    the case ends, whatever happens."""

    def __init__(self, test: unittest.TestCase, x: XServer, window: str) -> None:
        self.proc = subprocess.Popen([str(harness.config().probe), "keys", window], env=x.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        test.addCleanup(stop_process, self.proc)
        assert self.proc.stdout is not None
        self.first = self.proc.stdout.readline().strip()

    def keys(self) -> list[str]:
        """Ends the listener after one more round trip to the server; the keys it saw."""
        out, _ = self.proc.communicate(input="", timeout=30)
        return [line for line in out.splitlines() if line.startswith("key ")]


class ShowHoldsNoGrab(DisplayTestCase):
    display_in_setup = False

    def test_another_program_takes_the_keyboard_and_the_pointer_at_its_first_try_and_the_show_ends(self):
        for label, manager in [("no window manager", False), ("openbox", True)]:
            with self.subTest(label), self.fresh_display(label, window_manager=manager) as x:
                program, _ = start_show(self, x)
                taker = x.host_window(CORNER, CORNER_COLOUR)
                self.assertEqual(taker.grab_input(), "keyboard success pointer success",
                                 "another program could not take the keyboard and the pointer from the show")
                self.assertExitsWith(program, 0, within=15, why="after another program took the keyboard")
                x.key("a")
                self.assertEqual(taker.typed_key(10), "a", "a key typed then did not reach the program that took it")

    def test_a_program_that_takes_the_pointer_alone_ends_the_show(self):
        # A window manager's button or a picker of windows takes the pointer and leaves the
        # keyboard: the clicks go there, and the show hears none.
        with self.fresh_display("pointer alone") as x:
            program, _ = start_show(self, x)
            taker = x.host_window(CORNER, CORNER_COLOUR)
            self.assertEqual(taker.grab_pointer(), "success", "another program could not take the pointer")
            self.assertExitsWith(program, 0, within=15, why="after another program took the pointer")

    def test_a_window_manager_hot_key_ends_the_show(self):
        # openbox binds Print, a key without modifiers: its press goes to openbox alone, and no
        # key of it reaches the show's window.
        with self.fresh_display("openbox's Print", window_manager=True) as x:
            program, _ = start_show(self, x)
            x.key("Print")
            self.assertExitsWith(program, 0, within=15, why="after openbox's hot key Print")

    # Where the keyboard was: on a window beneath the show before it began, or given to that
    # window by another program while the show plays (as a window manager gives it to a window
    # that comes); the show takes it back.
    BENEATH_CASES = [
        ("focused before the show, no window manager", False, False),
        ("focused before the show, openbox", True, False),
        ("focused during the show, no window manager", False, True),
        ("focused during the show, openbox", True, True),
    ]

    def test_a_key_that_ends_the_show_reaches_no_window_beneath_it(self):
        for label, manager, during in self.BENEATH_CASES:
            with self.subTest(label), self.fresh_display(label, window_manager=manager) as x:
                beneath = x.host_window(Box(100, 100, 400, 300), CORNER_COLOUR)
                listener = KeyListener(self, x, beneath.id)
                self.assertEqual(listener.first, "ready")
                if not during:
                    x.xdotool("windowfocus", "--sync", beneath.id)
                program, _ = start_show(self, x)
                show_window = keyboard_focus(x)
                self.assertNotEqual(show_window, int(beneath.id, 16), "the show did not take the keyboard")
                if during:
                    x.xdotool("windowfocus", beneath.id)
                    self.assertTrue(wait_until(lambda: keyboard_focus(x) == show_window, 10),
                                    "the show did not take the keyboard back")
                x.key("a")
                ended = program.wait_exit(15)
                self.assertEqual(listener.keys(), [], "the key meant for the show reached the window beneath it")
                self.assertEqual(ended, 0, f"the show did not end on the key\n{program.output()}")


def keyboard_focus(x: XServer) -> int:
    """The window that has the keyboard focus."""
    return int(x.xdotool("getwindowfocus").strip())


class LockerCase(DisplayTestCase):
    display_in_setup = False
    window_manager = True

    def assertLocks(self, x: XServer, show: Program, locker: Program, why: str) -> None:
        """The show ends, the locker covers the screen and holds the keyboard and the pointer,
        and a key typed then reaches it: what it shows changes. `locker` is the locker or the
        program that started it, whose output says why a locker gave up."""
        self.assertExitsWith(show, 0, within=15, why=f"{why}; the locker said:\n{locker.output()}")
        self.assertTrue(wait_until(lambda: covered(x.grab("locked", keep=False)), 10), f"no locker covers the screen {why}")
        x.screenshot("locked")
        prober = x.host_window(CORNER, CORNER_COLOUR)
        self.assertEqual(prober.grab_input(), "keyboard already-grabbed pointer already-grabbed",
                         f"the keyboard and the pointer are free {why}")
        locked = x.grab("locked with the prober", keep=False)
        x.key("a")
        reacted = wait_until(lambda: x.grab("after the key", keep=False).rgb != locked.rgb, 10)
        x.screenshot("after the key")
        self.assertTrue(reacted, f"a key typed {why} did not reach the locker: its screen did not change")


class LockersStartedWhileTheShowPlays(LockerCase):
    def test_a_locker_started_by_a_command_locks_and_ends_the_show(self):
        for name, command in LOCKERS:
            with self.subTest(name), self.fresh_display(name) as x:
                show, _ = start_show(self, x)
                locker = x.spawn(command(x.out), name)
                self.assertLocks(x, show, locker, f"after {name} started")
                self.assertStillRuns(locker, "once it locked")

    def test_a_locker_that_xautolock_starts_locks_and_ends_the_show(self):
        for name, command in LOCKERS:
            with self.subTest(name), self.fresh_display(name) as x:
                xautolock = start_xautolock(self, x, command(x.out))
                show, _ = start_show(self, x)
                lock_now(x)
                self.assertLocks(x, show, xautolock, f"after xautolock started {name}")

    def test_xautolock_locks_on_its_own_time(self):
        # Its shortest time, a minute without input, counted from its start.
        with self.fresh_display("i3lock after a minute") as x:
            xautolock = start_xautolock(self, x, ["i3lock", "--nofork"], "-time", "1")
            show, _ = start_show(self, x)
            self.assertIsNotNone(show.wait_exit(90), f"the show still plays long after xautolock's time\n{xautolock.output()}")
            self.assertLocks(x, show, xautolock, "at xautolock's time")


def start_xautolock(test: DisplayTestCase, x: XServer, locker: list[str], *options: str) -> Program:
    """xautolock with this locker, once it answers commands. It takes them from a property on the
    root, but its first look there (a moment after it marks the root as running) clears and drops
    whatever it finds: so the case leaves a word there that means nothing to it, and waits until
    it is cleared."""
    # Its log gets the locker's output too, which says why a locker gave up.
    xautolock = x.spawn(["xautolock", "-nocloseout", "-nocloseerr", *options, "-locker", shlex.join(locker)], "xautolock")
    root = ["xprop", "-root"]
    subprocess.run([*root, "-f", "XAUTOLOCK_MESSAGE", "8s", "-set", "XAUTOLOCK_MESSAGE", "ready?"], env=x.env, check=True,
                   timeout=30)
    cleared = wait_until(lambda: "not found" in subprocess.run([*root, "XAUTOLOCK_MESSAGE"], env=x.env,
                                                               capture_output=True, text=True, timeout=30).stdout, 10, 0.1)
    test.assertTrue(cleared, f"xautolock never looked for commands\n{xautolock.output()}")
    return xautolock


def lock_now(x: XServer) -> None:
    """What `xautolock -locknow` does: leaves its command "lock now" (5, in the four bytes of its
    word) on the root, where xautolock looks for commands each second. xautolock's own client
    leaves the moment it has written it, and an X server on a busy machine drops what a client
    that has gone wrote last, unread (half of such commands on a loaded core here); xprop waits
    until the server has it."""
    subprocess.run(["xprop", "-root", "-f", "XAUTOLOCK_MESSAGE", "8iiii", "-set", "XAUTOLOCK_MESSAGE", "5,0,0,0"],
                   env=x.env, check=True, timeout=30)


if __name__ == "__main__":
    harness.main()
