#!/usr/bin/python3
"""The idle watcher on sway 1.7, run headless by an ordinary user made for the test, with
XWayland: sway offers org_kde_kwin_idle (not yet ext-idle-notify-v1) and idle inhibitors. The
keyboard is wayland_input's, held from start to end; the inhibitor is wayland_inhibitor's.

sway runs no session as root, and only root can make a user for it: without root the test says
so and ends with status 77, which CTest counts as skipped. Run by CTest (label e2e).
"""

from __future__ import annotations

import os
import sys
import unittest
from pathlib import Path
from typing import Any

import harness
from idle_harness import idle_program
from idle_wayland_cases import IdleOnWayland
from wayland_desks import SKIP_WITHOUT_ROOT, SKIPPED, SWAY_USER, Sway, wayland_inhibitor


class IdleOnSway(IdleOnWayland, unittest.TestCase):
    SOURCE = "org_kde_kwin_idle"

    def start_desk(self, out: Path) -> Any:
        # The watcher starts the lumitrox beside it: the user's copies sit side by side.
        return Sway(out, harness.system_user(SWAY_USER),
                    {"lumitrox-idle": idle_program(), "wayland_inhibitor": wayland_inhibitor()}, session_bus=True)


if __name__ == "__main__":
    if os.geteuid() != 0:
        print(SKIP_WITHOUT_ROOT, flush=True)
        sys.exit(SKIPPED)
    harness.main()
