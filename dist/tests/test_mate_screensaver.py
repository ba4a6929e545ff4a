#!/usr/bin/env python3
"""The Debian package under Debian's own MATE screen saver, as a new user would try it: the
theme chosen with gsettings, the daemon told to activate and to deactivate.

    test_mate_screensaver.py --build BUILD-DIR --program P --probe X --output OUT [unittest options]

The daemon runs a theme's program only from its fixed folders of screen-saver programs, so the
package is unpacked into a throwaway root and laid over /usr for the daemon alone, in a mount
namespace of its own: the machine's own /usr is never touched. Each case has its own Xvfb, its
own session bus (the daemon's settings live in dconf behind it) and its own home. Laying a
folder over /usr takes root; without it the cases say so and count as skipped.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

import harness
from harness import DisplayTestCase, Image, Program, describe, wait_until
from session_bus import SessionBus

BUILD: Path | None = None
ROOT: Path | None = None  # the unpacked package
SKIP_WITHOUT_ROOT = "cannot lay the package over /usr for MATE's daemon without root"
THEME = "screensavers-lumitrox"  # the desktop entry's id under applications/screensavers/
PROGRAM = "/usr/libexec/xscreensaver/lumitrox"
# How long the show must go on playing, with the daemon active, before it counts as lasting:
# MATE's daemon gave up within a second when it took the show for the user's return.
LASTING = 6


def setUpModule() -> None:
    global ROOT
    if os.geteuid() != 0:
        return
    work = Path(tempfile.mkdtemp(prefix="lumitrox-mate-"))
    unittest.addModuleCleanup(shutil.rmtree, work, ignore_errors=True)
    assert BUILD is not None
    subprocess.run(["cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(work / "out")],
                   check=True, stdout=subprocess.DEVNULL)
    debs = list((work / "out").glob("*.deb"))
    if len(debs) != 1:
        raise RuntimeError(f"cpack made {len(debs)} packages, expected one")
    ROOT = work / "root"
    subprocess.run(["dpkg-deb", "-x", str(debs[0]), str(ROOT)], check=True)


class UnderMateScreensaver(DisplayTestCase):
    screen_width, screen_height = 1024, 768

    def setUp(self) -> None:
        if ROOT is None:
            self.skipTest(SKIP_WITHOUT_ROOT)
        super().setUp()
        home = Path(tempfile.mkdtemp(prefix="lumitrox-mate-home-"))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        runtime = home / "runtime"
        runtime.mkdir(mode=0o700)
        # The bus starts dconf's service with its own environment: the settings go to this home.
        private = {"HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"), "XDG_CACHE_HOME": str(home / "cache"),
                   "XDG_DATA_HOME": str(home / "data"), "XDG_RUNTIME_DIR": str(runtime)}
        patch = mock.patch.dict(os.environ, private)
        patch.start()
        self.addCleanup(patch.stop)
        self.bus = SessionBus(self.out)
        self.addCleanup(self.bus.stop)
        self.env = {**self.x.env, **private, "DBUS_SESSION_BUS_ADDRESS": self.bus.address, "PATH": "/usr/bin:/bin"}
        self.x.env = self.env

    def settings(self, theme: str) -> None:
        for key, value in (("mode", "single"), ("themes", f"['{theme}']"), ("lock-enabled", "false")):
            subprocess.run(["gsettings", "set", "org.mate.screensaver", key, value], env=self.env, check=True, timeout=30)

    def start_with_the_package(self, command: str, name: str) -> Program:
        """Starts a program of MATE's that sees the unpacked package as installed in /usr."""
        overlay = f"lowerdir={ROOT}/usr:/usr"
        program = self.x.spawn(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                f'mount -t overlay lumitrox-package -o "{overlay}" /usr && exec {command}'], name)
        self.addCleanup(self.end_what_it_left, program)
        return program

    def start_daemon(self) -> Program:
        daemon = self.start_with_the_package("mate-screensaver --no-daemon --debug", "mate-screensaver")
        answered = wait_until(lambda: "The screensaver is" in self.command("--query"), 60, 0.2)
        self.assertTrue(answered, f"mate-screensaver did not start\n{daemon.output()[-3000:]}")
        return daemon

    def command(self, option: str) -> str:
        result = subprocess.run(["mate-screensaver-command", option], env=self.env, capture_output=True, text=True, timeout=30)
        return result.stdout + result.stderr

    def children(self, program: Program) -> dict[int, str]:
        """The program's child processes: pid and command line."""
        found = {}
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and self.parent_of(entry) == program.proc.pid:
                    found[int(entry.name)] = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode().strip()
            except OSError:
                continue  # it ended meanwhile
        return found

    @staticmethod
    def parent_of(process: Path) -> int:
        status = (process / "status").read_text()
        return int(next(line.split()[1] for line in status.splitlines() if line.startswith("PPid:")))

    def shows(self, host: Program) -> dict[int, str]:
        return {pid: line for pid, line in self.children(host).items() if line.startswith(PROGRAM)}

    @staticmethod
    def host_window_of(pid: int) -> str:
        """The window that the host handed the show (KeyError if it handed none)."""
        environment = dict(item.split("=", 1) for item in Path(f"/proc/{pid}/environ").read_text().split("\0") if "=" in item)
        return environment["XSCREENSAVER_WINDOW"]

    def end_what_it_left(self, program: Program) -> None:
        pids = self.children(program)
        program.stop()
        for pid in pids:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass

    def test_activation_plays_the_show_in_the_daemons_window_until_deactivation(self) -> None:
        self.settings(THEME)
        daemon = self.start_daemon()
        self.assertIn("The screensaver is inactive", self.command("--query"))

        self.command("--activate")
        started = wait_until(lambda: self.shows(daemon), 30)
        self.assertTrue(started, f"the daemon did not start the show\n{daemon.output()[-3000:]}")
        assert started is not None
        pid = next(iter(started))
        self.assertIn(b"\0XSCREENSAVER_WINDOW=", b"\0" + Path(f"/proc/{pid}/environ").read_bytes())
        children = wait_until(lambda: self.x.children_of(self.host_window_of(pid)), 30)
        self.assertTrue(children, "nothing in the daemon's window")
        self.assertIsNotNone(self.x.wait_for_screen({"picture"}, 30, "show"), "the screen never showed Lumi on black")
        self.x.screenshot("under-mate-screensaver")

        deadline = time.monotonic() + LASTING
        while time.monotonic() < deadline:
            self.assertEqual(set(self.shows(daemon)), {pid}, f"the show did not last\n{daemon.output()[-3000:]}")
            self.assertIn("The screensaver is active", self.command("--query"), f"the daemon gave up\n{daemon.output()[-3000:]}")
            time.sleep(0.5)  # the pace of the look, not a wait for something to happen

        self.command("--deactivate")
        self.assertTrue(wait_until(lambda: not self.shows(daemon), 5), "the show still runs after deactivation")
        self.assertIn("The screensaver is inactive", self.command("--query"))
        self.assertEqual(self.children(daemon), {}, "the daemon's programs still run")
        self.assertNotIn("lumitrox:", daemon.output(), "the program reported something")

    def test_the_preferences_list_it_and_play_it_in_their_preview(self) -> None:
        self.settings(THEME)
        preferences = self.start_with_the_package("mate-screensaver-preferences", "mate-screensaver-preferences")
        started = wait_until(lambda: self.shows(preferences), 30)
        self.assertTrue(started, f"the preferences did not start the preview\n{preferences.output()[-3000:]}")

        def shown_in_the_preview() -> bool:
            # The pane is laid out, and the preview restarted, as the window settles: each look
            # takes the pane of the show that runs now.
            image = self.x.grab("preview", keep=False)
            for pid in self.shows(preferences):
                with contextlib.suppress(OSError, KeyError):
                    pane = self.x.window_box(self.host_window_of(pid))
                    if describe(Image(pane.width, pane.height, image.crop(pane))) == "picture":
                        return True
            return False

        shown = wait_until(shown_in_the_preview, 30)
        last = self.x.screenshot("preferences")
        self.assertTrue(shown, f"the preview never showed Lumi on black; see {last.path}")
        window = self.x.wait_for_window("Screensaver Preferences")
        self.assertIsNotNone(window, "no preferences window")
        assert window is not None
        self.x.key("Escape", window)
        self.assertIsNotNone(preferences.wait_exit(10), "the preferences did not close")
        self.assertTrue(wait_until(lambda: not self.running_anywhere(), 10), "the preview outlived the preferences")

    def running_anywhere(self) -> list[int]:
        """Every process of the package's program on this case's display, whoever started it."""
        found = []
        for entry in Path("/proc").iterdir():
            try:
                if not entry.name.isdigit() or not (entry / "cmdline").read_bytes().startswith(PROGRAM.encode() + b"\0"):
                    continue
                display = [item for item in (entry / "environ").read_bytes().split(b"\0") if item.startswith(b"DISPLAY=")]
                if display and display[0].decode().split("=", 1)[1].split(".")[0] == self.x.display:
                    found.append(int(entry.name))
            except OSError:
                continue  # it ended meanwhile
        return found

    def test_a_wrong_theme_gets_the_daemons_own_error(self) -> None:
        self.settings("screensavers-no-such-theme")
        daemon = self.start_daemon()
        self.command("--activate")
        error = "Could not find information for theme: screensavers-no-such-theme"
        self.assertTrue(wait_until(lambda: error in daemon.output(), 30), f"no error from the daemon\n{daemon.output()[-3000:]}")
        self.assertEqual(self.shows(daemon), {}, "the show started for a theme that is not ours")
        self.assertNotIn(PROGRAM, daemon.output(), "the daemon took our program for the theme")


def main() -> None:
    global BUILD
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build", required=True, type=Path)
    known, rest = parser.parse_known_args()
    BUILD = known.build.resolve()
    sys.argv = [sys.argv[0], *rest]
    harness.main()


if __name__ == "__main__":
    main()
