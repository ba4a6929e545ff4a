#!/usr/bin/env python3
"""The designed size on a 3840 x 2160 screen at 96, 144 and 192 dpi, as a desktop that scales
itself tells X programs (Xft.dpi in the server's resources): the dialog takes its design's twips
at the screen's density and stands in the middle, its title drawn larger; in the show Lumi is
twice as large at 192 dpi as at 96, placed by the same twips arithmetic; a key and a pointer
move still end the show.

Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import re
import subprocess
from typing import Optional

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


class DialogAtEachDensity(DisplayTestCase):
    screen_width, screen_height = WIDTH, HEIGHT
    display_in_setup = False

    def inner_box(self, x: XServer, window: str) -> Optional[Box]:
        info = subprocess.run(["xwininfo", "-id", window], env=x.env, capture_output=True, text=True, timeout=30).stdout
        if "IsViewable" not in info:
            return None
        value = {key: int(number) for key, number in
                 re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
        left, top = value["Absolute upper-left X"], value["Absolute upper-left Y"]
        return Box(left, top, left + value["Width"], top + value["Height"])

    def test_the_dialog_takes_its_twips_at_the_screens_density_centred_with_its_title_larger(self):
        titles: dict[int, Box] = {}
        for dpi in (96, 144, 192):
            with self.subTest(f"{dpi} dpi"), self.fresh_display(f"{dpi} dpi") as x:
                set_density(x, dpi)
                program = x.run_program("/C")
                window = x.wait_for_window("Quorvix")
                self.assertIsNotNone(window, f"no dialog at {dpi} dpi\n{program.output()}")
                assert window is not None
                inner = wait_until(lambda: self.inner_box(x, window), 10)
                self.assertIsNotNone(inner, "the dialog never became viewable")
                assert inner is not None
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


if __name__ == "__main__":
    harness.main()
