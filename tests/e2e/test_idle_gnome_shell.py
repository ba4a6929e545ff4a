#!/usr/bin/python3
"""lumitrox-idle on the real GNOME desktop: gnome-shell with gnome-session and its own lock,
headless (gnome_shell.py). The show must be seen there, and GNOME's lock must come at the time
its user set while the show plays; the watcher then ends the show and starts none while the
session is locked. A test cannot unlock the shell without a password: the count that starts again
at the return is tested where the desk's dark state can be ended (test_idle_x.py, the X server's
saver; test_idle_gnome.py, Mutter's power-save mode).

Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import shutil
import subprocess
import unittest
from pathlib import Path

import harness
from gnome_shell import GnomeShell
from harness import Image, describe, stretched, wait_until
from idle_harness import IdleWatcher, ShowChecks, boottime

AFTER = 3.0  # seconds: lumitrox-idle's --after
IDLE_DELAY = 25  # seconds: GNOME's idle delay, after which it locks


def screen_of(path: Path) -> Image:
    """A PNG the shell took, as the harness's image."""
    ppm = path.with_suffix(".ppm")
    subprocess.run(["convert", str(path), "-depth", "8", str(ppm)], check=True, timeout=60)
    return Image.from_ppm(ppm.read_bytes(), ppm)


class OnGnomeShell(ShowChecks, unittest.TestCase):
    SHOW_WITHIN = 30 + AFTER

    def setUp(self) -> None:
        if shutil.which("gnome-shell") is None:
            self.skipTest("gnome-shell is not installed")
        self.out = harness.case_folder(self)
        self.shell = GnomeShell(self.out, IDLE_DELAY)
        self.addCleanup(self.shell.stop)

    def test_the_show_is_seen_the_lock_comes_at_its_time_and_then_the_show_ends(self) -> None:
        watcher = IdleWatcher(self.shell.env, self.out / "idle.log", f"{int(AFTER * 1000)}ms")
        self.addCleanup(watcher.stop)
        show = self.show_of(watcher, "at first")
        # The shell starts in its overview; the show must stand in front of it, not behind.
        shots = iter(range(1000))

        def show_seen() -> bool:
            shot = self.out / f"screen-{next(shots)}.png"
            return self.shell.screenshot(shot) and describe(screen_of(shot)) == "picture"

        self.assertTrue(wait_until(show_seen, 30, 0.5), f"the shell does not show the show; see {self.out}")
        self.assertFalse(self.shell.locked(), "the session locked before the show was seen")
        locked = wait_until(self.shell.locked, IDLE_DELAY + 60, 0.5)
        self.assertTrue(locked, f"GNOME never locked while the show played\n{watcher.output()}")
        self.assertGreaterEqual(boottime() - self.shell.started, IDLE_DELAY - 1, "GNOME locked before its idle delay")
        self.assertTrue(watcher.wait_for_show_end(show, 20), f"the show still runs behind the lock\n{watcher.output()}")
        self.assertTrue(watcher.wait_for_line("idle: GNOME's screen shield is up: standing down"), watcher.output())
        # Three idle times locked: no show.
        self.assertIsNone(watcher.wait_for_show(3 * AFTER, not_pid=show.pid), "a show started while GNOME was locked")
        self.assertTrue(self.shell.locked())


    def test_a_session_locked_before_the_watcher_starts_shows_nothing(self) -> None:
        self.assertTrue(wait_until(lambda: self.shell.locked() is False, 60, 0.5), "the shell's shield never answered")
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell.ScreenShield", "--object-path",
                        "/org/gnome/ScreenSaver", "--method", "org.gnome.ScreenSaver.Lock"],
                       env=self.shell.env, check=True, capture_output=True, timeout=stretched(30))
        self.assertTrue(wait_until(self.shell.locked, 60, 0.5), "the shell did not lock when asked")
        watcher = IdleWatcher(self.shell.env, self.out / "idle.log", f"{int(AFTER * 1000)}ms")
        self.addCleanup(watcher.stop)
        self.assertTrue(watcher.wait_for_line("idle: GNOME's screen shield is up: standing down"),
                        f"the watcher did not hear of the lock at its start\n{watcher.output()}")
        self.assertIsNone(watcher.wait_for_show(3 * AFTER), f"a show started behind the lock\n{watcher.output()}")
        self.assertTrue(self.shell.locked())


if __name__ == "__main__":
    harness.main()
