#!/usr/bin/env python3
"""A machine without Japanese fonts: the windows ask for Japanese faces, and every path still
runs with whatever font stands in, and prints nothing.

Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import subprocess
from typing import Callable

import harness
from harness import DisplayTestCase, Program, XServer

# The system's configuration, less every font that covers Japanese.
HIDING_JAPANESE = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <selectfont>
    <rejectfont>
      <pattern><patelt name="lang"><string>ja</string></patelt></pattern>
    </rejectfont>
  </selectfont>
</fontconfig>
"""


def fonts(env: dict[str, str], pattern: str) -> list[str]:
    result = subprocess.run(["fc-list", pattern, "family"], env=env, capture_output=True, text=True, timeout=60, check=True)
    return sorted(line for line in result.stdout.splitlines() if line.strip())


def ends_by_itself(x: XServer, program: Program) -> None:
    pass


def press_on(window_name: str, key: str) -> Callable[[XServer, Program], None]:
    def press(x: XServer, program: Program) -> None:
        window = x.wait_for_window(window_name, 20)
        if window is None:
            raise AssertionError(f"no window named {window_name} appeared\n{program.output()}")
        x.screenshot("window")
        x.key(key, window)
    return press


def key_during_the_show(x: XServer, program: Program) -> None:
    if x.wait_for_screen({"picture"}, 20, "show") is None:
        raise AssertionError(f"the show did not start\n{program.output()}")
    x.key("a")


class WithoutJapaneseFonts(DisplayTestCase):
    display_in_setup = False

    CASES = [
        ("preview", ["/P"], ends_by_itself),
        ("unknown switch", ["/x"], ends_by_itself),
        ("configuration", ["/C"], press_on("Quorvix", "space")),
        ("password note", ["/A"], press_on("QuorvixVer0.8", "Return")),
        ("show", ["/S"], key_during_the_show),
    ]

    def hide_japanese_fonts(self, x: XServer) -> None:
        config = x.out / "fonts.conf"
        config.write_text(HIDING_JAPANESE)
        x.env["FONTCONFIG_FILE"] = str(config)
        self.assertEqual(fonts(x.env, ":lang=ja"), [], "the configuration still offers Japanese fonts")
        self.assertNotEqual(fonts(x.env, ":"), [], "the configuration hides every font")

    def test_every_path_runs_with_a_stand_in_font_and_says_nothing(self):
        for label, switches, see_through in self.CASES:
            with self.subTest(label), self.fresh_display(label) as x:
                self.hide_japanese_fonts(x)
                program = x.run_program(*switches)
                see_through(x, program)
                self.assertExitsWith(program, 0, within=20)
                self.assertEqual(program.output(), "", "the program printed something")


if __name__ == "__main__":
    harness.main()
