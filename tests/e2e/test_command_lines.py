#!/usr/bin/env python3
"""Hostile command lines: random bytes, invalid UTF-8, 100 KB arguments, letters that only
look like a switch, a switch split across arguments, dozens of arguments. Every run ends with
status 0 and says nothing; only "/S", "/C" and "/A" show a window, and those only the one
their switch asks for. The corpus is in command_corpus.py.

Run by CTest (label e2e); see harness.py for the options.
"""

import sys

import command_corpus
import harness
from harness import DisplayTestCase, XServer, wait_until

CAPTION = "QuorvixVer0.8"


def run(x: XServer, arguments: list[str], name: str) -> harness.Program:
    # subprocess hands each argument over as os.fsencode makes it: escaped bytes go back as
    # the bytes they came from.
    return x.spawn([str(harness.config().program), *arguments], name)


class HostileCommandLines(DisplayTestCase):
    def test_every_command_line_without_a_window_switch_ends_at_once_silently(self):
        x = self.x
        x.xset("s", "1", "0")
        watch = x.watch()
        corpus = command_corpus.FIXED + command_corpus.random_bytes_cases()
        for number, (label, arguments) in enumerate(corpus):
            with self.subTest(label):
                program = run(x, arguments, f"run{number}")
                self.assertExitsWith(program, 0, within=10, why=f"({label})")
                self.assertEqual(program.output(), "", f"{label}: the program said something")
        maps = [event for event in watch.stop() if event.kind == "map"]
        self.assertEqual(maps, [], "a window was shown (see watch.log and the run logs for which)")
        self.assertTrue(wait_until(lambda: x.saver_state() == "on", 10),
                        "the screen saver did not come on after the runs")

    def test_a_switch_followed_by_hostile_text_shows_its_own_window(self):
        for label, arguments, outcome in command_corpus.WITH_A_WINDOW:
            with self.subTest(label), self.fresh_display(label) as x:
                program = run(x, arguments, "run")
                if outcome == "show":
                    self.assertIsNotNone(x.wait_for_screen({"picture"}, 20, "show"), "the show did not begin")
                    x.key("a")
                else:
                    # The dialog's OK has the focus (space presses it); the box's OK is its default.
                    name, key = ("Quorvix", "space") if outcome == "configuration" else (CAPTION, "Return")
                    window = x.wait_for_window(name, 20)
                    self.assertIsNotNone(window, f"no window named {name}")
                    x.key(key, window)
                self.assertExitsWith(program, 0, within=15, why=f"({label}) after a key")
                self.assertEqual(program.output(), "", f"{label}: the program said something")


if __name__ == "__main__":
    # The arguments are echoed in the log; bytes that are not UTF-8 are written escaped.
    sys.stdout.reconfigure(errors="backslashreplace")  # type: ignore[attr-defined]
    sys.stderr.reconfigure(errors="backslashreplace")  # type: ignore[attr-defined]
    harness.main()
