#!/usr/bin/env python3
"""Ending the program with a signal: SIGTERM (as xscreensaver ends its programs), SIGINT, SIGHUP
and SIGKILL, during the show's busy waits and during the dialog.

Each must end the program at once, even while the show counts passes and handles no events,
and leave nothing behind: no window of ours, the X server's own screen saver free to come on
again, and the next run starting as usual. Run by CTest (label e2e); see harness.py for the
options.
"""

import os
import select
import signal
import sys
import time
from typing import Optional

import harness
from harness import DisplayTestCase, Program, XServer, wait_until
from test_show import count_changes

SAVER_WINDOW = "Form1"
DIALOG = "Quorvix"
# How much processor time the program may spend between a signal and its end. Ended at once,
# it spends none; one that waited for the show's next event pump would go on counting the busy
# wait's passes, up to half a second of processor time. Processor time, not time on the clock:
# a loaded machine stretches the one and not the other.
PROMPTLY_CPU = 0.1
SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL]


def seconds_to_end(program: Program, how: signal.Signals, timeout: float = 10) -> Optional[tuple[float, float]]:
    """Sends the signal and waits, on the process's pidfd, until it ends: the seconds that took
    on the clock and in processor time, or None when it did not end."""
    pid = program.proc.pid
    pidfd = os.pidfd_open(pid)
    try:
        spent = harness.processor_seconds(pid)
        sent = time.monotonic()
        program.proc.send_signal(how)
        ready, _, _ = select.select([pidfd], [], [], harness.stretched(timeout))
        if not ready:
            return None
        return time.monotonic() - sent, harness.processor_seconds(pid) - spent
    finally:
        os.close(pidfd)


class EndedBySignal(DisplayTestCase):
    display_in_setup = False

    def assertEndsPromptly(self, program: Program, how: signal.Signals, during: str) -> None:
        ended = seconds_to_end(program, how)
        self.assertIsNotNone(ended, f"still running {harness.stretched(10)} s after {how.name} {during}")
        assert ended is not None
        seconds, processor = ended
        print(f"{how.name} {during}: ended after {seconds * 1000:.1f} ms, {processor * 1000:.0f} ms of processor time",
              flush=True)
        self.assertLess(processor, PROMPTLY_CPU,
                        f"{how.name} {during}: the program went on for {processor:.3f} s of processor time")
        status = program.wait_exit(5)
        self.assertEqual(status, -how, f"not ended by {how.name} {during}\n{program.output()}")
        self.assertEqual(program.output(), "", f"something was printed on {how.name}")

    def assertNothingLeftBehind(self, x: XServer, how: signal.Signals) -> None:
        for name in (SAVER_WINDOW, DIALOG):
            self.assertEqual(x.find_windows(name, visible_only=False), [], f"a window {name!r} is left after {how.name}")
        self.assertIsNotNone(x.wait_for_screen({"bare"}, 5, "after"), f"the screen is still covered after {how.name}")
        self.assertTrue(wait_until(lambda: x.saver_state() == "on", 15),
                        f"the X server's screen saver did not come on again after {how.name}")

    def start_show(self, x: XServer) -> Program:
        program = x.run_program("/S")
        self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"), f"the show did not start\n{program.output()}")
        return program

    def end_show_with_a_key(self, x: XServer) -> None:
        program = self.start_show(x)
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key, in the run after the signals")

    # Moments in the show, counted in changes of the screen after the first picture: each change
    # is a pose drawn, after which the show counts passes without handling events.
    MOMENTS = [0, 6]

    def test_a_signal_during_the_shows_busy_wait_ends_it_at_once_and_leaves_nothing_behind(self):
        for how in SIGNALS:
            with self.subTest(how.name), self.fresh_display(how.name) as x:
                x.xset("s", "1", "0")
                for changes in self.MOMENTS:
                    program = self.start_show(x)
                    self.assertTrue(count_changes(x, changes, 90), "the show stopped changing")
                    self.assertEndsPromptly(program, how, f"after {changes} changes of the show")
                    self.assertNothingLeftBehind(x, how)
                self.end_show_with_a_key(x)

    def test_a_signal_during_the_dialog_ends_it_at_once_and_leaves_nothing_behind(self):
        for how in SIGNALS:
            for manager in (False, True):
                label = f"{how.name} {'with' if manager else 'without'} a window manager"
                with self.subTest(label), self.fresh_display(label, manager) as x:
                    x.xset("s", "1", "0")
                    program = x.run_program("/C")
                    self.assertIsNotNone(x.wait_for_window(DIALOG, 15), "the dialog did not appear")
                    self.assertEndsPromptly(program, how, "during the dialog")
                    self.assertNothingLeftBehind(x, how)
                    program = x.run_program("/C")
                    window = x.wait_for_window(DIALOG, 15)
                    self.assertIsNotNone(window, "the dialog did not appear in the run after the signal")
                    x.key("space", window)
                    self.assertExitsWith(program, 0, within=15, why="after OK, in the run after the signal")


# Starters that hand the program the termination signals ignored (as nohup and a shell's
# background job do) or blocked, then run it in their place.
IGNORING = ("import os, signal, sys; "
            "[signal.signal(s, signal.SIG_IGN) for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]; "
            "os.execv(sys.argv[1], sys.argv[1:])")
BLOCKING = ("import os, signal, sys; "
            "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT, signal.SIGHUP}); "
            "os.execv(sys.argv[1], sys.argv[1:])")


class SignalsHandedDownIgnoredOrBlocked(DisplayTestCase):
    def test_they_still_end_the_show(self):
        for starter, script in (("ignored", IGNORING), ("blocked", BLOCKING)):
            for how in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(f"{how.name} {starter}"):
                    program = self.x.spawn([sys.executable, "-c", script, str(harness.config().program), "/S"],
                                           f"{starter}-{how.name}")
                    try:
                        self.assertIsNotNone(self.x.wait_for_screen({"picture"}, 15, "show"), "the show did not start")
                        ended = seconds_to_end(program, how)
                        self.assertIsNotNone(ended, f"{how.name} handed down {starter} did not end the show")
                        self.assertEqual(program.wait_exit(5), -how)
                    finally:
                        program.stop()  # a copy that outlived its case would take the next one's place


if __name__ == "__main__":
    harness.main()
