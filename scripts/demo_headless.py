#!/usr/bin/env python3
"""The saver for a few seconds on a private 1280 x 720 display, with screenshots of the run;
demo.sh's way to show it where there is no desktop.

    scripts/demo_headless.py PROGRAM OUTPUT-DIR
"""

import subprocess
import sys
import time
from pathlib import Path

from virtual_display import VirtualDisplay, stop_process, wait_until

SHOTS = 16
SHOT_SPACING = 0.4  # seconds: sixteen pictures over about two cycles of the show
START_TIMEOUT = 20  # seconds for the saver's window to appear, and for the saver to end
BARE_SCREEN = (0x30, 0x50, 0x40)  # a colour the saver never shows in its top-left corner


def top_left_pixel(display: VirtualDisplay) -> bytes:
    """The colour of the screen's top-left pixel, as the bytes red, green, blue."""
    return subprocess.run(["import", "-window", "root", "-crop", "1x1+0+0", "-depth", "8", "rgb:-"],
                          env=display.env, check=True, capture_output=True, timeout=30).stdout[:3]


def record(display: VirtualDisplay, out: Path) -> None:
    """Screenshots at a steady pace from the moment the saver's window covers the screen."""
    if not wait_until(lambda: top_left_pixel(display) != bytes(BARE_SCREEN), START_TIMEOUT, 0.1):
        raise RuntimeError("the saver's window did not cover the screen")
    next_shot = time.monotonic()
    for shot in range(1, SHOTS + 1):
        time.sleep(max(0.0, next_shot - time.monotonic()))
        next_shot += SHOT_SPACING
        subprocess.run(["import", "-window", "root", str(out / f"show-{shot:02d}.png")], env=display.env,
                       check=True, timeout=30)


def main() -> int:
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, out = sys.argv[1], Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    with VirtualDisplay(1280, 720, root_colour=BARE_SCREEN) as display:
        saver = subprocess.Popen([program, "/S"], env=display.env)
        try:
            record(display, out)
            subprocess.run(["xdotool", "key", "space"], env=display.env, check=True, timeout=30)
            ended = wait_until(lambda: saver.poll() is not None, START_TIMEOUT, 0.1)
        finally:
            stop_process(saver)
    if not ended:
        print("The saver did not end after a key press; it was stopped.", file=sys.stderr)
        return 1
    print(f"The saver ran for about {SHOTS * SHOT_SPACING:.0f} s under a virtual display; screenshots: {out}")
    return saver.returncode


if __name__ == "__main__":
    sys.exit(main())
