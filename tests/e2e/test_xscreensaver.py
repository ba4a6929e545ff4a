#!/usr/bin/env python3
"""Lumitrox as xscreensaver's program: with "lumitrox /s" in its programs list, xscreensaver
starts it on its own window when it blanks, and ends it with SIGTERM when it unblanks, when told
to or at a key the user types; its settings play it in their preview pane.

xscreensaver runs no program as root ("running as root: not launching hacks"), so the case runs
it as an ordinary user made for the test, on a test server that user may reach, with a copy of
the program that the user may run. Without root to make that user, the case is skipped. Run by
CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import harness
from harness import Box, DisplayTestCase, Image, describe, wait_until

USER = "lumitrox-xss-test"
SKIP_WITHOUT_ROOT = "cannot make a user for xscreensaver without root"
# xscreensaver-settings names its window after the program chosen in it.
SETTINGS_TITLE = "XScreenSaver: Lumitrox Settings"


def settings(program: Path) -> str:
    """~/.xscreensaver: blank only when told to, never lock, and run only our program."""
    return (
        "timeout:\t1:00:00\n"
        "cycle:\t\t0\n"
        "lock:\t\tFalse\n"
        "splash:\t\tFalse\n"
        "fade:\t\tFalse\n"
        "unfade:\t\tFalse\n"
        "dpmsEnabled:\tFalse\n"
        "mode:\t\tone\n"
        "selected:\t0\n"
        f'programs:\t"Lumitrox" {program} /s \\n\n'
    )


class UnderXscreensaver(DisplayTestCase):
    screen_width, screen_height = 1024, 768

    def setUp(self) -> None:
        if os.geteuid() != 0:
            self.skipTest(SKIP_WITHOUT_ROOT)
        super().setUp()
        self.user = harness.system_user(USER)
        home = Path(tempfile.mkdtemp(prefix="lumitrox-xss-"))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        home.chmod(0o755)
        self.program = home / "lumitrox"
        shutil.copy(harness.config().program, self.program)
        self.program.chmod(0o755)
        (home / ".xscreensaver").write_text(settings(self.program))
        os.chown(home / ".xscreensaver", self.user.pw_uid, self.user.pw_gid)
        self.user_env = {"HOME": str(home), "DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"}

        subprocess.run(["xhost", f"+SI:localuser:{USER}"], env=self.x.env, check=True, capture_output=True, timeout=30)
        self.addCleanup(self.end_what_xscreensaver_left)
        self.xscreensaver = self.x.spawn(self.as_user(["xscreensaver", "--no-splash", "--verbose"]), "xscreensaver")
        ready = wait_until(lambda: self.command("-time").returncode == 0, 30, 0.2)
        self.assertTrue(ready, f"xscreensaver did not start\n{self.xscreensaver.output()}")

    def as_user(self, args: list[str]) -> list[str]:
        return ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--init-groups",
                "env", "-i", *(f"{key}={value}" for key, value in self.user_env.items()), *args]

    def command(self, option: str) -> subprocess.CompletedProcess:
        return subprocess.run(self.as_user(["xscreensaver-command", option]), capture_output=True, text=True, timeout=30)

    def processes_on_this_display(self) -> dict[int, str]:
        """The test user's processes that run on this test's server: pid and command line."""
        found = {}
        for entry in Path("/proc").iterdir():
            try:
                if not entry.name.isdigit() or entry.stat().st_uid != self.user.pw_uid:
                    continue
                display = [item for item in (entry / "environ").read_bytes().split(b"\0") if item.startswith(b"DISPLAY=")]
                # xscreensaver names the screen too for its programs: ":5.0" for ":5".
                if display and display[0].decode().split("=", 1)[1].split(".")[0] == self.x.display:
                    found[int(entry.name)] = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode().strip()
            except OSError:
                continue  # it ended meanwhile
        return found

    def our_program(self) -> dict[int, str]:
        return {pid: line for pid, line in self.processes_on_this_display().items() if line.startswith(str(self.program))}

    def end_what_xscreensaver_left(self) -> None:
        self.xscreensaver.stop()
        for pid in self.processes_on_this_display():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def test_activation_shows_the_show_in_xscreensavers_window_and_deactivation_or_a_key_ends_it(self) -> None:
        # A key the user types goes to xscreensaver, which unblanks and ends the show: a show
        # that held the keyboard would keep it from xscreensaver. The show must be gone once
        # xscreensaver has unblanked, however many keys that took.
        endings = [
            ("xscreensaver-command -deactivate",
             lambda: self.assertEqual(self.command("-deactivate").returncode, 0, "xscreensaver-command -deactivate failed")),
            ("a key typed", self.type_until_xscreensaver_unblanks),
        ]
        for label, end in endings:
            with self.subTest(label):
                self.assertEqual(self.command("-activate").returncode, 0, "xscreensaver-command -activate failed")
                self.assertShowInXscreensaversWindow()
                end()
                self.assertTrue(wait_until(lambda: not self.our_program(), 10), f"the program still runs after {label}")
                self.assertTrue(wait_until(self.unblanked, 10),
                                f"xscreensaver did not unblank after {label}\n{self.xscreensaver.output()}")
                self.assertTrue(wait_until(lambda: describe(self.x.grab("after", keep=False)) != "picture", 10),
                                "the show stayed on the screen")
                left = set(self.processes_on_this_display().values())
                self.assertTrue(all("xscreensaver" in line for line in left), f"still running: {left}")

    def unblanked(self) -> bool:
        return "non-blanked" in self.command("-time").stdout

    def type_until_xscreensaver_unblanks(self) -> None:
        """Types a key, and again while the screen stays blank, as a user does whose key went
        unheeded: xscreensaver takes no key in the first moments after it has blanked, a second
        or two on a fast machine. Each turn is one more key the user types, never a second look
        at the same one; a show that kept the keyboard from xscreensaver keeps every key from
        it, and the screen stays blank to the limit."""
        started = time.monotonic()
        keys = 0

        def typed_and_unblanked() -> bool:
            nonlocal keys
            self.x.key("a")
            keys += 1
            return self.unblanked()

        unblanked = wait_until(typed_and_unblanked, 10, 0.25)
        seconds = time.monotonic() - started
        print(f"a key typed {keys} times over {seconds:.1f} s; xscreensaver {'unblanked' if unblanked else 'stayed blank'}",
              flush=True)
        self.assertTrue(unblanked, f"xscreensaver stayed blank through a key typed {keys} times over {seconds:.0f} s\n"
                                   f"{self.xscreensaver.output()}")

    def test_the_settings_preview_plays_it_and_leaves_the_keyboard_to_the_settings(self) -> None:
        # The settings play the chosen program in their preview pane, where nobody holds the
        # keyboard: a show that took it there would keep the user's keys from the settings.
        settings = self.x.spawn(self.as_user(["xscreensaver-settings"]), "settings")
        self.assertTrue(wait_until(self.our_program, 30), f"the settings did not start the preview\n{settings.output()}")

        def shown_in_the_pane() -> bool:
            # Each look takes the pane of the preview that runs now, should the settings have
            # started it again as their window settled.
            image = self.x.grab("preview", keep=False)
            for pid in self.our_program():
                with contextlib.suppress(OSError, KeyError):
                    pane = self.x.window_box(self.host_window_of(pid))
                    if describe(Image(pane.width, pane.height, image.crop(pane))) == "picture":
                        return True
            return False

        shown = wait_until(shown_in_the_pane, 30)
        last = self.x.screenshot("settings")
        self.assertTrue(shown, f"the preview pane never showed Lumi on black; see {last.path}")
        window = self.x.wait_for_window(SETTINGS_TITLE)
        self.assertIsNotNone(window, "no settings window")
        self.x.key("ctrl+q", window)
        self.assertIsNotNone(settings.wait_exit(10), "Ctrl+Q typed into the settings during the preview did not quit them")
        self.assertTrue(wait_until(lambda: not self.our_program(), 10), "the preview outlived the settings")

    @staticmethod
    def host_window_of(pid: int) -> str:
        """The window that xscreensaver handed the program."""
        environment = dict(item.split("=", 1) for item in Path(f"/proc/{pid}/environ").read_text().split("\0") if "=" in item)
        return environment["XSCREENSAVER_WINDOW"]

    def assertShowInXscreensaversWindow(self) -> None:
        started = wait_until(self.our_program, 30)
        self.assertTrue(started, f"xscreensaver did not start the program\n{self.xscreensaver.output()}")
        assert started is not None
        host = self.host_window_of(next(iter(started)))

        children = wait_until(lambda: self.x.children_of(host), 30)
        self.assertTrue(children, f"nothing in xscreensaver's window {host}")
        assert children is not None
        self.assertEqual([box for _, box in children], [Box(0, 0, self.screen_width, self.screen_height)],
                         "the show's window does not cover xscreensaver's")
        shown = self.x.wait_for_screen({"picture"}, 30, "show")
        self.assertIsNotNone(shown, "the screen never showed the picture on black")
        self.x.screenshot("under-xscreensaver")


if __name__ == "__main__":
    harness.main()
