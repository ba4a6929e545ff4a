#!/usr/bin/env python3
"""Other clients' state and the X server's own fate: a window manager that left a stale check
window behind, one that dies or starts while the saver's windows are up, odd root properties,
the server going away, and no server at all.

The saver must go on through anything another client leaves behind; only the loss of its own
connection ends it, with one line on stderr that names the display and a non-zero status.
Run by CTest (label e2e); see harness.py for the options.
"""

import os
import re
import select
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Optional

import harness
from harness import DisplayTestCase, Program, XServer, describe, wait_until
from virtual_display import window_manager_maps_windows
from test_dialog import centred
from test_show import count_changes

DIALOG = "Quorvix"
MESSAGE_BOX = "QuorvixVer0.8"
SHOW_SCREENS = {"empty", "picture", "black", "red", "blue"}


def root_property(x: XServer, name: str) -> str:
    return subprocess.run(["xprop", "-root", name], env=x.env, capture_output=True, text=True, timeout=30).stdout


def window_exists(x: XServer, window: str) -> bool:
    return subprocess.run(["xwininfo", "-id", window], env=x.env, capture_output=True, timeout=30).returncode == 0


def start_window_manager(test: DisplayTestCase, x: XServer) -> Program:
    manager = x.spawn(["openbox"], "openbox")
    announced = wait_until(lambda: "window id" in root_property(x, "_NET_SUPPORTING_WM_CHECK"), 20, 0.1)
    test.assertTrue(announced, "openbox did not start")
    test.assertTrue(wait_until(lambda: window_manager_maps_windows(x.env), 20), "openbox maps no window")
    return manager


def end_window_manager(test: DisplayTestCase, manager: Program, how: signal.Signals) -> None:
    manager.proc.send_signal(how)
    test.assertIsNotNone(manager.wait_exit(10), f"openbox did not end on {how.name}")


def checked_window(x: XServer) -> Optional[str]:
    """The window that the root's _NET_SUPPORTING_WM_CHECK names, if any."""
    match = re.search(r"window id # (0x[0-9a-f]+)", root_property(x, "_NET_SUPPORTING_WM_CHECK"))
    return match.group(1) if match else None


# ---- Surroundings left behind by other clients ----------------------------------------------------


def stale_after(how: signal.Signals) -> Callable[[DisplayTestCase, XServer], None]:
    """openbox started, then ended: the root keeps naming its check window, which is gone."""

    def arrange(test: DisplayTestCase, x: XServer) -> None:
        manager = start_window_manager(test, x)
        end_window_manager(test, manager, how)
        window = checked_window(x)
        test.assertIsNotNone(window, f"openbox ended by {how.name} left no check window id on the root")
        assert window is not None
        test.assertFalse(window_exists(x, window), f"the check window {window} still exists")

    return arrange


def odd_root_properties(test: DisplayTestCase, x: XServer) -> None:
    """Root properties a window manager reads, set by some client with types and sizes that no
    window manager would use, one naming a window that never existed."""
    for name, form, value in [
        ("_NET_SUPPORTING_WM_CHECK", "32c", "0x3fffff0"),
        ("_NET_SUPPORTED", "8s", "not a list of atoms"),
        ("_NET_WORKAREA", "16i", "1,2,3"),
        ("_NET_ACTIVE_WINDOW", "32c", "0x3fffff1"),
    ]:
        subprocess.run(["xprop", "-root", "-f", name, form, "-set", name, value], env=x.env, check=True, timeout=30)
    test.assertIn(str(0x3FFFFF0), root_property(x, "_NET_SUPPORTING_WM_CHECK"))


SURROUNDINGS = [
    ("a window manager ended by SIGTERM", stale_after(signal.SIGTERM)),
    ("a window manager ended by SIGKILL", stale_after(signal.SIGKILL)),
    ("root properties of unexpected types and sizes", odd_root_properties),
]


class LeftBehindByOtherClients(DisplayTestCase):
    display_in_setup = False

    def test_the_show_plays_and_ends_on_a_key(self):
        for label, arrange in SURROUNDINGS:
            with self.subTest(label), self.fresh_display(label, window_manager=False) as x:
                arrange(self, x)
                program = x.run_program("/S")
                self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"), f"no show appeared\n{program.output()}")
                self.assertTrue(count_changes(x, 3, 90), "the show did not go on")
                self.assertStillRuns(program, "during the show")
                x.key("a")
                self.assertExitsWith(program, 0, within=15, why="after a key was pressed")

    def test_the_dialog_and_the_message_box_open_and_close(self):
        for label, arrange in SURROUNDINGS:
            # The dialog's OK has the focus and takes the space bar; the message box's OK, Enter.
            for switch, title, key in (("/C", DIALOG, "space"), ("/A", MESSAGE_BOX, "Return")):
                with self.subTest(f"{switch} after {label}"), self.fresh_display(f"{switch} {label}", False) as x:
                    arrange(self, x)
                    program = x.run_program(switch)
                    window = x.wait_for_window(title, 15)
                    self.assertIsNotNone(window, f"no window {title!r} appeared\n{program.output()}")
                    assert window is not None
                    x.key(key, window)
                    self.assertExitsWith(program, 0, within=15, why=f"after {key}")


class WindowManagerWithOddAnswers(DisplayTestCase):
    """A window manager's answer about the dialog's frame that no frame could have is taken as
    no answer: the dialog is centred as if it had no frame, on the screen."""

    display_in_setup = False

    ANSWERS = ["huge", "negative", "short", "string"]

    def test_the_dialog_is_centred_as_without_a_frame(self):
        answerer = Path(__file__).resolve().parent / "frame_answerer.py"
        for answer in self.ANSWERS:
            with self.subTest(answer), self.fresh_display(answer, window_manager=False) as x:
                helper = x.spawn([sys.executable, str(answerer), answer], "answerer")
                self.assertTrue(wait_until(lambda: "ready" in helper.output(), 10), f"no answerer\n{helper.output()}")
                program = x.run_program("/C")
                window = x.wait_for_window(DIALOG, 15)
                self.assertIsNotNone(window, f"the dialog did not appear\n{program.output()}")
                assert window is not None
                # The answerer reports its answer after sending it: the dialog may be up first.
                self.assertTrue(wait_until(lambda: "answered" in helper.output(), 10), "the dialog did not ask for its frame")
                box = x.window_box(window)
                expected = (centred(x.width, box.width), centred(x.height, box.height))
                self.assertEqual((box.left, box.top), expected, f"the dialog stands at {box}")
                x.key("space", window)
                self.assertExitsWith(program, 0, within=15, why="after the space bar on OK")


# ---- A window manager that comes and goes while the saver's windows are up ------------------------


class WindowManagerComesAndGoes(DisplayTestCase):
    display_in_setup = False

    ENDINGS = [signal.SIGTERM, signal.SIGKILL]

    def test_the_dialog_stays_open_and_answers_when_its_window_manager_ends(self):
        for how in self.ENDINGS:
            with self.subTest(how.name), self.fresh_display(how.name, window_manager=False) as x:
                manager = start_window_manager(self, x)
                program = x.run_program("/C")
                window = x.wait_for_window(DIALOG, 15)
                self.assertIsNotNone(window, "the dialog did not appear")
                assert window is not None
                end_window_manager(self, manager, how)
                # Without its frame the dialog stands on the root again, still shown.
                self.assertTrue(wait_until(lambda: DIALOG in x.window_name(window) and window in x.find_windows(DIALOG), 10),
                                "the dialog did not stay on the screen")
                self.assertStillRuns(program, f"after openbox ended by {how.name}")
                x.key("space", window)
                self.assertExitsWith(program, 0, within=15, why="after the space bar on OK")

    def test_the_show_goes_on_when_its_window_manager_ends(self):
        for how in self.ENDINGS:
            with self.subTest(how.name), self.fresh_display(how.name, window_manager=False) as x:
                manager = start_window_manager(self, x)
                program = x.run_program("/S")
                self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"), "no show appeared")
                end_window_manager(self, manager, how)
                self.assertTrue(count_changes(x, 4, 90), "the show stopped changing")
                self.assertIn(describe(x.grab("after-manager")), SHOW_SCREENS, "the show no longer covers the screen")
                self.assertStillRuns(program, f"after openbox ended by {how.name}")
                x.key("a")
                self.assertExitsWith(program, 0, within=15, why="after a key was pressed")

    def test_the_show_goes_on_when_a_window_manager_starts(self):
        with self.fresh_display("no window manager at first", window_manager=False) as x:
            self.show_through_a_window_manager_that_comes_and_goes(x)

    def show_through_a_window_manager_that_comes_and_goes(self, x: XServer) -> None:
        program = x.run_program("/S")
        self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"), "no show appeared")
        manager = start_window_manager(self, x)
        self.assertTrue(count_changes(x, 4, 90), "the show stopped changing")
        self.assertIn(describe(x.grab("after-manager")), SHOW_SCREENS, "the show no longer covers the screen")
        self.assertStillRuns(program, "after openbox started")
        # And once more when that one goes too.
        end_window_manager(self, manager, signal.SIGKILL)
        self.assertTrue(count_changes(x, 4, 90), "the show stopped changing")
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")


# ---- The X server going away, or not there at all ---------------------------------------------------


def seconds_until_exit(program: Program, timeout: float) -> Optional[float]:
    """Seconds from now until the program has ended, measured on its pidfd; None past timeout
    (stretched)."""
    started = time.monotonic()
    pidfd = os.pidfd_open(program.proc.pid)
    try:
        ready, _, _ = select.select([pidfd], [], [], harness.stretched(timeout))
    finally:
        os.close(pidfd)
    return time.monotonic() - started if ready else None


def server_process(x: XServer) -> subprocess.Popen:
    """The Xvfb process itself: the first the private display started."""
    return x.server._processes[0]  # noqa: SLF001 - the display keeps no public handle on it


class ServerGoesAway(DisplayTestCase):
    display_in_setup = False

    # How the server goes: Xvfb's own orderly shutdown, and a crash.
    ENDINGS = [signal.SIGTERM, signal.SIGKILL]

    def assertEndsNamingTheDisplay(self, x: XServer, program: Program, how: signal.Signals, during: str) -> None:
        server_process(x).send_signal(how)
        seconds = seconds_until_exit(program, 10)
        self.assertIsNotNone(seconds, f"still running {harness.stretched(10)} s after the X server ended by {how.name} {during}")
        print(f"ended {seconds:.3f} s after the X server was sent {how.name} {during}", flush=True)
        status = program.wait_exit(5)
        lines = program.output().splitlines()
        self.assertNotEqual(status, 0, f"ended with status 0 after losing the X server {during}")
        self.assertGreater(status, 0, f"ended by signal {-status} after losing the X server {during}")
        self.assertEqual(len(lines), 1, f"not one line on stderr: {lines}")
        self.assertIn(f'"{x.display}"', lines[0], "the line does not name the display")
        self.assertIn("X server", lines[0])

    def test_the_show_ends_with_one_line_naming_the_display(self):
        for how in self.ENDINGS:
            with self.subTest(how.name), self.fresh_display(how.name) as x:
                program = x.run_program("/S")
                self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"), "no show appeared")
                self.assertEndsNamingTheDisplay(x, program, how, "during the show")

    def test_the_dialog_ends_with_one_line_naming_the_display(self):
        for how in self.ENDINGS:
            for manager in (False, True):
                label = f"{how.name} {'with' if manager else 'without'} a window manager"
                with self.subTest(label), self.fresh_display(label, manager) as x:
                    program = x.run_program("/C")
                    self.assertIsNotNone(x.wait_for_window(DIALOG, 15), "the dialog did not appear")
                    self.assertEndsNamingTheDisplay(x, program, how, "during the dialog")


class NoDisplay(DisplayTestCase):
    display_in_setup = False

    SWITCHES = [["/S"], ["/C"], ["/A"], ["/P"], ["/x"], []]

    def displays(self) -> list[tuple[str, Optional[str], str]]:
        """(label, DISPLAY or None for unset, what the line must name)."""
        free = next(f":{n}" for n in range(900, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        return [("DISPLAY not set", None, "DISPLAY"),
                ("DISPLAY empty", "", "DISPLAY"),
                ("no server on the display", free, f'"{free}"'),
                ("a display name that means nothing", "not a display", '"not a display"')]

    def test_every_switch_ends_with_one_line_and_a_failure_status(self):
        for label, display, named in self.displays():
            env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
            if display is not None:
                env["DISPLAY"] = display
            for switches in self.SWITCHES:
                with self.subTest(f"{label}, {' '.join(switches) or 'no switch'}"):
                    result = subprocess.run([str(harness.config().program), *switches], env=env, capture_output=True,
                                            text=True, timeout=30)
                    lines = result.stderr.splitlines()
                    self.assertGreater(result.returncode, 0, f"status {result.returncode}")
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(lines), 1, f"not one line on stderr: {lines}")
                    self.assertIn(named, lines[0])


if __name__ == "__main__":
    harness.main()
