#!/usr/bin/env python3
"""The desktop's lock comes at its user's time, over the show too: whatever the switch, the
program asks nothing of the idle-inhibition services on the session bus (the freedesktop screen
saver, GNOME's session manager), whose inhibitions keep GNOME and KDE Plasma from locking.

Each case runs a private dbus-daemon --session with stand-in services that record every call
(screensaver_service.py). Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import contextlib
from typing import Callable, Iterator

import harness
from harness import DisplayTestCase, XServer
from session_bus import Service, SessionBus


def end_show(x: XServer) -> None:
    x.key("a")


def end_dialog(x: XServer) -> None:
    window = x.wait_for_window("Quorvix")
    assert window is not None, "no dialog"
    x.key("space", window)


def dismiss_message_box(x: XServer) -> None:
    window = x.wait_for_window("QuorvixVer0.8")
    assert window is not None, "no message box"
    x.key("Return", window)


def show_on_screen(x: XServer) -> None:
    assert x.wait_for_screen({"picture"}, 30, "show") is not None, "the show did not start"


# What each switch shows before it is ended, and how the user ends it.
RUNS: dict[str, tuple[Callable[[XServer], None], Callable[[XServer], None]]] = {
    "/S": (show_on_screen, end_show),
    "/C": (lambda x: None, end_dialog),
}


class NothingHeldOff(DisplayTestCase):
    @contextlib.contextmanager
    def bus_with(self, label: str, *kinds: str) -> Iterator[dict[str, Service]]:
        """A session bus of its own, with stand-ins of these kinds, named in the program's
        environment."""
        out = self.out / label
        out.mkdir()
        bus = SessionBus(out)
        try:
            services = {kind: bus.start_service(kind) for kind in kinds}
            self.x.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
            yield services
        finally:
            bus.stop()

    def test_no_switch_asks_the_session_bus_to_hold_idle_actions_off(self) -> None:
        runs: dict[str, tuple[Callable[[XServer], None], Callable[[XServer], None]]] = {
            **RUNS,
            "/A": (lambda x: None, dismiss_message_box),
        }
        with self.bus_with("every-switch", "freedesktop", "gnome") as services:
            for switch, (shown, end) in runs.items():
                with self.subTest(switch=switch):
                    program = self.x.run_program(switch)
                    shown(self.x)
                    # Into the flashes: the show's pumps have run many times, where a request would go out.
                    if switch == "/S":
                        self.assertIsNotNone(self.x.wait_for_screen({"red", "blue"}, 60, "flash"), "no flashes came")
                    end(self.x)
                    self.assertExitsWith(program, 0, within=30)
                    self.assertEqual(program.output(), "")
            for switch in ("/P", "/x"):
                self.assertExitsWith(self.x.run_program(switch), 0, within=10)
            for kind, service in services.items():
                self.assertEqual(service.events(), [], f"the {kind} service was called")

    def test_every_switch_behaves_as_usual_without_a_bus(self) -> None:
        runs: dict[str, tuple[Callable[[XServer], None], Callable[[XServer], None]]] = {
            **RUNS,
            "/A": (lambda x: None, dismiss_message_box),
        }
        self.x.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.out}/no-bus"
        self.x.env.pop("XDG_RUNTIME_DIR", None)
        for switch, (shown, end) in runs.items():
            with self.subTest(switch=switch):
                program = self.x.run_program(switch)
                shown(self.x)
                end(self.x)
                self.assertExitsWith(program, 0, within=30)
                self.assertEqual(program.output(), "")


if __name__ == "__main__":
    harness.main()
