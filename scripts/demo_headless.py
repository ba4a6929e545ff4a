#!/usr/bin/python3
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


def saver_window_shown(display: VirtualDisplay) -> bool:
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Form1$"], env=display.env,
                           capture_output=True, text=True, timeout=30)
    return bool(found.stdout.split())


def record(display: VirtualDisplay, out: Path) -> None:
    """Screenshots at a steady pace from the moment the saver's window shows."""
    if not wait_until(lambda: saver_window_shown(display), START_TIMEOUT, 0.1):
        raise RuntimeError("the saver's window did not appear")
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
    with VirtualDisplay(1280, 720) as display:
        saver = subprocess.Popen([program, "/S"], env=display.env)
        try:
            record(display, out)
            subprocess.run(["xdotool", "key", "space"], env=display.env, check=True, timeout=30)
            status = saver.wait(timeout=START_TIMEOUT)
        finally:
            stop_process(saver)
    print(f"The saver ran for about {SHOTS * SHOT_SPACING:.0f} s under a virtual display; screenshots: {out}")
    return status


if __name__ == "__main__":
    sys.exit(main())
