#!/usr/bin/env python3
"""The show, seen from outside: black screen, two poses in turn, red and blue flashes, a new
place each cycle, and how the user ends it.

The program handles input only between the show's stretches (after each pose pair, before
each flash and at the end of a cycle), so every check here allows seconds, not milliseconds.
Run by CTest (label e2e); see harness.py for the options.
"""

import dataclasses
import subprocess
import time
from pathlib import Path
from typing import Optional

import harness
from fill_relay import X_POLY_FILL_RECTANGLE, FillRelay
from harness import BLUE, Box, DisplayTestCase, Image, Program, XServer, describe, wait_until

# The saver window's own colour, which the window shows until the show paints it.
DESIGN_GREY = 0xC0C0C0
# Processor time the program may spend between showing its window and painting it black: the
# show's shortest pause before a picture takes several times as much.
AT_ONCE_CPU = 0.1

# A place change moves the picture much further than the two poses differ from each other.
PLACE_TOLERANCE = 20


@dataclasses.dataclass
class Place:
    """One place of the picture and the distinct pictures seen there, in order of appearance."""

    box: Box
    contents: list[bytes] = dataclasses.field(default_factory=list)  # collapsed: no two equal in a row


def same_place(a: Box, b: Box) -> bool:
    return abs(a.left - b.left) <= PLACE_TOLERANCE and abs(a.top - b.top) <= PLACE_TOLERANCE


def is_flash_frame(image: Image, box: Box) -> bool:
    """The blue flash frame left on black between two cycles: its field is pure blue."""
    pixels = image.crop(box)
    blue = sum(1 for i in range(0, len(pixels), 3) if pixels[i : i + 3] == bytes(BLUE))
    return blue > len(pixels) // 3 // 2


def record_places(test: DisplayTestCase, x: XServer, count: int, timeout: float = 90) -> list[Place]:
    """Watches the show until the picture has stood at count places and moved on from the
    last; returns the places with the poses seen at each."""
    places: list[Place] = []
    deadline = time.monotonic() + harness.stretched(timeout)
    while time.monotonic() < deadline:
        image = x.grab("show", keep=False)
        if describe(image) != "picture":
            continue
        box = image.non_black_box()
        assert box is not None
        if is_flash_frame(image, box):
            continue
        if not places or not same_place(places[-1].box, box):
            if len(places) == count:
                return places
            places.append(Place(box))
            x.screenshot(f"place{len(places)}")
        content = image.crop(box)
        if not places[-1].contents or places[-1].contents[-1] != content:
            places[-1].contents.append(content)
    test.fail(f"the picture stood at only {len(places)} places in {harness.stretched(timeout)} s")


def pointer_image(x: XServer) -> str:
    """visible or invisible: the pointer as the server draws it now, whichever window set it."""
    result = subprocess.run([str(harness.config().probe), "cursor"], env=x.env, capture_output=True, text=True, timeout=30, check=True)
    return result.stdout.split()[0]


def start_show(test: DisplayTestCase, x: XServer, env: Optional[dict[str, str]] = None) -> tuple[Program, Image]:
    program = x.run_program("/S", env=env)
    image = x.wait_for_screen({"picture"}, 15, "show")
    test.assertIsNotNone(image, f"the screen did not turn black with a picture on it; the program "
                                f"{'still runs' if program.running() else f'ended with status {program.proc.returncode}'}\n"
                                f"{program.output()}")
    assert image is not None
    return program, image


def spots_off(box: Box, width: int, height: int) -> list[tuple[int, int]]:
    """Places for the pointer well away from the picture: input over it does not reach the saver."""
    candidates = [(60, 60), (width - 60, height - 60), (width - 60, 60), (60, height - 60), (width // 2, 40), (width // 2, height - 40)]
    return [spot for spot in candidates if not box.contains(*spot, margin=60)]


def count_changes(x: XServer, changes: int, timeout: float) -> bool:
    """Waits until the screen has changed this many times: proof that the show went on."""
    seen = 0
    last = x.grab("changes", keep=False).rgb
    deadline = time.monotonic() + harness.stretched(timeout)
    while seen < changes and time.monotonic() < deadline:
        now = x.grab("changes", keep=False).rgb
        if now != last:
            seen += 1
            last = now
    return seen >= changes


def drawn_flash_phases(test: DisplayTestCase, x: XServer) -> list[str]:
    """The whole flash phases that the program asked the server to draw, read in stretches
    until at least one has passed; the test fails after ten stretches without one. A phase
    counts only whole within one stretch: after a stretch without one, the next is twice as
    long, for a busy machine that draws a phase slower than a stretch."""
    seconds = 15.0
    for stretch in range(10):
        asked = whole_phases(recorded_fills(x, seconds, f"fills{stretch}"))
        if asked:
            return asked
        seconds = min(seconds * 2, 120)
    test.fail("no whole flash phase drawn in ten stretches")


class ShowOnScreen(DisplayTestCase):
    def test_the_screen_turns_black_at_once_with_a_picture_on_it(self):
        """The window shows its design's light grey until the show paints it black at once:
        before the black fill the program draws only fills on its window, whole-window ones only
        in that grey, and spends no pause. Through the relay it is held at the black fill until
        the whole screen has been seen black, so this holds however busy the machine, where
        screenshots could only count samples."""
        x = self.x
        drawn: list[tuple[int, int]] = []  # the program's drawing requests up to its black fill: opcode, drawable
        fills: list[tuple[int, int]] = []  # its whole-screen fills up to the black one: colour, drawable
        black_shown: list[bool] = []
        processor_at_fills: list[float] = []

        def look(colour: int) -> None:
            if black_shown:
                return
            fills.append((colour, drawn[-1][1]))  # drawing() has just reported this very fill
            processor_at_fills.append(harness.processor_seconds(relay.client_pid()))
            if colour == 0x000000:
                black = bytes(3 * x.width * x.height)
                shown = wait_until(lambda: x.grab("black", keep=False).rgb == black, ScreensAtFills.SHOW_TIMEOUT)
                black_shown.append(bool(shown))

        def drawing(opcode: int, drawable: int) -> None:
            if not black_shown:
                drawn.append((opcode, drawable))

        relay = FillRelay(x.display, x.width, x.height, look, drawing)
        self.addCleanup(relay.close)
        program, _ = start_show(self, x, relay.env(x.env))
        x.screenshot("first-picture")
        self.assertIsNone(relay.failure, "the relay failed")
        self.assertTrue(black_shown, f"the program did not fill the screen black before its first picture: fills {fills}")
        window = fills[-1][1]
        # Pictures made off screen (the hidden pointer's, say) are not what the window shows;
        # on the window, the toolkit fills its box before the show begins, and nothing else.
        on_window = [opcode for opcode, drawable in drawn if drawable == window]
        self.assertEqual(set(on_window), {X_POLY_FILL_RECTANGLE},
                         f"the program drew other than fills on its window before the black one: opcodes {on_window}")
        self.assertEqual([colour for colour, _ in fills[:-1]], [DESIGN_GREY] * (len(fills) - 1),
                         f"whole-screen fills before the black one: {fills}")
        self.assertTrue(black_shown[0], "the whole screen never showed the black fill")
        # At once: the show's pauses are busy waits, so a pause before the black fill would
        # show as processor time, which a loaded machine does not stretch.
        between = processor_at_fills[-1] - processor_at_fills[0]
        print(f"from the first whole-window fill to the black one: {between * 1000:.0f} ms of processor time")
        self.assertLess(between, AT_ONCE_CPU, f"the window stayed light grey for {between:.3f} s of processor time")
        self.assertStillRuns(program)

    def test_the_pointer_is_hidden_during_the_show_and_shows_again_after_it(self):
        x = self.x
        # The pointer rests where no picture stands, over the saver window once it is up.
        x.mouse_move(3, x.height - 3)
        self.assertEqual(pointer_image(x), "visible", "the test server draws no pointer to begin with")
        program, _ = start_show(self, x)
        self.assertEqual(pointer_image(x), "invisible", "the pointer shows over the show")
        # It stays hidden while the show goes on, across poses and flashes.
        self.assertTrue(count_changes(x, 4, 30), "the show stopped changing")
        self.assertEqual(pointer_image(x), "invisible", "the pointer came back during the show")
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")
        self.assertEqual(pointer_image(x), "visible", "the pointer stayed hidden after the show")

    def test_the_two_poses_take_turns_at_one_place_and_each_cycle_moves_the_picture(self):
        start_show(self, self.x)
        places = record_places(self, self.x, 2)
        first = places[0]
        self.assertGreaterEqual(len(first.contents), 4, "the picture did not change at its first place")
        self.assertEqual(len(set(first.contents)), 2, "more or fewer than two poses took turns at the first place")
        for i in range(2, len(first.contents)):
            self.assertEqual(first.contents[i], first.contents[i - 2], "the poses did not simply take turns")

    def test_every_run_puts_the_picture_at_the_same_places(self):
        runs = []
        for run in ("first", "second"):
            with self.fresh_display(run) as x:
                program, _ = start_show(self, x)
                runs.append([place.box for place in record_places(self, x, 2)])
                program.stop()
        for place, (a, b) in enumerate(zip(*runs), start=1):
            self.assertTrue(same_place(a, b), f"place {place}: {a} in the first run, {b} in the second")

    def test_between_two_places_the_whole_screen_flashes_red_and_blue_in_turn(self):
        x = self.x
        screens = ScreensAtFills(x)
        relay = FillRelay(x.display, x.width, x.height, screens.look)
        self.addCleanup(relay.close)
        program, _ = start_show(self, x, relay.env(x.env))
        # What the program asks the server to draw: every whole-screen fill, none missed.
        # Fifty turns of red then blue, from black to black.
        asked = drawn_flash_phases(self, x)
        self.assertEqual(asked[0], "RB" * 50, "the flash phase is not fifty turns of red, then blue")
        # What the screen shows: through the relay, the program is held after each whole-screen
        # fill until the whole screen has been seen in the fill's colour, so no flash can pass
        # unseen however busy the machine. One whole phase, from black to black.
        screens.looking = True
        self.assertTrue(wait_until(lambda: screens.done() or relay.failure, 300),
                        "no whole flash phase drawn through the relay")
        self.assertIsNone(relay.failure, "the relay failed")
        self.assertEqual(screens.unseen, [], "fills that the screen did not show in full")
        self.assertEqual(screens.phase, "RB" * 50, "the screen did not show fifty turns of red, then blue")
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")


class ScreensAtFills:
    """What the whole screen shows at each whole-screen fill, the program held meanwhile (see
    fill_relay): the letters of one phase, black to black, or the first fill it did not show.
    Nothing is looked at until looking is set."""

    LETTERS = {0xFF0000: "R", 0x0000FF: "B", 0x000000: "-"}
    # A fill the screen does not show at once is waited for this long (stretched), in case the
    # server is slow.
    SHOW_TIMEOUT = 10

    def __init__(self, x: XServer) -> None:
        self.x = x
        self.looking = False
        self.letters = ""
        self.phase: Optional[str] = None
        self.unseen: list[str] = []

    def done(self) -> bool:
        return self.phase is not None or bool(self.unseen)

    def look(self, colour: int) -> None:
        if not self.looking or self.done():
            return
        letter = self.LETTERS.get(colour, "?")
        if self.letters.endswith(letter):
            return  # a redraw in the colour already seen on the whole screen
        self.letters += letter
        whole = bytes(((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)) * (self.x.width * self.x.height)
        deadline = time.monotonic() + harness.stretched(self.SHOW_TIMEOUT)
        image = self.x.grab("fill", keep=False)
        while image.rgb != whole and time.monotonic() < deadline:
            image = self.x.grab("fill", keep=False)
        if image.rgb != whole:
            self.unseen.append(f"#{colour:06x}: the screen shows {describe(image)}, kept in {self.keep(image)}")
        phases = whole_phases(list(self.letters))
        if phases:
            self.phase = phases[0]

    def keep(self, image: Image) -> Path:
        path = self.x.out / f"unseen-fill-{len(self.unseen)}.ppm"
        path.write_bytes(b"P6\n%d %d\n255\n" % (image.width, image.height) + image.rgb)
        return path


def recorded_fills(x: XServer, seconds: float, name: str) -> list[str]:
    """The colours of the whole-screen fills that clients asked for during that long: R, B,
    black as "-", anything else as "?"; a colour repeated at once (a redraw) counts once."""
    result = subprocess.run([str(harness.config().probe), "fills", str(seconds)], env=x.env, capture_output=True, text=True, timeout=seconds + 60, check=True)
    (x.out / f"{name}.log").write_text(result.stdout)
    letters: list[str] = []
    for line in result.stdout.splitlines():
        letter = {"ff0000": "R", "0000ff": "B", "000000": "-"}.get(line.split()[-1], "?")
        if not letters or letters[-1] != letter:
            letters.append(letter)
    return letters


def whole_phases(letters: list[str]) -> list[str]:
    """The runs of R and B that black both opens and closes."""
    text = "".join(letters)
    return [run for run in text.split("-")[1:-1] if run]


def flash_phases(changes: list[tuple[float, str]]) -> list[str]:
    """The whole flash phases in a corner watch, each as a string with R for a red and B for a
    blue stretch. A phase already under way when the watch began, or still going when it
    ended, is left out; half-drawn changes are skipped."""
    phases: list[str] = []
    turns = ""
    began_outside = False
    for _, state in changes:
        if state == "mixed":
            continue
        if state in ("red", "blue"):
            letter = "R" if state == "red" else "B"
            if not turns.endswith(letter):
                turns += letter
            continue
        if turns and began_outside:
            phases.append(turns)
        turns = ""
        began_outside = True
    return phases


class EndingTheShow(DisplayTestCase):
    display_in_setup = False

    def assertShowEnds(self, x: XServer, program: Program, why: str) -> None:
        self.assertExitsWith(program, 0, within=15, why=why)
        self.assertIsNotNone(x.wait_for_screen({"bare"}, 5, "after"), "the show stayed on the screen after the program ended")
        self.assertTrue(wait_until(lambda: x.saver_state() == "on", 15),
                        "the screen saver did not come on again after the show")

    # Where the pointer rests when the show begins, and where it is moved to after that. The
    # window reports the resting place itself as its first movement, which only records it;
    # a report of exactly (0, 0) records nothing, so there the user's first movement is the
    # one recorded and only the second ends the show.
    POINTER_CASES = [
        ("pointer resting inside the screen", lambda w, h: (60, h - 60), 1),
        ("pointer resting in the top-left corner", lambda w, h: (0, 0), 2),
    ]

    def test_the_show_ends_once_the_pointer_leaves_the_first_place_the_saver_recorded(self):
        for label, rest, movements_to_end in self.POINTER_CASES:
            with self.subTest(label), self.fresh_display(label) as x:
                x.xset("s", "1", "0")
                resting = rest(x.width, x.height)
                x.mouse_move(*resting)
                program, image = start_show(self, x)
                box = image.non_black_box()
                assert box is not None
                self.assertFalse(box.contains(*resting, margin=10), "the picture stands under the resting pointer")
                spots = spots_off(box, x.width, x.height)
                for movement in range(1, movements_to_end + 1):
                    # Let the show pass a few of its input points: more than one pose pair.
                    self.assertTrue(count_changes(x, 4, 30), f"the show stopped changing before movement {movement}")
                    self.assertStillRuns(program, f"before movement {movement}")
                    x.mouse_move(*spots[movement - 1])
                self.assertShowEnds(x, program, f"after {movements_to_end} pointer movement(s)")

    def test_a_pointer_resting_over_lumi_is_recorded_where_it_rests_and_the_flashes_all_play(self):
        # Input over the picture does not reach the saver; the form first sees the resting
        # pointer when the picture is hidden at the end of the hold. FLTK reports that itself, in
        # the middle of the show's work; the saver takes it at its next input point, as on
        # Windows, and records the resting place there.
        with self.fresh_display("first place") as x:
            program, image = start_show(self, x)
            first = image.non_black_box()
            assert first is not None
            program.stop()
        with self.fresh_display("resting over the picture") as x:
            x.xset("s", "1", "0")
            resting = ((first.left + first.right) // 2, (first.top + first.bottom) // 2)
            x.mouse_move(*resting)
            program, image = start_show(self, x)
            box = image.non_black_box()
            assert box is not None
            self.assertTrue(same_place(box, first), f"the first place moved: {first} then {box}")
            asked = drawn_flash_phases(self, x)
            self.assertEqual(asked[0], "RB" * 50, "the pointer resting where the picture stood cut the flashes short")
            self.assertStillRuns(program, "after a flash phase with the pointer at rest")
            # Where the picture stands now: the flashes of the next cycle may already be on.
            shown = x.wait_for_screen({"picture"}, 30, "after the flashes")
            self.assertIsNotNone(shown, "no picture on black after the flashes")
            now = shown.non_black_box() if shown is not None else None
            assert now is not None
            away = [spot for spot in spots_off(now, x.width, x.height) if abs(spot[0] - resting[0]) + abs(spot[1] - resting[1]) > 40]
            # One movement ends it: the resting place was recorded as the first position.
            x.mouse_move(*away[0])
            self.assertShowEnds(x, program, "after one movement away from the resting place")

    KEYS = [("a letter", "a"), ("Escape", "Escape"), ("Shift alone", "shift"), ("Enter", "Return")]

    def test_a_key_ends_the_show(self):
        for label, key in self.KEYS:
            with self.subTest(label), self.fresh_display(label) as x:
                x.xset("s", "1", "0")
                program, _ = start_show(self, x)
                x.key(key)
                self.assertShowEnds(x, program, f"after {label} was pressed")

    BUTTONS = [("left button", 1), ("right button", 3)]

    def test_a_click_ends_the_show(self):
        for label, button in self.BUTTONS:
            with self.subTest(label), self.fresh_display(label) as x:
                x.xset("s", "1", "0")
                # Park the pointer before the window exists, so that the click comes without
                # any movement the saver could see.
                x.mouse_move(3, x.height - 3)
                program, image = start_show(self, x)
                box = image.non_black_box()
                assert box is not None
                self.assertFalse(box.contains(3, x.height - 3, margin=10), "the picture stands under the pointer")
                x.click(button)
                self.assertShowEnds(x, program, f"after a click of the {label}")


class ShowUnderAWindowManager(DisplayTestCase):
    window_manager = True

    def test_the_show_covers_the_whole_screen_without_a_frame(self):
        x = self.x
        program, image = start_show(self, x)
        # describe() says "picture" only when all but one frame-sized area is black: a title
        # bar, a frame or an uncovered strip of the screen would show.
        self.assertEqual(describe(image), "picture")
        self.assertEqual(image.share_of(harness.ROOT, 1), 0.0, "part of the screen is not covered")
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")


if __name__ == "__main__":
    harness.main()
