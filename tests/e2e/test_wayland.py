#!/usr/bin/python3
"""Lumitrox on a Wayland desktop: sway, run headless by an ordinary user made for the test,
with XWayland, as a user of sway runs the program. The keyboard and pointer are those of
wayland_input, which the test holds on the compositor from start to end, as a user's own
devices stay plugged in; grim takes the screenshots.

sway runs no session as root, and only root can make a user for it: without root the test
says so and ends with status 77, which CTest counts as skipped. Run by CTest (label e2e); see
harness.py for the options; LUMITROX_WAYLAND_INPUT names wayland_input.
"""

from __future__ import annotations

import contextlib
import os
import re
import sys
import unittest
from pathlib import Path
from typing import Optional

import harness
from harness import Box, Image, Program, describe, wait_until
from wayland_desks import (LEFT_BUTTON, OUTPUT_HEIGHT, OUTPUT_WIDTH, SKIP_WITHOUT_ROOT, SKIPPED, SPACE_BAR, SWAY_USER,
                           Sway)

ARROW = 32  # the compositor's arrow fits in a square this wide, its tip near the square's corner
CAPTION = "Quorvix"
SAVER_CAPTION = "Form1"
DIALOG_WIDTH, DIALOG_HEIGHT = 310, 135
OK_CENTRE = (96 + 105 // 2, 56 + 25 // 2)  # inside the dialog's inner area
SWAYIDLE_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - \[")


def part(image: Image, box: Box) -> Image:
    return Image(box.width, box.height, image.crop(box))


def painted_black(image: Image, box: Box) -> Image:
    """The image with the box, clipped to it, painted black."""
    rgb = bytearray(image.rgb)
    left, right = max(box.left, 0), min(box.right, image.width)
    for y in range(max(box.top, 0), min(box.bottom, image.height)):
        rgb[(y * image.width + left) * 3:(y * image.width + right) * 3] = bytes(3 * (right - left))
    return Image(image.width, image.height, bytes(rgb))


class SwayCase(unittest.TestCase):
    """A case on its own headless sway, with the keyboard and pointer held from start to end."""

    def setUp(self) -> None:
        self.out = harness.case_folder(self)
        self.sway = Sway(self.out, harness.system_user(SWAY_USER))
        self.addCleanup(self.sway.stop)
        self.devices = self.sway.input_devices()
        self.addCleanup(self.devices.stop)

    def shows(self, image: Image, outputs: list[Box]) -> list[str]:
        return [describe(part(image, output)) for output in outputs]

    def wait_for_the_show(self, program: Program, name: str, pointer: Optional[tuple[int, int]] = None) -> None:
        """Waits until Lumi stands on black on the first output and every other one is black,
        seen past the compositor's arrow where the pointer rests, if it is given."""
        outputs = self.sway.outputs()
        wanted = ["picture"] + ["black"] * (len(outputs) - 1)

        def screen(keep: bool) -> Image:
            image = self.sway.screenshot(name, keep=keep)
            if pointer is None:
                return image
            x, y = pointer
            return painted_black(image, Box(x - ARROW // 4, y - ARROW // 4, x + ARROW, y + ARROW))

        seen = wait_until(lambda: not program.running() or self.shows(screen(False), outputs) == wanted, 30, 0.1)
        image = screen(True)
        self.assertTrue(program.running(), f"lumitrox ended with {program.wait_exit(0)} before its show was seen; "
                                           f"see {self.out}\n{program.output()}")
        self.assertTrue(seen, f"the outputs never showed {wanted}, last {self.shows(image, outputs)}; "
                              f"see {self.out}\n{program.output()}")

    def assertEndsQuietly(self, program: Program, why: str) -> None:
        status = program.wait_exit(10)
        program.stop()  # a show that still runs would keep the next one from starting
        self.assertEqual(status, 0, f"lumitrox {'still runs' if status is None else f'ended with {status}'} {why}")
        self.assertEqual(program.output(), "", f"lumitrox wrote something {why}")


class TheShow(SwayCase):
    # Each touch twice, on one compositor whose devices stay: the first touch of each show counts.
    TOUCHES = {
        "a key": ["key %d" % SPACE_BAR],
        "a click": ["click %d" % LEFT_BUTTON],
        # The window reports where the pointer rests as it appears, which only records it; the
        # first move away from there ends the show.
        "a pointer move": ["move 7 5"],
    }

    def saver_window(self) -> Optional[dict]:
        found = [window for window in self.sway.windows() if window["name"] == SAVER_CAPTION and window.get("visible")]
        return found[0] if found else None

    def wait_past_an_input_point(self, program: Program, name: str) -> None:
        """Waits until the show has changed its picture twice: it takes input once after each
        pair of poses, so two changes take in at least one of those points, and whatever the
        compositor reported while the show appeared has reached it by then."""
        output = self.sway.outputs()[0]
        pictures = [self.sway.screenshot(name, keep=False).crop(output)]

        def changed_twice() -> bool:
            if not program.running():
                return True
            picture = self.sway.screenshot(name, keep=False).crop(output)
            if picture != pictures[-1]:
                pictures.append(picture)
            return len(pictures) > 2

        changed = wait_until(changed_twice, 30, 0.1)
        self.assertTrue(program.running(), f"the show ended by itself; see {self.out}\n{program.output()}")
        self.assertTrue(changed, f"the show did not change its picture twice; see {self.out}\n{program.output()}")

    def touch_each_show(self, tiled_first: bool, rest_places: Optional[list[tuple[int, int]]] = None) -> None:
        for number, (label, commands) in enumerate([*self.TOUCHES.items(), *self.TOUCHES.items()]):
            with self.subTest(label):
                if rest_places:
                    x, y = rest_places[number % len(rest_places)]
                    self.devices.send(f"to {x} {y} {OUTPUT_WIDTH} {OUTPUT_HEIGHT}")
                program = self.sway.run_program("/S")
                if tiled_first:
                    tiled = wait_until(lambda: not program.running() or self.saver_window(), 30, 0.1)
                    self.assertTrue(program.running(), f"the show ended while tiled\n{program.output()}")
                    self.assertTrue(tiled, f"the saver window never appeared tiled\n{program.output()}")
                    self.sway.swaymsg(f'[title="^{SAVER_CAPTION}$"] fullscreen enable')
                self.wait_for_the_show(program, "show")
                self.wait_past_an_input_point(program, "show")
                for command in commands:
                    self.devices.send(command)
                self.assertEndsQuietly(program, f"after {label}")

    def test_the_show_covers_the_output_and_the_first_touch_ends_it_every_time(self) -> None:
        # Before each show the pointer comes to rest elsewhere, while no X window is under it:
        # XWayland, which hears of the pointer only over its own windows, reports it at its old
        # place when the show's window appears, and then the compositor tells the real one.
        rest_places = [(OUTPUT_WIDTH // 5, OUTPUT_HEIGHT // 5), (OUTPUT_WIDTH * 4 // 5, OUTPUT_HEIGHT * 3 // 4),
                       (OUTPUT_WIDTH // 3, OUTPUT_HEIGHT * 2 // 3)]
        self.touch_each_show(tiled_first=False, rest_places=rest_places)

    def test_a_stroke_made_as_the_show_appears_ends_it(self) -> None:
        # The window is there well before the show first takes its input: the stroke reaches it
        # all at once, after sway's word of where the pointer rests.
        self.devices.send(f"to {OUTPUT_WIDTH // 3} {OUTPUT_HEIGHT // 3} {OUTPUT_WIDTH} {OUTPUT_HEIGHT}")
        program = self.sway.run_program("/S")
        shown = wait_until(lambda: not program.running() or self.saver_window(), 30, 0.02)
        self.assertTrue(program.running(), f"the show ended before its window was seen\n{program.output()}")
        self.assertTrue(shown, f"the saver window never appeared\n{program.output()}")
        for _ in range(3):
            self.devices.send("move 3 2")
        self.assertEndsQuietly(program, "after a stroke made as the show appeared")

    def test_a_show_first_tiled_then_full_screen_ends_only_at_a_touch(self) -> None:
        # A busy sway maps the window tiled (framed, with a title bar) and makes it full screen
        # only at the window's later request: here a rule tiles it and the test asks for full
        # screen once it is seen tiled. The window moves and grows under the still pointer, and
        # XWayland reports the pointer's place in the old window and in the new one, mixed.
        self.sway.swaymsg(f'for_window [title="^{SAVER_CAPTION}$"] fullscreen disable')
        self.devices.send(f"to {OUTPUT_WIDTH // 2} {OUTPUT_HEIGHT // 2} {OUTPUT_WIDTH} {OUTPUT_HEIGHT}")
        self.touch_each_show(tiled_first=True)



class TwoOutputs(SwayCase):
    # sway gives a new window over both outputs the pointer only once the pointer moves: until
    # then its arrow stays drawn where the pointer rests, and a click reaches no window. XWayland
    # reports the pointer where it last saw it (see TheShow), so each show begins with the
    # pointer where the one before ended, first in the middle of the first output. The move that
    # brings the pointer into the window is the one that must end the show.
    STEPS = [
        ("a key on the first output", ["key %d" % SPACE_BAR], (0, 0)),
        ("a pointer move from the first output onto the second", [f"move {OUTPUT_WIDTH} 0"], (OUTPUT_WIDTH, 0)),
        ("a key on the second output", ["key %d" % SPACE_BAR], (0, 0)),
        ("a single pointer move on the second output", ["move 7 5"], (7, 5)),
    ]

    def test_the_show_covers_both_outputs_with_lumi_on_the_first_and_a_touch_on_either_ends_it(self) -> None:
        self.sway.add_output()
        first, second = self.sway.outputs()
        pointer = ((first.left + first.right) // 2, (first.top + first.bottom) // 2)
        self.devices.send(f"to {pointer[0]} {pointer[1]} {second.right} {second.bottom}")
        for label, commands, (across, down) in self.STEPS:
            with self.subTest(label):
                program = self.sway.run_program("/S")
                self.wait_for_the_show(program, "two-outputs", pointer=pointer)
                self.assertTrue(program.running(), "the show ended by itself")
                for command in commands:
                    self.devices.send(command)
                self.assertEndsQuietly(program, f"after {label}")
            pointer = (pointer[0] + across, pointer[1] + down)

    def test_an_output_added_during_the_show_is_covered_too(self) -> None:
        first = self.sway.outputs()[0]
        pointer = ((first.left + first.right) // 2, (first.top + first.bottom) // 2)
        self.devices.send(f"to {pointer[0]} {pointer[1]} {first.right} {first.bottom}")
        program = self.sway.run_program("/S")
        self.wait_for_the_show(program, "one-output")
        self.sway.add_output()
        self.wait_for_the_show(program, "output-added", pointer=pointer)
        self.assertTrue(program.running(), "the show ended by itself")
        self.devices.send("key %d" % SPACE_BAR)
        self.assertEndsQuietly(program, "after a key over two outputs")


class TheDialog(SwayCase):
    def dialog(self) -> Optional[dict]:
        found = [window for window in self.sway.windows() if window["name"] == CAPTION and window.get("visible")]
        return found[0] if found else None

    def test_the_dialog_floats_at_its_design_size_and_closes_on_ok(self) -> None:
        program = self.sway.run_program("/C")
        dialog = wait_until(self.dialog, 30, 0.1)
        self.assertIsNotNone(dialog, f"no dialog \"{CAPTION}\" appeared\n{program.output()}")
        assert dialog is not None
        self.sway.screenshot("dialog")
        self.assertTrue(dialog["floating"], "the dialog is tiled")
        rect, inner = dialog["rect"], dialog["window_rect"]
        self.assertEqual((inner["width"], inner["height"]), (DIALOG_WIDTH, DIALOG_HEIGHT), "the dialog is not at its size")
        left, top = rect["x"] + inner["x"], rect["y"] + inner["y"]
        self.assertEqual(rect["x"] * 2 + rect["width"], OUTPUT_WIDTH, "the dialog is not centred across")
        self.assertLessEqual(abs(rect["y"] * 2 + rect["height"] - OUTPUT_HEIGHT), 1, "the dialog is not centred down")

        self.devices.send(f"to {left + OK_CENTRE[0]} {top + OK_CENTRE[1]} {OUTPUT_WIDTH} {OUTPUT_HEIGHT}")
        self.devices.send("click %d" % LEFT_BUTTON)
        self.assertEndsQuietly(program, "after a click on OK")
        self.assertTrue(wait_until(lambda: self.dialog() is None, 10, 0.1), "the dialog is still shown")


class StartedByTheIdleTool(SwayCase):
    IDLE_SECONDS = 2

    def lumitrox(self) -> list[int]:
        """The running lumitrox processes on this compositor."""
        found = []
        for pid in self.sway.processes():
            with contextlib.suppress(OSError):  # it may end meanwhile
                if Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].endswith(b"lumitrox"):
                    found.append(pid)
        return found

    def test_swayidle_starts_the_show_when_idle_and_a_key_ends_it(self) -> None:
        # The line docs/linux-desktops.md gives, with a short time.
        idle = self.sway.spawn(["swayidle", "-w", "timeout", str(self.IDLE_SECONDS), "lumitrox /s"], "swayidle")
        self.devices.send("key %d" % SPACE_BAR)  # just used: the idle time starts again here
        self.assertEqual(self.lumitrox(), [], "the show started before the idle time")
        started = wait_until(self.lumitrox, 30, 0.1)
        self.assertTrue(started, f"swayidle never started the show\n{idle.output()}")
        assert started is not None
        self.wait_for_the_show(idle, "idle-show")

        self.devices.send("key %d" % SPACE_BAR)
        # This very show: swayidle starts the next one once the idle time has passed again.
        show = Path(f"/proc/{started[0]}")
        self.assertTrue(wait_until(lambda: not show.exists(), 10, 0.1), "the show still runs after a key")
        # swayidle tells of the system bus it looks for, in lines of its own form; the show's
        # lines would be anything else.
        from_the_show = [line for line in idle.output().splitlines() if not SWAYIDLE_LINE.match(line)]
        self.assertEqual(from_the_show, [], "the show wrote something")


if __name__ == "__main__":
    if os.geteuid() != 0:
        print(SKIP_WITHOUT_ROOT, flush=True)
        sys.exit(SKIPPED)
    harness.main()
