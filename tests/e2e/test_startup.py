#!/usr/bin/env python3
"""Starting the program: what each switch shows, a second copy, and the X server's screen saver.

Run by CTest (label e2e); see harness.py for the options.
"""

import contextlib
import os
import signal
import time

import harness
from harness import DisplayTestCase, Image, XServer, wait_until

CAPTION = "QuorvixVer0.8"


def maps(events: list[harness.Event]) -> list[harness.Event]:
    return [event for event in events if event.kind == "map"]


class SwitchesThatDoNothing(DisplayTestCase):
    display_in_setup = False

    # Only the first two characters count, upper-cased; everything here is not /S, /C or /A.
    SWITCHES = [
        ("preview", ["/P"]),
        ("preview in lower case with a window handle", ["/p", "1234"]),
        ("preview with a colon and a window handle", ["/P:1234"]),
        ("unknown switch", ["/x"]),
        ("dash in place of the slash", ["-s"]),
        ("letter without a slash", ["s"]),
        ("lone slash", ["/"]),
        ("no switch at all", []),
    ]

    def test_the_program_ends_at_once_without_showing_a_window_and_leaves_the_screen_saver_working(self):
        for label, switches in self.SWITCHES:
            with self.subTest(label), self.fresh_display(label) as x:
                x.xset("s", "1", "0")
                watch = x.watch()
                program = x.run_program(*switches)
                self.assertExitsWith(program, 0, within=10)
                self.assertEqual(maps(watch.stop()), [], "a window was shown")
                self.assertTrue(wait_until(lambda: x.saver_state() == "on", 10),
                                "the screen saver did not come on after the program had ended")


class SwitchesThatStartTheShow(DisplayTestCase):
    display_in_setup = False

    SWITCHES = [
        ("show", ["/S"]),
        ("show in lower case", ["/s"]),
        ("show with more letters after it", ["/Sxyz"]),
        ("show in lower case with a window handle", ["/s", "1234"]),
    ]

    def test_the_screen_turns_black_with_a_picture_until_a_key_is_pressed(self):
        for label, switches in self.SWITCHES:
            with self.subTest(label), self.fresh_display(label) as x:
                program = x.run_program(*switches)
                self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"),
                                     f"the screen did not turn black with a picture on it; the program "
                                     f"{'still runs' if program.running() else f'ended with status {program.proc.returncode}'}"
                                     f"\n{program.output()}")
                self.assertStillRuns(program, "while the show was on the screen")
                x.key("a")
                self.assertExitsWith(program, 0, within=15, why="after a key was pressed")
                self.assertIsNotNone(x.wait_for_screen({"bare"}, 5, "after"), "the show stayed on the screen")


class ServerWithoutAScreenSaver(DisplayTestCase):
    """An X server without the screen-saver extension, as XWayland is: there is nothing to
    switch off, and nothing to say about it."""

    server_options = ("-extension", "MIT-SCREEN-SAVER")
    display_in_setup = False

    def test_every_switch_runs_its_course_without_a_word(self):
        for label, switches, end in [("preview", ["/P"], None), ("show", ["/S"], end_the_show),
                                     ("settings", ["/C"], press_ok_by_its_key)]:
            with self.subTest(label), self.fresh_display(label) as x:
                program = x.run_program(*switches)
                if end is not None:
                    end(self, x, program)
                self.assertExitsWith(program, 0, within=15)
                self.assertEqual(program.output(), "", "the program wrote something")


def end_the_show(test: DisplayTestCase, x: XServer, program: harness.Program) -> None:
    test.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"), f"no show\n{program.output()}")
    x.key("a")


def press_ok_by_its_key(test: DisplayTestCase, x: XServer, program: harness.Program) -> None:
    window = x.wait_for_window("Quorvix", 15)
    test.assertIsNotNone(window, f"no settings window\n{program.output()}")
    x.key("space", window)  # OK has the keyboard focus


def ok_button_centre(image: Image, window: harness.Box) -> tuple[int, int]:
    """Where to click the box's OK button: it sits centred in the lower half of the box. The
    column through the middle crosses the button's edges, which differ from the box's face."""
    face = image.pixel(window.left + 3, window.bottom - 3)
    middle = (window.left + window.right) // 2
    rows = [y for y in range((window.top + window.bottom) // 2, window.bottom - 1) if image.pixel(middle, y) != face]
    if not rows:
        raise AssertionError(f"no button in the lower half of the box {window} in {image.path}")
    return middle, (rows[0] + rows[-1]) // 2


def press_enter(test: DisplayTestCase, x: XServer, window: str) -> None:
    x.key("Return", window)


def click_ok(test: DisplayTestCase, x: XServer, window: str) -> None:
    image = x.screenshot("before-ok")
    button_x, button_y = ok_button_centre(image, x.window_box(window))
    x.mouse_move(button_x, button_y)
    x.click(1)


class PasswordSwitch(DisplayTestCase):
    display_in_setup = False

    CASES = [
        ("Enter, no window manager", ["/A"], False, press_enter),
        ("OK clicked, no window manager", ["/a", "1234"], False, click_ok),
        ("Enter, with a window manager", ["/a"], True, press_enter),
        ("OK clicked, with a window manager", ["/A:1234"], True, click_ok),
    ]

    def test_a_message_box_captioned_with_the_program_title_stays_until_ok_is_pressed(self):
        for label, switches, window_manager, dismiss in self.CASES:
            with self.subTest(label), self.fresh_display(label, window_manager) as x:
                watch = x.watch()
                program = x.run_program(*switches)
                window = x.wait_for_window(CAPTION, 15)
                self.assertIsNotNone(window, f"no window captioned {CAPTION} appeared")
                assert window is not None
                self.assertEqual(x.window_name(window), CAPTION)
                x.screenshot("box")
                # A user takes a while to read it; the box must wait for them, here a second.
                self.assertIsNone(program.wait_exit(1), f"the program ended before OK was pressed\n{program.output()}")
                self.assertEqual(x.find_windows(CAPTION), [window], "the box went away by itself")
                dismiss(self, x, window)
                self.assertExitsWith(program, 0, within=10, why="after OK")
                self.assertEqual(x.find_windows(CAPTION), [], "the box stayed after OK")
                if not window_manager:
                    # Without a manager's frames, every map is one of the program's windows.
                    shown = [event.detail for event in maps(watch.stop())]
                    self.assertEqual(shown, [CAPTION], "windows other than the box were shown")


class SecondInstance(DisplayTestCase):
    def test_a_second_copy_ends_at_once_whatever_its_switch_and_the_first_plays_on(self):
        x = self.x
        first = x.run_program("/S", name="first")
        self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "first"), "the first copy's show did not start")
        for switches in (["/S"], ["/C"], ["/A"], ["/P"]):
            with self.subTest(" ".join(switches)):
                watch = x.watch(f"watch{switches[0].replace('/', '-')}")
                second = x.run_program(*switches, name="second")
                self.assertExitsWith(second, 0, within=10, why="as a second copy")
                self.assertEqual(maps(watch.stop()), [], "the second copy showed a window")
        self.assertStillRuns(first, "after the second copies")
        # The first copy's show goes on: its picture still changes.
        before = x.wait_for_screen({"picture"}, 10, "still")
        assert before is not None

        def show_changed() -> bool:
            now = x.grab("changed", keep=False)
            return harness.describe(now) != "picture" or now.rgb != before.rgb

        self.assertTrue(wait_until(show_changed, 15), "the first copy's show stopped changing")
        x.key("a")
        self.assertExitsWith(first, 0, within=15, why="after a key was pressed")

    def test_a_second_copy_ends_at_once_however_it_names_the_same_display(self):
        x = self.x
        first = x.run_program("/S", name="first")
        self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "first"), "the first copy's show did not start")
        for name in (f"{x.display}.0", f"unix{x.display}"):
            with self.subTest(name):
                second = x.run_program("/S", name="second", env=dict(x.env, DISPLAY=name))
                self.assertExitsWith(second, 0, within=10, why=f"as a second copy on {name}")
        self.assertStillRuns(first, "after the second copies")
        x.key("a")
        self.assertExitsWith(first, 0, within=15, why="after a key was pressed")


def unused_display_number() -> int:
    """A display number that no server holds, above those that servers picking their own number
    (the lowest free one) take."""
    first = 4000 + os.getpid() % 1000
    return next(number for number in range(first, first + 1000)
                if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"))


class CopyOfAnEndedServer(DisplayTestCase):
    """A server that ends may leave a copy of the program running for a moment, until that copy
    sees the connection go, and the next server started may take the same display number: that
    copy is no previous instance on the new server."""

    display_in_setup = False

    def server(self, name: str, number: int) -> XServer:
        out = self.out / name
        out.mkdir()
        return XServer(out, self.screen_width, self.screen_height, False, harness.ROOT, (f":{number}",))

    def test_the_next_server_of_the_same_number_gets_its_show(self):
        number = unused_display_number()
        first = self.server("first", number)
        try:
            # Started apart from the server's own clients, which end with it.
            left = harness.Program([str(harness.config().program), "/S"], first.env, self.out / "left-behind.log")
            self.addCleanup(left.stop)
            self.assertIsNotNone(first.wait_for_screen({"picture"}, 15, "first"), "the first server's show did not start")
            left.proc.send_signal(signal.SIGSTOP)  # held before it can see its server go
            self.addCleanup(left.proc.send_signal, signal.SIGCONT)
        finally:
            first.stop()
        x = self.server("second", number)
        self.addCleanup(x.stop)
        program = x.run_program("/S")
        shown = x.wait_for_screen({"picture"}, 15, "second")
        self.assertIsNotNone(shown, f"no show on the second server of display :{number}, while a copy of the first "
                                    f"was still there; the new copy {'runs' if program.running() else 'ended'}")
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")


class CopiesStartedTogether(DisplayTestCase):
    display_in_setup = False
    COPIES = 20

    def start_together(self, x: XServer, switch: str) -> list[harness.Program]:
        """Starts the copies held at a gate, then opens it: each waits in a shell reading a
        FIFO that the test holds open, and all read its end together once the test lets go."""
        gate = x.out / "gate"
        os.mkfifo(gate)
        holder = os.open(gate, os.O_RDWR)
        copies = [x.spawn(["/bin/sh", "-c", 'read _ < "$0"; exec "$@"', str(gate), str(harness.config().program), switch],
                          f"copy{n}") for n in range(self.COPIES)]

        def all_at_the_gate() -> bool:
            return all(str(gate) in open_files(copy.proc.pid) for copy in copies)

        at_gate = wait_until(all_at_the_gate, 30)
        os.close(holder)
        self.assertTrue(at_gate, "not every copy reached the gate")
        return copies

    def test_of_twenty_copies_started_at_the_same_moment_exactly_one_shows_a_window(self):
        for switch in ("/S", "/C"):
            with self.subTest(switch), self.fresh_display(switch) as x:
                x.xset("s", "1", "0")
                watch = x.watch()
                copies = self.start_together(x, switch)
                if switch == "/S":
                    self.assertIsNotNone(x.wait_for_screen({"picture"}, 30, "show"), "no copy's show began")
                else:
                    self.assertIsNotNone(x.wait_for_window("Quorvix", 30), "no copy showed its dialog")

                def one_left() -> list[harness.Program]:
                    running = [c for c in copies if c.running()]
                    return running if len(running) == 1 else []

                going_on = wait_until(one_left, 30)
                self.assertTrue(going_on, f"{sum(c.running() for c in copies)} copies run, not one")
                assert going_on is not None
                for copy in copies:
                    if copy is not going_on[0]:
                        self.assertExitsWith(copy, 0, within=1, why="as a later copy")
                dialog = x.find_windows("Quorvix")
                x.key("space", window=dialog[0] if dialog else None)
                self.assertExitsWith(going_on[0], 0, within=15, why="after a key was pressed")
                mapped = {event.window for event in maps(watch.stop())}
                self.assertEqual(len(mapped), 1, f"windows shown: {mapped}")
                self.assertTrue(wait_until(lambda: x.saver_state() == "on", 15),
                                "the screen saver did not come on after the last copy ended")


def open_files(pid: int) -> set[str]:
    """What the process has open, as paths; empty once it has gone."""
    files = set()
    with contextlib.suppress(OSError):
        for fd in os.listdir(f"/proc/{pid}/fd"):
            with contextlib.suppress(OSError):
                files.add(os.readlink(f"/proc/{pid}/fd/{fd}"))
    return files


class ScreenSaverDuringTheShow(DisplayTestCase):
    def test_the_servers_screen_saver_comes_on_at_its_time_over_the_show(self):
        """A locker such as xss-lock locks when the X server's saver comes on: the show must not
        hold it off."""
        x = self.x
        x.xset("s", "3", "0")
        x.xset("s", "reset")
        watch = x.watch()
        program = x.run_program("/S")
        self.assertIsNotNone(x.wait_for_screen({"picture"}, 15, "show"), "the show did not start")
        self.assertTrue(wait_until(lambda: x.saver_state() == "on", 15), "the screen saver did not come on during the show")
        self.assertStillRuns(program)
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")
        events = watch.stop()
        self.assertIn("on", [event.detail for event in events if event.kind == "saver"],
                      "the watcher did not see the screen saver come on")


if __name__ == "__main__":
    harness.main()
