#!/usr/bin/python3
"""The idle watcher on KWin 5.27, run headless (kwin_wayland --virtual) with XWayland and a
session bus of its own: KWin offers ext-idle-notify-v1 (and org_kde_kwin_idle, which the watcher
leaves for it) and idle inhibitors. The keyboard is kwin_fake_input's, through KWin's own fake
input, offered to any client only when KWin is told not to check permissions; the inhibitor is
wayland_inhibitor's. Run by CTest (label e2e).
"""

from __future__ import annotations

import unittest
from pathlib import Path
from typing import Any

import harness
from idle_wayland_cases import IdleOnWayland
from wayland_desks import KWin


class IdleOnKWin(IdleOnWayland, unittest.TestCase):
    SOURCE = "ext-idle-notify-v1"
    # KWin counts the idle time with Qt's coarse timers, which may fire up to 5 % early.
    EARLY = 0.05

    def start_desk(self, out: Path) -> Any:
        return KWin(out)


if __name__ == "__main__":
    harness.main()
