"""The idle watcher's cases on a Wayland desktop, shared by the tests of each compositor
(test_idle_sway.py, test_idle_kwin.py): the watcher reads the seat's idle time from the
compositor, and starts the real lumitrox beside it, which shows through XWayland. The input
goes through the compositor, as a user's would.

A test class mixes IdleOnWayland into unittest.TestCase and says how to start its desk (an
object like wayland_desks.Sway or wayland_desks.KWin) and which protocol the watcher should
find there. Times are those of idle_harness: an input's time is taken just before the input,
so that "not before" holds whatever the machine's load.
"""

from __future__ import annotations

import subprocess
import time
from pathlib import Path
from typing import Any, Optional

import harness
from idle_harness import START_MARGIN, IdleWatcher, Show, ShowChecks, boottime
from wayland_desks import SPACE_BAR, LineClient

AFTER = 3  # seconds without input before the show, in most cases
# The time before the show when input comes in the middle of the count.
LONG_AFTER = 6
SAVER_CAPTION = "Form1"
ALREADY_RUNS = "lumitrox-idle already runs in this session"


class IdleOnWayland(ShowChecks):
    SOURCE = ""  # the protocol the watcher should use: its "idle: watching ..." line
    # How much earlier than asked the compositor's idle notification may come, as a share of
    # the idle time: the watcher hears of idleness only from it.
    EARLY = 0.0

    # Written by the test class.
    def start_desk(self, out: Path) -> Any:
        raise NotImplementedError

    # unittest.TestCase's, in the class that mixes this in.
    assertTrue: Any
    assertIsNotNone: Any
    assertGreaterEqual: Any
    assertEqual: Any
    assertIn: Any
    assertIsNone: Any
    addCleanup: Any
    id: Any

    def setUp(self) -> None:
        self.out = harness.case_folder(self)
        self.desk = self.start_desk(self.out)
        self.addCleanup(self.desk.stop)
        self.keyboard: LineClient = self.desk.input_devices()
        self.addCleanup(self.keyboard.stop)
        self.watchers = 0

    # Helpers.

    def watch(self, after: float) -> IdleWatcher:
        """A watcher started on the desk, once it counts."""
        self.watchers += 1
        env, command = self.desk.idle_command()
        watcher = IdleWatcher(env, self.out / f"lumitrox-idle-{self.watchers}.log", f"{after:g}s", command=command)
        self.addCleanup(watcher.stop)
        self.assertTrue(watcher.wait_for_line(f"idle: watching {self.SOURCE}"),
                        f"the watcher does not watch {self.SOURCE}\n{watcher.output()}")
        self.assertTrue(watcher.wait_for_line("idle: counting from now"), f"the watcher never counts\n{watcher.output()}")
        return watcher

    def key(self) -> float:
        """Presses the space bar through the compositor; the time just before."""
        before = boottime()
        self.keyboard.send(f"key {SPACE_BAR}")
        return before

    def wait_for_the_show(self, watcher: IdleWatcher, not_pid: Optional[int] = None) -> Show:
        show = self.show_of(watcher, "when it was due", not_pid)
        self.assertEqual(Path(show.command[0]).name, "lumitrox", f"the watcher started {show.command}")
        self.assertEqual(show.command[1:], ["/s"], "the show was not started with /s")
        return show

    def wait_until_the_show_has_the_keyboard(self, show: Show) -> None:
        """The compositor gives the keyboard to the show's window once it is mapped: XWayland's
        input focus is then on it."""

        def focused() -> str:
            found = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env={"DISPLAY": self.desk.display},
                                   capture_output=True, text=True, timeout=30)
            return found.stdout.strip()

        has_it = harness.wait_until(lambda: focused() == SAVER_CAPTION, 30, 0.1)
        self.assertTrue(has_it, f"the show's window never had the keyboard (focus on {focused()!r}); see {self.out}")

    # The cases.

    def test_the_show_starts_after_the_idle_time_input_restarts_the_count_and_a_key_ends_the_show(self) -> None:
        watcher = self.watch(LONG_AFTER)
        time.sleep(LONG_AFTER / 2)  # pacing only: the input comes in the middle of the count
        self.assertIsNone(watcher.current_show(), "the show started at half the idle time")
        typed = self.key()
        show = self.wait_for_the_show(watcher)
        self.assertNotBefore(show, typed, LONG_AFTER, "a key in the middle of the count")

        self.wait_until_the_show_has_the_keyboard(show)
        typed = self.key()
        self.assertTrue(watcher.wait_for_show_end(show, 10), "the show still runs after a key")
        # The count starts again from the user's return, and brings the next show.
        again = self.wait_for_the_show(watcher, not_pid=show.pid)
        self.assertNotBefore(again, typed, LONG_AFTER, "the key that ended the show")

    def test_an_inhibitor_held_keeps_the_show_off_and_its_release_lets_it_come(self) -> None:
        inhibitor = self.desk.client("wayland_inhibitor")
        self.addCleanup(inhibitor.stop)
        inhibitor.send("inhibit")
        watcher = self.watch(AFTER)
        # Proof of absence takes a time: three idle times without a show.
        held = time.monotonic() + 3 * AFTER
        while time.monotonic() < held:
            self.assertIsNone(watcher.current_show(), f"the show started while an inhibitor is held\n{watcher.output()}")
            time.sleep(0.1)
        released = boottime()
        inhibitor.send("release")
        show = self.wait_for_the_show(watcher)
        self.assertGreaterEqual(show.started, released - START_MARGIN, "the show started before the release")

    def test_a_hold_through_the_screensaver_service_keeps_the_show_off_and_its_release_counts_anew(self) -> None:
        # The watcher owns org.freedesktop.ScreenSaver here: nobody else does.
        watcher = self.watch(LONG_AFTER)
        self.assertTrue(watcher.wait_for_line("idle: counting the holds of org.freedesktop.ScreenSaver"),
                        f"the watcher does not own org.freedesktop.ScreenSaver\n{watcher.output()}")
        client = self.desk.inhibit_client(self.out / "inhibit-client.err")
        self.addCleanup(client.stop)
        cookie = client.ask("inhibit player").get("cookie")
        self.assertIsNotNone(cookie, "the hold was refused")
        self.assertTrue(watcher.wait_for_line("idle: held off by 1 inhibitor"),
                        f"the watcher never held off\n{watcher.output()}")
        self.assertIsNone(watcher.current_show(), "the show started while held off")
        released = boottime()
        self.assertEqual(client.ask(f"uninhibit {cookie}"), {"ok": True})
        # The compositor's count went idle during the hold: the watcher asks it to count anew.
        show = self.wait_for_the_show(watcher)
        self.assertNotBefore(show, released, LONG_AFTER, "the hold's release")

    def test_a_second_watcher_in_the_session_refuses(self) -> None:
        first = self.watch(AFTER)
        env, command = self.desk.idle_command()
        second = IdleWatcher(env, self.out / "lumitrox-idle-second.log", "1s", command=command)
        self.addCleanup(second.stop)
        status = second.wait_exit(10)
        self.assertEqual(status, 1, f"the second watcher {'still runs' if status is None else f'ended with {status}'}")
        self.assertIn(ALREADY_RUNS, second.output())
        self.assertTrue(first.running(), "the first watcher ended")

    def test_the_watcher_ends_when_the_compositor_ends(self) -> None:
        watcher = self.watch(LONG_AFTER)
        self.desk.stop_compositor()
        status = watcher.wait_exit(10)
        self.assertEqual(status, 1, f"the watcher {'still runs' if status is None else f'ended with {status}'} "
                                    f"after the compositor ended\n{watcher.output()}")
        self.assertIn(f"{self.SOURCE} is gone", watcher.output())
