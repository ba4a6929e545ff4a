#!/usr/bin/env python3
"""The private display that the test and benchmark scripts share: displays side by side, a stop
that ends only what its own display started, waits that end at their limit."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

from virtual_display import VirtualDisplay, stop_process, wait_until


def answers(display: VirtualDisplay) -> bool:
    return subprocess.run(["xdpyinfo"], env=display.env, capture_output=True, timeout=30).returncode == 0


def screen_size(display: VirtualDisplay) -> str:
    info = subprocess.run(["xdpyinfo"], env=display.env, capture_output=True, text=True, timeout=30).stdout
    return next(line.split()[1] for line in info.splitlines() if line.strip().startswith("dimensions:"))


def ended(pid: int) -> bool:
    return not Path(f"/proc/{pid}").exists()


class WaitUntil(unittest.TestCase):
    def test_gives_the_first_true_value_and_asks_no_more(self):
        answers_given = iter([0, "", None, "found", "later"])
        self.assertEqual(wait_until(lambda: next(answers_given), 10, 0.001), "found")
        self.assertEqual(next(answers_given), "later")

    def test_gives_none_at_the_limit_after_asking_until_then(self):
        asked = []
        started = time.monotonic()
        self.assertIsNone(wait_until(lambda: asked.append(1), 0.2, 0.01))
        self.assertGreaterEqual(time.monotonic() - started, 0.2)
        self.assertGreater(len(asked), 1)


class StopProcess(unittest.TestCase):
    def test_a_process_that_ignores_the_polite_request_is_killed(self):
        stubborn = subprocess.Popen(
            [sys.executable, "-c",
             "import signal, time\n"
             "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
             "print('ready', flush=True)\n"
             "time.sleep(120)\n"],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(stubborn.kill)
        self.assertEqual(stubborn.stdout.readline().strip(), "ready")
        stop_process(stubborn, grace=0.2)
        stubborn.stdout.close()
        self.assertEqual(stubborn.returncode, -signal.SIGKILL)


class PrivateDisplay(unittest.TestCase):
    def test_two_displays_side_by_side_and_one_stopped_leaves_the_other_running(self):
        with VirtualDisplay(640, 480) as other:
            first = VirtualDisplay(320, 200, window_manager=True).start()
            self.addCleanup(first.stop)
            self.assertNotEqual(first.display, other.display)
            self.assertEqual((screen_size(first), screen_size(other)), ("320x200", "640x480"))
            started_here = [process.pid for process in first._processes]
            self.assertEqual(len(started_here), 2, "Xvfb and openbox")

            # Its number is claimed as X servers claim theirs, so that an Xwayland started
            # meanwhile leaves it and its socket file alone; the claim goes with the display.
            lock = Path(f"/tmp/.X{first.display.lstrip(':')}-lock")
            self.assertEqual(int(lock.read_text()), started_here[0], "the lock file does not name the server")
            first.stop()
            self.assertFalse(lock.exists(), "the stopped display's lock file stays")
            self.assertTrue(all(ended(pid) for pid in started_here), "a process of the stopped display still runs")
            self.assertTrue(answers(other), "stopping one display ended another")

    def fake_program(self, name: str, script: str) -> None:
        """Puts a shell script of this name first on the PATH of displays made from now on."""
        bin_dir = Path(self.enterContext(tempfile.TemporaryDirectory()))
        fake = bin_dir / name
        fake.write_text(f"#!/bin/sh\n{script}\n")
        fake.chmod(0o755)
        self.enterContext(mock.patch.dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}"))

    def test_a_server_that_never_announces_its_display_is_given_up_and_stopped(self):
        self.fake_program("Xvfb", "exec sleep 120")
        display = VirtualDisplay(640, 480)
        display.START_TIMEOUT = 0.5
        # The processes as started: a busy machine may not have run a line of the stand-in yet
        # when the display gives up on it.
        started: list[subprocess.Popen] = []
        popen = subprocess.Popen

        def start(*args, **options) -> subprocess.Popen:
            started.append(popen(*args, **options))
            return started[-1]

        with mock.patch("virtual_display.subprocess.Popen", side_effect=start):
            with self.assertRaisesRegex(RuntimeError, "Xvfb did not start"):
                display.start()
        self.assertEqual([process.args[0] for process in started], ["Xvfb"])
        self.assertTrue(all(ended(process.pid) for process in started), "the server that never answered still runs")

    def test_a_window_manager_that_fails_is_reported_and_the_server_stopped(self):
        self.fake_program("openbox", "exit 3")
        display = VirtualDisplay(640, 480, window_manager=True)
        with mock.patch("virtual_display.stop_process", side_effect=stop_process) as stopping:
            with self.assertRaisesRegex(RuntimeError, r"openbox did not start \(status 3\)"):
                display.start()
        stopped = [call.args[0] for call in stopping.call_args_list]
        self.assertEqual([process.args[0] for process in stopped], ["openbox", "Xvfb"])
        self.assertTrue(all(process.returncode is not None for process in stopped), "a process still runs")


if __name__ == "__main__":
    unittest.main()
