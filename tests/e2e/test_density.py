#!/usr/bin/env python3
"""The designed size on a 3840 x 2160 screen at 96, 144 and 192 dpi, as a desktop that scales
itself tells X programs (Xft.dpi in the server's resources): the dialog takes its design's twips
at the screen's density and stands in the middle, its title drawn larger; in the show Lumi is
twice as large at 192 dpi as at 96, placed by the same twips arithmetic; a key and a pointer
move still end the show. At 100, 125, 150, 175 and 200 % (Xft.dpi 96 to 192) every text of the
dialog and of the password note lies wholly inside its control and its window.

Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import math
import re
import subprocess
from typing import Callable, Optional

import harness
from harness import Box, DisplayTestCase, Image, Program, XServer, wait_until

WIDTH, HEIGHT = 3840, 2160
# The dialog's design, in twips: its inner area and the title's box.
DIALOG_TWIPS = (4650, 2025)
TITLE_TWIPS = Box(720, 240, 720 + 3735, 240 + 375)
# The idle poses as drawn at 96 dpi: where the character stands inside its 199 x 149 frame
# (left and top column, width and height), told apart by their sizes.
POSES = {"A": (7, 14, 182, 127), "B": (9, 8, 180, 133)}


def set_density(x: XServer, dots_per_inch: int) -> None:
    """Puts Xft.dpi in the server's resources, as GNOME, KDE Plasma or xrdb do."""
    subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dots_per_inch}\n", env=x.env, text=True,
                   check=True, timeout=30)


def twips_per_pixel(dots_per_inch: int) -> float:
    return 1440 / dots_per_inch


def dark_box(image: Image, inside: Box) -> Optional[Box]:
    """The smallest box around the dark (text) pixels inside a box of the screen."""
    left, top, right, bottom = inside.right, inside.bottom, inside.left, inside.top
    for y in range(inside.top, inside.bottom):
        row = image.row(y)
        for x in range(inside.left, inside.right):
            if max(row[x * 3 : x * 3 + 3]) < 96:
                left, top, right, bottom = min(left, x), min(top, y), max(right, x + 1), max(bottom, y + 1)
    return Box(left, top, right, bottom) if right > left else None


def inner_box(x: XServer, window: str) -> Optional[Box]:
    """The window's inner area on the screen, once it is viewable."""
    info = subprocess.run(["xwininfo", "-id", window], env=x.env, capture_output=True, text=True, timeout=30).stdout
    if "IsViewable" not in info:
        return None
    value = {key: int(number) for key, number in
             re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
    left, top = value["Absolute upper-left X"], value["Absolute upper-left Y"]
    return Box(left, top, left + value["Width"], top + value["Height"])


def open_at_density(case: DisplayTestCase, x: XServer, switch: str, title: str, dpi: int) -> tuple[Program, Box]:
    """Runs the program with this switch at this density; the run, and the inner area of its
    window titled so once it is viewable."""
    set_density(x, dpi)
    program = x.run_program(switch)
    window = x.wait_for_window(title)
    case.assertIsNotNone(window, f"no window {title!r} for {switch} at {dpi} dpi\n{program.output()}")
    assert window is not None
    inner = wait_until(lambda: inner_box(x, window), 10)
    case.assertIsNotNone(inner, "the window never became viewable")
    assert inner is not None
    return program, inner


class DialogAtEachDensity(DisplayTestCase):
    screen_width, screen_height = WIDTH, HEIGHT
    display_in_setup = False

    def test_the_dialog_takes_its_twips_at_the_screens_density_centred_with_its_title_larger(self):
        titles: dict[int, Box] = {}
        for dpi in (96, 144, 192):
            with self.subTest(f"{dpi} dpi"), self.fresh_display(f"{dpi} dpi") as x:
                program, inner = open_at_density(self, x, "/C", "Quorvix", dpi)
                per_pixel = twips_per_pixel(dpi)
                print(f"{dpi} dpi: the dialog's inner area is {inner}")
                self.assertLessEqual(abs(inner.width - DIALOG_TWIPS[0] / per_pixel), 2, "width")
                self.assertLessEqual(abs(inner.height - DIALOG_TWIPS[1] / per_pixel), 2, "height")
                # Without a window manager the inner area is the whole window.
                self.assertLessEqual(abs(inner.left - (WIDTH - inner.width) / 2), 2, "not centred across")
                self.assertLessEqual(abs(inner.top - (HEIGHT - inner.height) / 2), 2, "not centred down")

                title_area = Box(inner.left + round(TITLE_TWIPS.left / per_pixel),
                                 inner.top + round(TITLE_TWIPS.top / per_pixel),
                                 inner.left + round(TITLE_TWIPS.right / per_pixel),
                                 inner.top + round(TITLE_TWIPS.bottom / per_pixel))
                title = wait_until(lambda: dark_box(x.grab("dialog", keep=False), title_area), 10)
                image = x.screenshot(f"dialog at {dpi} dpi")
                self.assertIsNotNone(title, f"no title drawn in {title_area}; see {image.path}")
                assert title is not None
                print(f"{dpi} dpi: the title's text covers {title}")
                titles[dpi] = title
                self.assertStillRuns(program)
        for dpi in (144, 192):
            for extent in ("width", "height"):
                ratio = getattr(titles[dpi], extent) / getattr(titles[96], extent)
                self.assertAlmostEqual(ratio, dpi / 96, delta=0.15 * dpi / 96,
                                       msg=f"the title's {extent} at {dpi} dpi against 96 dpi")


class ShowAtEachDensity(DisplayTestCase):
    screen_width, screen_height = WIDTH, HEIGHT
    display_in_setup = False

    REST = (60, HEIGHT - 60)  # where the pointer rests, away from the first place

    def first_place(self, x: XServer, program: Program, dpi: int) -> tuple[str, Box, Box]:
        """The first pose seen, the character's box on the screen, and its frame's box that
        follows from the pose's place inside the frame."""
        seen = wait_until(lambda: self.pose_seen(x, dpi), 20)
        image = x.screenshot(f"show at {dpi} dpi")
        self.assertIsNotNone(seen, f"no idle pose of Lumi at {dpi / 96} times its size; see {image.path}\n"
                                   f"{program.output()}")
        assert seen is not None
        print(f"{dpi} dpi: pose {seen[0]}, Lumi at {seen[1]}, its frame at {seen[2]}")
        return seen

    @staticmethod
    def pose_seen(x: XServer, dpi: int) -> Optional[tuple[str, Box, Box]]:
        """The idle pose on the screen now, if one is, with the character's box and its frame's."""
        factor = dpi / 96
        box = x.grab("show", keep=False).non_black_box()
        if box is None:
            return None
        for name, (left, top, width, height) in POSES.items():
            if abs(box.width - width * factor) <= 2 and abs(box.height - height * factor) <= 2:
                frame_left = box.left - round(left * factor)
                frame_top = box.top - round(top * factor)
                return name, box, Box(frame_left, frame_top, frame_left + round(199 * factor),
                                      frame_top + round(149 * factor))
        return None

    def wait_for_an_idle_turn(self, x: XServer, dpi: int, pose: str) -> None:
        """Until the other pose and then this one again have shown: the show has passed an input
        point, where the saver records the resting pointer as its first position."""
        for wanted in (lambda seen: seen != pose, lambda seen: seen == pose):
            self.assertTrue(wait_until(lambda: wanted((self.pose_seen(x, dpi) or ("",))[0]), 20),
                            "the poses stopped taking turns")

    def assertPlacedByTwips(self, frame: Box, dpi: int) -> None:
        """The frame's corner is where the design puts it: in -299 ... W - 300 twips across and
        -249 ... H - 250 down."""
        per_pixel = twips_per_pixel(dpi)
        left, top = frame.left * per_pixel, frame.top * per_pixel
        self.assertTrue(-299 - 2 * per_pixel <= left <= WIDTH * per_pixel - 300 + 2 * per_pixel, f"left {left} twips")
        self.assertTrue(-249 - 2 * per_pixel <= top <= HEIGHT * per_pixel - 250 + 2 * per_pixel, f"top {top} twips")

    def assertShowEnds(self, program: Program, why: str) -> None:
        self.assertExitsWith(program, 0, within=15, why=why)

    def test_lumi_is_twice_as_large_at_192_dpi_placed_by_the_same_twips_and_input_ends_it(self):
        frames: dict[int, Box] = {}
        for dpi, ending in ((96, "key"), (192, "key"), (192, "pointer move")):
            with self.subTest(f"{dpi} dpi, ended by a {ending}"), self.fresh_display(f"{dpi} dpi {ending}") as x:
                set_density(x, dpi)
                x.mouse_move(*self.REST)
                program = x.run_program("/S")
                pose, lumi, frame = self.first_place(x, program, dpi)
                self.assertPlacedByTwips(frame, dpi)
                frames[dpi] = frame
                if ending == "key":
                    x.key("a")
                else:
                    # The resting place is the first position; a move away from it ends the show.
                    self.wait_for_an_idle_turn(x, dpi, pose)
                    self.assertStillRuns(program, "before the pointer moved")
                    spots = [(WIDTH - 60, 60), (60, 60), (WIDTH - 60, HEIGHT - 60)]
                    x.mouse_move(*next(spot for spot in spots if not lumi.contains(*spot, margin=60)))
                self.assertShowEnds(program, f"after a {ending} at {dpi} dpi")
        if set(frames) != {96, 192}:
            return  # a density's own case has failed already
        # The first place comes from the same first random numbers at both densities: the twips
        # of the 96-dpi place, as a share of the screen, give the 192-dpi place.
        share_across = (frames[96].left * 15 + 299) / (WIDTH * 15)
        share_down = (frames[96].top * 15 + 249) / (HEIGHT * 15)
        expected = (((WIDTH * 7.5 * share_across) // 1 - 299) / 7.5, ((HEIGHT * 7.5 * share_down) // 1 - 249) / 7.5)
        print(f"frame at 96 dpi {frames[96]}, at 192 dpi {frames[192]}, expected at 192 dpi near {expected}")
        self.assertLessEqual(abs(frames[192].left - expected[0]), 3, "left at 192 dpi")
        self.assertLessEqual(abs(frames[192].top - expected[1]), 3, "top at 192 dpi")


# ---- Every text of both windows at the densities a desktop's scaling gives ---------------------

# 100, 125, 150, 175 and 200 %.
SCALINGS = (96, 120, 144, 168, 192)
# The dialog's controls with text, in twips: the title's box and the OK button.
BUTTON_TWIPS = Box(1440, 840, 1440 + 1575, 840 + 375)
# The inside of a button, clear of its edge and of the dotted line of the keyboard's focus, which
# runs two pixels in from the left and top and four from the right and bottom.
BUTTON_EDGE = 5


def pixels(twips: float, dots_per_inch: int) -> int:
    """Twips to the nearest whole pixel, halves away from zero, as the program rounds."""
    return math.floor(twips * dots_per_inch / 1440 + 0.5)


def pixel_box(twips: Box, dots_per_inch: int, origin: Box) -> Box:
    left, top = origin.left + pixels(twips.left, dots_per_inch), origin.top + pixels(twips.top, dots_per_inch)
    return Box(left, top, left + pixels(twips.width, dots_per_inch), top + pixels(twips.height, dots_per_inch))


def shrunk(box: Box, by: int) -> Box:
    return Box(box.left + by, box.top + by, box.right - by, box.bottom - by)


def dark(pixel: bytes) -> bool:
    return max(pixel) < 96


def blue(pixel: bytes) -> bool:
    return pixel[2] >= 160 and max(pixel[0], pixel[1]) < 96


def ink_box(image: Image, inside: Box, ink: Callable[[bytes], bool]) -> Optional[Box]:
    """The smallest box around the text's pixels (those that ink says are) inside a box."""
    left, top, right, bottom = inside.right, inside.bottom, inside.left, inside.top
    for y in range(inside.top, inside.bottom):
        row = image.row(y)
        for x in range(inside.left, inside.right):
            if ink(row[x * 3 : x * 3 + 3]):
                left, top, right, bottom = min(left, x), min(top, y), max(right, x + 1), max(bottom, y + 1)
    return Box(left, top, right, bottom) if right > left else None


class TextsAtEachScaling(DisplayTestCase):
    """At each scaling every text lies wholly inside its control and its window: a text cut where
    its control or the window clips it reaches that edge, so each must keep a pixel clear of
    every edge that holds it. Each text also grows with the density, within 15 %, so a text is
    not made to fit by shrinking it out of proportion."""

    screen_width, screen_height = 1600, 1200
    display_in_setup = False

    def texts_on_screen(self, x: XServer, switch: str, title: str, dpi: int,
                        places: Callable[[Box], dict[str, tuple[Box, Callable[[bytes], bool]]]]) -> dict[str, Box]:
        """Opens the window at this density; for each text, where its pixels lie, once every
        text is drawn. places: for the window's inner box, each text's control box and ink."""
        program, inner = open_at_density(self, x, switch, title, dpi)
        controls = places(inner)

        seen: list[dict[str, Optional[Box]]] = []

        def every_text() -> Optional[dict[str, Box]]:
            """Every text, once two pictures in a row show them alike: none is half drawn."""
            image = x.grab("texts", keep=False)
            seen.append({name: ink_box(image, box, ink) for name, (box, ink) in controls.items()})
            settled = len(seen) > 1 and seen[-1] == seen[-2] and all(seen[-1].values())
            return seen[-1] if settled else None  # type: ignore[return-value]

        texts = wait_until(every_text, 10)
        image = x.screenshot(f"{switch[1:]} at {dpi} dpi")
        self.assertIsNotNone(texts, f"not every text of {sorted(controls)} drawn; see {image.path}")
        assert texts is not None
        for name, text in texts.items():
            control = controls[name][0]
            print(f"{dpi} dpi: {name} drawn at {text} in its control {control}, window {inner}")
            with self.subTest(f"{name} at {dpi} dpi"):
                for clip in (control, inner):
                    self.assertTrue(clip.left < text.left and text.right < clip.right and
                                    clip.top < text.top and text.bottom < clip.bottom,
                                    f"{name} at {text} is cut by or past the edge of {clip}; see {image.path}")
        self.assertStillRuns(program)
        return texts

    def assertGrowsWithTheDensity(self, widths: dict[int, dict[str, int]]) -> None:
        for dpi in SCALINGS[1:]:
            for name, width in widths.get(dpi, {}).items():
                if name in widths.get(96, {}):
                    self.assertAlmostEqual(width / widths[96][name], dpi / 96, delta=0.15 * dpi / 96,
                                           msg=f"the width of {name} at {dpi} dpi against 96 dpi")

    def test_the_dialogs_title_credit_and_button_text_lie_inside_their_controls_and_the_window(self):
        def places(inner: Box, dpi: int) -> dict[str, tuple[Box, Callable[[bytes], bool]]]:
            return {"the title": (pixel_box(TITLE_TWIPS, dpi, inner), dark),
                    # The credit is sized to its text: the window is what holds it.
                    "the credit": (inner, blue),
                    "OK": (shrunk(pixel_box(BUTTON_TWIPS, dpi, inner), BUTTON_EDGE), dark)}

        widths: dict[int, dict[str, int]] = {}
        for dpi in SCALINGS:
            with self.subTest(f"{dpi} dpi"), self.fresh_display(f"dialog {dpi} dpi") as x:
                texts = self.texts_on_screen(x, "/C", "Quorvix", dpi, lambda inner: places(inner, dpi))
                widths[dpi] = {name: text.width for name, text in texts.items()}
        self.assertGrowsWithTheDensity(widths)

    def test_the_password_notes_text_and_button_text_lie_inside_their_controls_and_the_window(self):
        def places(inner: Box, dpi: int) -> dict[str, tuple[Box, Callable[[bytes], bool]]]:
            # The note's layout, at 96 dpi: 16-pixel margins, an 88 x 26 button centred below it.
            factor = dpi / 96
            margin, button_width, button_height = (math.floor(n * factor + 0.5) for n in (16, 88, 26))
            button_left = inner.left + (inner.width - button_width) // 2
            button_top = inner.bottom - margin - button_height
            return {"the note": (Box(inner.left + margin, inner.top + margin, inner.right - margin, button_top - margin),
                                 dark),
                    "OK": (shrunk(Box(button_left, button_top, button_left + button_width,
                                      button_top + button_height), BUTTON_EDGE), dark)}

        widths: dict[int, dict[str, int]] = {}
        for dpi in SCALINGS:
            with self.subTest(f"{dpi} dpi"), self.fresh_display(f"note {dpi} dpi") as x:
                texts = self.texts_on_screen(x, "/A", "QuorvixVer0.8", dpi, lambda inner: places(inner, dpi))
                widths[dpi] = {name: text.width for name, text in texts.items()}
        self.assertGrowsWithTheDensity(widths)


if __name__ == "__main__":
    harness.main()
