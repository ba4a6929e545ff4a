#!/usr/bin/env python3
"""Holding off the desktop's idle actions: while the program runs its show or its dialog, it
holds an inhibition from the idle-inhibition service on the session bus (the freedesktop
screen-saver service, else GNOME's session manager), and gives it back when it ends.

Each case runs a private dbus-daemon --session with a stand-in service that records every call
(screensaver_service.py). Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import contextlib
from typing import Any, Callable, Iterator

import harness
from harness import DisplayTestCase, Program, XServer, describe, wait_until
from session_bus import Service, SessionBus

APPLICATION = "lumitrox"
GNOME_INHIBIT_IDLE = 8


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


class Inhibition(DisplayTestCase):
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

    def wait_for_inhibition(self, service: Service, program: Program) -> dict[str, Any]:
        inhibits = wait_until(lambda: service.events("inhibit"), 30)
        self.assertTrue(inhibits, f"no inhibition was asked for\n{program.output()}")
        assert inhibits is not None
        return inhibits[0]

    def assertInhibitedOnceAndReleasedOnce(self, service: Service) -> None:
        # The release reaches the service through the bus, maybe after the program has ended.
        wait_until(lambda: service.events("uninhibit") or service.events("dropped"), 10)
        events = service.events()
        self.assertEqual([event["event"] for event in events], ["inhibit", "uninhibit"], f"calls: {events}")
        inhibit, uninhibit = events
        self.assertEqual((uninhibit["cookie"], uninhibit["sender"]), (inhibit["cookie"], inhibit["sender"]),
                         "the release gave back another cookie, or came from elsewhere")
        self.assertEqual(service.held(), set())

    def test_the_show_and_the_dialog_inhibit_once_and_release_once_when_they_end(self) -> None:
        expected_args = {
            "freedesktop": [APPLICATION, "Showing the screen saver"],
            "gnome": [APPLICATION, 0, "Showing the screen saver", GNOME_INHIBIT_IDLE],
        }
        for switch, (shown, end) in RUNS.items():
            for kind in ("freedesktop", "gnome"):
                with self.subTest(switch=switch, service=kind), self.bus_with(f"{switch[1:]}-{kind}", kind) as services:
                    program = self.x.run_program(switch)
                    shown(self.x)
                    inhibit = self.wait_for_inhibition(services[kind], program)
                    self.assertEqual(inhibit["args"], expected_args[kind])
                    self.assertStillRuns(program)

                    end(self.x)
                    self.assertExitsWith(program, 0, within=30)
                    self.assertInhibitedOnceAndReleasedOnce(services[kind])
                    self.assertEqual(program.output(), "")

    def test_the_freedesktop_service_is_asked_where_both_answer(self) -> None:
        with self.bus_with("both", "freedesktop", "gnome") as services:
            program = self.x.run_program("/C")
            self.wait_for_inhibition(services["freedesktop"], program)
            end_dialog(self.x)
            self.assertExitsWith(program, 0, within=30)
            self.assertInhibitedOnceAndReleasedOnce(services["freedesktop"])
            self.assertEqual(services["gnome"].events(), [], "GNOME's session manager was asked too")

    def test_a_second_instance_makes_no_call(self) -> None:
        with self.bus_with("second", "freedesktop") as services:
            first = self.x.run_program("/C")
            self.wait_for_inhibition(services["freedesktop"], first)
            for switch in ("/S", "/C", "/P"):
                second = self.x.run_program(switch, name="second")
                self.assertExitsWith(second, 0, within=10, why="as a second instance")
            end_dialog(self.x)
            self.assertExitsWith(first, 0, within=30)
            self.assertInhibitedOnceAndReleasedOnce(services["freedesktop"])

    def test_a_preview_or_an_unknown_switch_makes_no_call(self) -> None:
        with self.bus_with("preview", "freedesktop") as services:
            for switches in (["/P"], ["/x"], []):
                program = self.x.run_program(*switches)
                self.assertExitsWith(program, 0, within=10)
            # A dialog's calls come after anything the runs before might have sent.
            dialog = self.x.run_program("/C")
            self.wait_for_inhibition(services["freedesktop"], dialog)
            end_dialog(self.x)
            self.assertExitsWith(dialog, 0, within=30)
            self.assertInhibitedOnceAndReleasedOnce(services["freedesktop"])

    def test_the_bus_library_is_loaded_only_by_a_run_that_asks(self) -> None:
        """libsystemd and the libraries it needs are loaded at the first request: a preview
        never loads them, the dialog does. The dynamic loader reports what it loads."""
        with self.bus_with("loading", "freedesktop") as services:
            loaded = {}
            for switch in ("/P", "/C"):
                self.x.env.update(LD_DEBUG="files", LD_DEBUG_OUTPUT=str(self.out / f"loader-{switch[1:]}"))
                try:
                    program = self.x.run_program(switch)
                finally:
                    del self.x.env["LD_DEBUG"], self.x.env["LD_DEBUG_OUTPUT"]
                if switch == "/C":
                    self.wait_for_inhibition(services["freedesktop"], program)
                    end_dialog(self.x)
                self.assertExitsWith(program, 0, within=30)
                loaded[switch] = "".join(path.read_text() for path in self.out.glob(f"loader-{switch[1:]}.*"))
            self.assertIn("file=libX11.so.6", loaded["/P"], "the loader's report is missing")
            self.assertNotIn("libsystemd.so.0", loaded["/P"])
            self.assertIn("file=libsystemd.so.0", loaded["/C"])

    def test_the_show_in_a_hosts_window_asks_for_nothing(self) -> None:
        """The host (xscreensaver) runs the idle actions, and would end the show on a request."""
        host_box = harness.Box(100, 80, 740, 480)
        with self.bus_with("in-host", "freedesktop") as services:
            host = self.x.host_window(host_box, (0x60, 0x20, 0x80))
            self.x.env["XSCREENSAVER_WINDOW"] = host.id
            program = self.x.run_program("/S")
            # Pose A, pose B, pose A again: a pump has come between, where a request would go out.
            poses: list[bytes] = []

            def next_turn_begun() -> bool:
                image = self.x.grab("in-host", keep=False)
                content = image.crop(host_box)
                if describe(harness.Image(host_box.width, host_box.height, content)) == "picture" and (not poses or poses[-1] != content):
                    poses.append(content)
                return len(poses) >= 3 and poses[-1] == poses[-3]

            self.assertTrue(wait_until(next_turn_begun, 30), "the show did not go on to its second turn")
            program.proc.terminate()
            self.assertIsNotNone(program.wait_exit(10), "SIGTERM did not end it")

            del self.x.env["XSCREENSAVER_WINDOW"]
            dialog = self.x.run_program("/C")
            self.wait_for_inhibition(services["freedesktop"], dialog)
            end_dialog(self.x)
            self.assertExitsWith(dialog, 0, within=30)
            self.assertInhibitedOnceAndReleasedOnce(services["freedesktop"])

    def test_a_killed_show_leaves_no_inhibition_held(self) -> None:
        with self.bus_with("killed", "freedesktop") as services:
            service = services["freedesktop"]
            program = self.x.run_program("/S")
            inhibit = self.wait_for_inhibition(service, program)

            program.proc.kill()
            self.assertIsNotNone(program.wait_exit(10), "SIGKILL did not end it")

            # The bus tells the service that the holder has left; the service drops its hold.
            dropped = wait_until(lambda: service.events("dropped"), 10)
            self.assertTrue(dropped, f"the bus never reported the holder gone: {service.events()}")
            assert dropped is not None
            self.assertEqual((dropped[0]["sender"], dropped[0]["cookie"]), (inhibit["sender"], inhibit["cookie"]))
            self.assertEqual(service.held(), set())
            self.assertEqual(service.events("uninhibit"), [])

    def test_without_a_bus_or_a_service_every_switch_behaves_as_before(self) -> None:
        runs: dict[str, tuple[Callable[[XServer], None], Callable[[XServer], None]]] = {
            **RUNS,
            "/A": (lambda x: None, dismiss_message_box),
        }
        with self.bus_with("no-service") as _:
            bus_without_service = self.x.env["DBUS_SESSION_BUS_ADDRESS"]
            for setting, address in (("no bus", f"unix:path={self.out}/no-bus"), ("no service", bus_without_service)):
                self.x.env["DBUS_SESSION_BUS_ADDRESS"] = address
                self.x.env.pop("XDG_RUNTIME_DIR", None)
                for switch, (shown, end) in runs.items():
                    with self.subTest(setting=setting, switch=switch):
                        program = self.x.run_program(switch)
                        shown(self.x)
                        end(self.x)
                        self.assertExitsWith(program, 0, within=30)
                        self.assertEqual(program.output(), "")
                with self.subTest(setting=setting, switch="/P"):
                    program = self.x.run_program("/P")
                    self.assertExitsWith(program, 0, within=10)
                    self.assertEqual(program.output(), "")


if __name__ == "__main__":
    harness.main()
