#!/usr/bin/python3
"""The show on a desk of several monitors, made with RandR 1.5 monitors on one virtual screen:
every monitor covered, Lumi on the primary, the flashes over the whole desk, input from any
monitor ending the show, monitors unplugged and plugged in again while it plays.

Run by CTest (label e2e); see harness.py for the options.
"""

import contextlib
import dataclasses
import re
from typing import Iterator, Optional

import harness
from harness import Box, DisplayTestCase, Image, Program, XServer, wait_until
from test_dialog import centred
from test_show import count_changes, drawn_flash_phases, is_flash_frame, same_place
from virtual_display import Monitor, add_monitor, remove_monitor

DIALOG = "Quorvix"
# The picture may stand out past the primary's left and top edges by 299 and 249 twips.
OUT_LEFT = 20
OUT_TOP = 17


@dataclasses.dataclass
class Desk:
    """Monitors on one screen of the X server, the first taking its output."""

    name: str
    monitors: list[Monitor]

    @property
    def width(self) -> int:
        return max(monitor.right for monitor in self.monitors)

    @property
    def height(self) -> int:
        return max(monitor.bottom for monitor in self.monitors)

    @property
    def primary(self) -> Monitor:
        """The one marked, else the first listed."""
        return next((monitor for monitor in self.monitors if monitor.primary), self.monitors[0])

    @property
    def secondaries(self) -> list[Monitor]:
        return [monitor for monitor in self.monitors if monitor is not self.primary]


# Side by side, the primary unmarked: the first monitor listed is the primary.
SIDE_BY_SIDE = Desk("side by side", [Monitor("Left", 0, 0, 1280, 720, output="screen"),
                                     Monitor("Right", 1280, 0, 1024, 768)])
# The primary marked, one monitor to its left and one above it.
LEFT_AND_ABOVE = Desk("a monitor left of and one above the primary",
                      [Monitor("Main", 1024, 600, 1280, 720, primary=True, output="screen"),
                       Monitor("Side", 0, 600, 1024, 768),
                       Monitor("Top", 1024, 0, 800, 600)])
DESKS = [SIDE_BY_SIDE, LEFT_AND_ABOVE]
# One monitor at first; a bigger one, marked primary, plugged in right of it during the show.
FIRST_ALONE = Monitor("First", 0, 0, 1280, 720, output="screen")
PLUGGED_PRIMARY = Monitor("Plugged", 1280, 0, 1024, 768, primary=True)
GROWN = Desk("one monitor, then a primary plugged in", [FIRST_ALONE, PLUGGED_PRIMARY])


def as_box(monitor: Monitor) -> Box:
    return Box(monitor.left, monitor.top, monitor.right, monitor.bottom)


def spots_in(monitor: Monitor, step: int = 37) -> list[tuple[int, int]]:
    """A grid of places inside the monitor, its edges included."""
    xs = list(range(monitor.left, monitor.right, step)) + [monitor.right - 1]
    ys = list(range(monitor.top, monitor.bottom, step)) + [monitor.top, monitor.bottom - 1]
    return [(x, y) for x in xs for y in ys]


def uncovered(image: Image, monitor: Monitor) -> list[tuple[int, int]]:
    """The places inside the monitor where the bare screen shows."""
    return [(x, y) for x, y in spots_in(monitor) if image.pixel(x, y) == harness.ROOT]


def stands_on(box: Box, monitor: Monitor) -> bool:
    """Whether Lumi's box stands on the monitor, apart from what stands past its edge."""
    return monitor.left - OUT_LEFT <= box.left < monitor.right and monitor.top - OUT_TOP <= box.top < monitor.bottom


def picture_box(image: Image) -> Box:
    box = image.non_black_box()
    assert box is not None
    return box


class MonitorsCase(DisplayTestCase):
    display_in_setup = False

    @contextlib.contextmanager
    def desk(self, desk: Desk, window_manager: bool = False, plugged: int = 0) -> Iterator[XServer]:
        """A server of its own whose screen holds the desk's monitors, all but the last `plugged`
        of them plugged in."""
        out = self.out / re.sub(r"[^\w.-]+", "_", f"{desk.name} {window_manager}").strip("_")
        out.mkdir(parents=True, exist_ok=True)
        x = XServer(out, desk.width, desk.height, window_manager)
        try:
            for monitor in desk.monitors[:len(desk.monitors) - plugged]:
                add_monitor(x.env, monitor)
            x.xset("s", "1", "0")
            yield x
        finally:
            x.stop()

    def start_show(self, x: XServer) -> tuple[Program, Image]:
        program = x.run_program("/S")
        image = x.wait_for_screen({"picture"}, 15, "show")
        self.assertIsNotNone(image, "the desk did not turn black with a picture on it")
        assert image is not None
        return program, image

    def assertEveryMonitorCovered(self, x: XServer, desk: Desk, image: Image, when: str) -> None:
        for monitor in desk.monitors:
            self.assertEqual(uncovered(image, monitor), [], f"{when}: monitor {monitor.name} shows the bare screen")

    def assertShowEnds(self, x: XServer, program: Program, why: str) -> None:
        self.assertExitsWith(program, 0, within=15, why=why)
        self.assertIsNotNone(x.wait_for_screen({"bare"}, 5, "after"), "the show stayed on the desk after the program ended")


class EveryMonitorCovered(MonitorsCase):
    def lone_screen_places(self, monitor: Monitor, count: int) -> list[Box]:
        """The first places of the show on a screen of that monitor's size alone, counted from
        the monitor's corner; the show runs once for each size."""
        size = (monitor.width, monitor.height)
        if size not in self.lone_places:
            out = self.out / f"alone-{monitor.width}x{monitor.height}"
            out.mkdir()
            x = XServer(out, monitor.width, monitor.height, window_manager=False)
            try:
                _, image = self.start_show(x)
                self.lone_places[size] = self.places(x, image, count)
            finally:
                x.stop()
        return [Box(box.left + monitor.left, box.top + monitor.top, box.right + monitor.left, box.bottom + monitor.top)
                for box in self.lone_places[size]]

    def places(self, x: XServer, image: Image, count: int, desk: Optional[Desk] = None) -> list[Box]:
        """The picture's first places, the first from the image given; with a desk, every
        monitor is checked covered at each. The blue flash frame left between two cycles is no
        place: a slow machine's picture may catch it."""
        boxes = [picture_box(image)]
        while len(boxes) < count:
            image = x.wait_for_screen({"picture"}, 60, "place")
            self.assertIsNotNone(image, f"the show stopped after {len(boxes)} place(s)")
            box = picture_box(image)
            if not same_place(box, boxes[-1]) and not is_flash_frame(image, box):
                boxes.append(box)
                if desk is not None:
                    self.assertEveryMonitorCovered(x, desk, image, f"at place {len(boxes)}")
        return boxes

    def test_every_monitor_is_black_with_lumi_on_the_primary_alone(self):
        # The pointer rests on a secondary monitor, where a show that took the monitor under the
        # pointer for the primary would play; each window manager with another secondary where
        # the desk has two.
        self.lone_places: dict[tuple[int, int], list[Box]] = {}
        for desk in DESKS:
            lone = self.lone_screen_places(desk.primary, 3)
            for window_manager in (False, True):
                resting_on = desk.secondaries[int(window_manager) % len(desk.secondaries)]
                label = f"{desk.name}, {'openbox' if window_manager else 'no window manager'}, pointer on {resting_on.name}"
                with self.subTest(label), self.desk(desk, window_manager) as x:
                    x.mouse_move((resting_on.left + resting_on.right) // 2, (resting_on.top + resting_on.bottom) // 2)
                    program, image = self.start_show(x)
                    x.screenshot("first-place")
                    self.assertEveryMonitorCovered(x, desk, image, "at the first place")
                    # Three places, each on the primary, apart from what stands past its edge,
                    # and each where a screen of the primary's size alone has it.
                    boxes = self.places(x, image, 3, desk)
                    for box, alone in zip(boxes, lone):
                        self.assertTrue(stands_on(box, desk.primary),
                                        f"Lumi at {box} is not on the primary monitor {as_box(desk.primary)}")
                        self.assertTrue(same_place(box, alone),
                                        f"Lumi at {box}, where the primary's size alone puts it at {alone}")
                    self.assertStillRuns(program)
                    x.key("a")
                    self.assertShowEnds(x, program, "after a key")

    def test_the_flashes_fill_the_whole_desk(self):
        with self.desk(LEFT_AND_ABOVE) as x:
            program, _ = self.start_show(x)
            # Every fill the program asks for that covers the whole screen, all monitors in it.
            asked = drawn_flash_phases(self, x)
            self.assertEqual(asked[0], "RB" * 50, "the flash phase over the desk is not fifty turns of red, then blue")
            self.assertStillRuns(program)


class InputFromAnyMonitor(MonitorsCase):
    def test_a_key_a_click_or_a_move_on_a_secondary_monitor_ends_the_show(self):
        actions = [
            ("a key", lambda x, rest: x.key("a")),
            ("a click", lambda x, rest: x.click(1)),
            ("a pointer move", lambda x, rest: x.mouse_move(rest[0] + 40, rest[1] + 30)),
        ]
        for desk in DESKS:
            for secondary in desk.secondaries:
                for label, act in actions:
                    with self.subTest(f"{label} on {secondary.name}, {desk.name}"), self.desk(desk) as x:
                        rest = (secondary.left + 50, secondary.top + 50)
                        x.mouse_move(*rest)
                        program, _ = self.start_show(x)
                        # A few of the show's input points pass: the resting place is recorded.
                        self.assertTrue(count_changes(x, 4, 30), "the show stopped changing")
                        self.assertStillRuns(program, "with the pointer resting on a secondary monitor")
                        act(x, rest)
                        self.assertShowEnds(x, program, f"after {label} on monitor {secondary.name}")


class ConfigurationWindowOnThePrimary(MonitorsCase):
    def test_it_opens_in_the_middle_of_the_primary_whichever_monitor_the_pointer_rests_on(self):
        for desk in DESKS:
            for resting_on in desk.monitors:
                with self.subTest(f"{desk.name}, pointer on {resting_on.name}"), self.desk(desk) as x:
                    x.mouse_move((resting_on.left + resting_on.right) // 2, (resting_on.top + resting_on.bottom) // 2)
                    program = x.run_program("/C")
                    window = x.wait_for_window(DIALOG, 15)
                    self.assertIsNotNone(window, f"no dialog\n{program.output()}")
                    assert window is not None
                    # Without a window manager the dialog has no frame and stands where it put itself.
                    box = x.window_box(window)
                    primary = desk.primary
                    expected = (primary.left + centred(primary.width, box.width), primary.top + centred(primary.height, box.height))
                    self.assertEqual((box.left, box.top), expected, f"the dialog stands at {box}, not in the middle of {as_box(primary)}")
                    x.key("space", window)
                    self.assertExitsWith(program, 0, within=15, why="after the space bar on OK")


class MonitorsPluggedDuringTheShow(MonitorsCase):
    def test_the_show_goes_on_over_the_new_desk(self):
        desk = SIDE_BY_SIDE
        with self.desk(desk) as x:
            program, _ = self.start_show(x)
            unplugged = desk.secondaries[0]
            remove_monitor(x.env, unplugged)
            self.assertTrue(count_changes(x, 4, 30), "the show stopped changing after a monitor was unplugged")
            self.assertStillRuns(program, "after a monitor was unplugged")
            add_monitor(x.env, unplugged)
            self.assertTrue(count_changes(x, 4, 30), "the show stopped changing after the monitor came back")
            image = x.wait_for_screen({"picture"}, 60, "back")
            self.assertIsNotNone(image, "no picture on black after the monitor came back")
            assert image is not None
            self.assertEveryMonitorCovered(x, desk, image, "after the monitor came back")
            self.assertStillRuns(program, "after the monitor came back")
            x.key("a")
            self.assertShowEnds(x, program, "after a key")

    def test_a_show_begun_on_one_monitor_covers_a_primary_plugged_in_and_moves_lumi_there(self):
        # Each window manager with another touch ending the show, made on the new monitor.
        cases = [
            (False, "a pointer move", lambda x: x.mouse_move(PLUGGED_PRIMARY.left + 90, PLUGGED_PRIMARY.top + 80)),
            (True, "a key", lambda x: x.key("a")),
        ]
        for window_manager, label, act in cases:
            with self.subTest(f"{'openbox' if window_manager else 'no window manager'}, {label}"), \
                    self.desk(GROWN, window_manager, plugged=1) as x:
                x.mouse_move(PLUGGED_PRIMARY.left + 50, PLUGGED_PRIMARY.top + 50)
                program, image = self.start_show(x)
                self.assertEveryMonitorCovered(x, Desk("alone", [FIRST_ALONE]), image, "on the one monitor")
                add_monitor(x.env, PLUGGED_PRIMARY)

                def lumi_on_the_new_primary() -> Optional[Image]:
                    shown = x.wait_for_screen({"picture"}, 5, "plugged")
                    return shown if shown is not None and stands_on(picture_box(shown), PLUGGED_PRIMARY) else None

                image = wait_until(lumi_on_the_new_primary, 60, 0)
                self.assertIsNotNone(image, f"Lumi never stood on the primary plugged in at {as_box(PLUGGED_PRIMARY)}")
                assert image is not None
                self.assertEveryMonitorCovered(x, GROWN, image, "after a primary was plugged in")
                self.assertStillRuns(program, "after a primary was plugged in")
                act(x)
                self.assertShowEnds(x, program, f"after {label} on the monitor plugged in")


if __name__ == "__main__":
    harness.main()
