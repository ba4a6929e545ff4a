#!/usr/bin/env python3
"""Runs a test program on a private X display of its own, an Xvfb without a window manager, for
the toolkit's tests that need a real X server. The program's status is the script's.

    on_display.py PROGRAM [ARGUMENT...]
"""

import subprocess
import sys

from virtual_display import VirtualDisplay

# The whole run of a test program, a bound that only a hung one reaches.
RUN_TIMEOUT = 120


def main() -> int:
    with VirtualDisplay(640, 480) as display:
        return subprocess.run(sys.argv[1:], env=display.env, timeout=RUN_TIMEOUT, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
