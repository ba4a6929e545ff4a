"""The x86-64 module under Wine, ended the ways Windows ends a program without killing it: a
close request to its windows (WM_CLOSE, as `taskkill` without /F sends) and the end of the
session (WM_QUERYENDSESSION, then WM_ENDSESSION, as `wineboot --end-session` sends), during
the show and during the dialog.

The screen-saver flag outlives the process on Windows, so each must end the program as a stop
does: with SystemParametersInfoA(17, 1, 0, 0) called, as Wine's relay trace shows, and the
process gone. Run by ctest with the environment test_under_wine.py gets.
"""
import os
import re
import subprocess
import time
import unittest
from pathlib import Path

from wine_session import WINE, Display, EndsWhatItStarts, Wine, wait_until

MODULE = Path(os.environ["LUMITROX_MODULE"])
PREFIX = Path(os.environ["LUMITROX_WINE_PREFIX"])
ARTIFACTS = Path(os.environ["LUMITROX_ARTIFACTS"])

EXIT_TIMEOUT = 60  # seconds; only a program that keeps running comes near it
CALL = re.compile(r"Call user32\.(SystemParametersInfoA|ShowCursor)\(([0-9a-fA-F,]*)\)")
SPI_OFF = ("SystemParametersInfoA", (17, 0, 0, 0))
SPI_ON = ("SystemParametersInfoA", (17, 1, 0, 0))
HIDE_POINTER = ("ShowCursor", (0,))

display = None
wine = None


def setUpModule():
    global display, wine
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    display = Display().start()
    wine = Wine(PREFIX, display)


def tearDownModule():
    wine.stop()
    display.stop()


def user32_calls(trace):
    def as_long(text):
        value = int(text, 16) & 0xFFFFFFFF  # registers are traced at full width
        return value - (1 << 32) if value >= 1 << 31 else value

    return [(name, tuple(as_long(a) for a in arguments.split(",")))
            for name, arguments in CALL.findall(trace.read_text(errors="replace"))]


class EndedFromOutside(EndsWhatItStarts, unittest.TestCase):
    # What is running, the window that shows it, and the calls made up to the end.
    RUNS = [
        ("/S", "Form1", [SPI_OFF, HIDE_POINTER, SPI_ON]),
        ("/C", "Quorvix", [SPI_OFF, SPI_ON]),
    ]
    SENDERS = [
        ("a close request", ["taskkill", "/im", MODULE.name]),
        ("the end of the session", ["wineboot", "--end-session"]),
    ]

    def test_the_program_ends_with_the_flag_on_again(self):
        for switch, window, calls in self.RUNS:
            for what, sender in self.SENDERS:
                with self.subTest(f"{what} during {switch}"):
                    trace = ARTIFACTS / f"relay-ended-{switch[1]}-{sender[0]}.log"
                    process = self.started(wine, wine.start(MODULE, switch, relay_trace=trace))
                    self.end_from_outside(process, trace, switch, window, calls, what, sender)

    def end_from_outside(self, process, trace, switch, window, calls, what, sender):
        self.assertTrue(wait_until(lambda: display.windows_named(window), EXIT_TIMEOUT),
                        f"{switch}: no window titled {window!r}")
        # Under way: the show has hidden the pointer, the dialog has turned the flag off.
        self.assertTrue(wait_until(lambda: user32_calls(trace) == calls[:-1], EXIT_TIMEOUT),
                        f"{switch} did not get under way: {user32_calls(trace)}")
        sent = time.monotonic()
        subprocess.run([WINE, *sender], env=wine.env, check=True, timeout=EXIT_TIMEOUT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            status = process.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail(f"{switch} still runs {EXIT_TIMEOUT} s after {what}")
        print(f"{what} during {switch}: ended {time.monotonic() - sent:.2f} s after the sender started",
              flush=True)
        self.assertEqual(status, 0)
        self.assertEqual(user32_calls(trace), calls, f"{what} during {switch}")
        self.assertEqual(display.windows_named(window), [], "its window is still on the screen")


if __name__ == "__main__":
    unittest.main()
