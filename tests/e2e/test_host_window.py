#!/usr/bin/env python3
"""The show in a host's window: XSCREENSAVER_WINDOW names a window (as xscreensaver does, full
screen or in its settings' preview), and "/S" plays the show inside it, as on a screen of its
size, until the host ends the program with SIGTERM.

The host's window here is made by x_probe host, in a colour of its own, on a screen of the root
colour, so that a screenshot tells apart the host's window, the show and the rest of the screen.
Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import harness
from harness import ROOT, Box, DisplayTestCase, Image, Program, XServer, describe, wait_until

HOST_COLOUR = (0x60, 0x20, 0x80)
# The two poses differ a little in their outline; another placement moves the picture far more.
PLACE_TOLERANCE = 20
# SIGTERM must end the show well within this (it ends at once by default).
PROMPTLY = 5


def part(image: Image, box: Box) -> Image:
    return Image(box.width, box.height, image.crop(box))


def surroundings(screen: Box, box: Box) -> list[Box]:
    """The parts of the screen around a box: above, below, left and right of it."""
    pieces = [Box(0, 0, screen.right, box.top), Box(0, box.bottom, screen.right, screen.bottom),
              Box(0, box.top, box.left, box.bottom), Box(box.right, box.top, screen.right, box.bottom)]
    return [piece for piece in pieces if piece.width > 0 and piece.height > 0]


def near(a: Box, b: Box) -> bool:
    return abs(a.left - b.left) <= PLACE_TOLERANCE and abs(a.top - b.top) <= PLACE_TOLERANCE


class ShowInAHostWindow(DisplayTestCase):
    screen_width, screen_height = 1024, 768

    def screen(self) -> Box:
        return Box(0, 0, self.screen_width, self.screen_height)

    def start_in_host(self, box: Box) -> tuple[Program, harness.HostWindow]:
        host = self.x.host_window(box, HOST_COLOUR)
        self.x.env["XSCREENSAVER_WINDOW"] = host.id
        return self.x.run_program("/S"), host

    def wait_for_show_in(self, box: Box, name: str) -> Image:
        """The first screenshot that shows the picture on black inside the box and the bare
        screen all around it."""

        def shown() -> Image | None:
            image = self.x.grab(name, keep=False)
            inside = describe(part(image, box)) == "picture"
            around = all(image.colours_in(piece) == {ROOT} for piece in surroundings(self.screen(), box))
            return image if inside and around else None

        image = wait_until(shown, 30)
        last = self.x.screenshot(name)
        self.assertIsNotNone(image, f"the show never stood in the host's window alone; see {last.path}")
        assert image is not None
        return image

    def assertFillsTheHost(self, host: harness.HostWindow) -> None:
        children = self.x.children_of(host.id)
        self.assertEqual(len(children), 1, f"the host's window has children {children}")
        self.assertEqual(children[0][1], Box(0, 0, host.box.width, host.box.height), "the show's window does not cover the host's")

    def assertEndsOnSigterm(self, program: Program, host: harness.HostWindow) -> None:
        program.proc.terminate()
        status = program.wait_exit(PROMPTLY)
        self.assertIsNotNone(status, f"still running {PROMPTLY} s after SIGTERM\n{program.output()}")
        self.assertEqual(self.x.children_of(host.id), [], "the show's window outlived the program")

    def first_place_full_screen(self, width: int, height: int) -> Box:
        """Where the picture first stands when the show runs full screen on a screen of this size."""
        out = self.out / f"screen-{width}x{height}"
        out.mkdir()
        server = XServer(out, width, height, window_manager=False)
        self.addCleanup(server.stop)
        server.run_program("/S")
        image = server.wait_for_screen({"picture"}, 30, "full-screen")
        self.assertIsNotNone(image, "the show did not start full screen")
        assert image is not None
        box = image.non_black_box()
        assert box is not None
        server.stop()
        return box

    def test_the_show_plays_in_the_named_window_as_on_a_screen_of_its_size(self) -> None:
        expected = self.first_place_full_screen(640, 400)
        box = Box(100, 80, 740, 480)
        program, host = self.start_in_host(box)

        image = self.wait_for_show_in(box, "in-host")
        self.assertFillsTheHost(host)
        place = part(image, box).non_black_box()
        assert place is not None
        print(f"first place full screen on 640x400: {expected}; in the 640x400 host's window: {place}")
        self.assertTrue(near(place, expected), "the host's size did not stand in for the screen's in the placement")
        self.assertEqual(program.output(), "", "the program wrote something")
        self.assertEndsOnSigterm(program, host)

    def test_no_window_of_ours_appears_outside_the_hosts_and_its_visibility_never_changes(self) -> None:
        # A host such as MATE's takes a change of its window's visibility for the user's return.
        box = self.screen()
        host = self.x.host_window(box, HOST_COLOUR)
        watch = self.x.watch()
        self.x.env["XSCREENSAVER_WINDOW"] = host.id
        program = self.x.run_program("/S")

        self.wait_for_show_in(box, "in-host")
        self.assertFillsTheHost(host)
        self.assertEndsOnSigterm(program, host)
        events = watch.stop()
        host.stop()
        self.assertEqual(host.visibility, [], "the host's window saw its visibility change")
        # The toolkit keeps a 1x1 window of its own on the root for messages, never mapped.
        outside = [event for event in events if (event.kind == "map" and event.window != host.id)
                   or (event.kind == "create" and event.detail.endswith("override"))]
        self.assertEqual(outside, [], "a window of ours stood on the screen outside the host's")

    def test_the_host_can_take_the_keyboard_and_the_pointer_while_the_show_plays(self) -> None:
        # A host grabs the keyboard and the pointer to see the user come back: xscreensaver and
        # MATE's do, MATE's again each time it moves its grab to another window. A show holding
        # either would make that fail, and the user's return would go unseen.
        box = self.screen()
        program, host = self.start_in_host(box)
        self.wait_for_show_in(box, "in-host")
        self.assertEqual(host.grab_input(), "keyboard success pointer success",
                         "the host could not take the keyboard and the pointer from the show")
        self.x.key("a")
        self.assertEqual(host.typed_key(10), "a", "a key typed during the show did not reach the host")
        self.assertStillRuns(program, "after a key that the host took")
        self.assertEndsOnSigterm(program, host)

    def test_a_small_preview_window_shows_the_show_too(self) -> None:
        box = Box(600, 420, 600 + 200, 420 + 150)
        program, host = self.start_in_host(box)

        self.wait_for_show_in(box, "in-preview")
        self.assertFillsTheHost(host)
        self.assertEndsOnSigterm(program, host)

    def test_a_value_that_names_no_window_is_reported_and_the_show_runs_full_screen(self) -> None:
        # A window of a client that has left could take the id of one of the program's own
        # windows; the server never hands a client ids as high as this one.
        no_window = "0x7ffffff0"
        for value in ("screen", "12abc", "-1", no_window):
            with self.subTest(value=value):
                self.x.env["XSCREENSAVER_WINDOW"] = value
                program = self.x.run_program("/S")
                image = self.x.wait_for_screen({"picture"}, 30, "full-screen")
                self.assertIsNotNone(image, "the show did not run full screen")
                self.x.key("a")
                self.assertExitsWith(program, 0, within=30, why="after a key")
                lines = program.output().splitlines()
                self.assertEqual(len(lines), 1, f"not one line on stderr: {lines}")
                self.assertIn(f"XSCREENSAVER_WINDOW={value}", lines[0])

    def test_two_host_windows_get_a_show_each_and_a_second_copy_for_one_of_them_ends_at_once(self) -> None:
        # A host that gives each monitor a window of its own starts one copy per window.
        boxes = [Box(0, 0, 512, 384), Box(512, 384, 1024, 768)]
        hosts = [self.x.host_window(box, HOST_COLOUR) for box in boxes]
        programs = []
        for host in hosts:
            self.x.env["XSCREENSAVER_WINDOW"] = host.id
            programs.append(self.x.run_program("/S"))

        def both_play() -> Image | None:
            image = self.x.grab("two-hosts", keep=False)
            return image if all(describe(part(image, box)) == "picture" for box in boxes) else None

        image = wait_until(both_play, 30)
        last = self.x.screenshot("two-hosts")
        self.assertIsNotNone(image, f"not both host windows show the show; see {last.path}")
        self.x.env["XSCREENSAVER_WINDOW"] = hosts[0].id
        third = self.x.run_program("/S")
        self.assertExitsWith(third, 0, within=10, why="as a second copy for a host window that has one")
        for program, host in zip(programs, hosts):
            self.assertStillRuns(program, "after a second copy for the first host window came and went")
            self.assertFillsTheHost(host)
        for program, host in zip(programs, hosts):
            self.assertEndsOnSigterm(program, host)

    def test_the_configuration_dialog_takes_no_notice_of_it(self) -> None:
        host = self.x.host_window(Box(100, 80, 740, 480), HOST_COLOUR)
        for value in (host.id, "screen"):
            with self.subTest(value=value):
                self.x.env["XSCREENSAVER_WINDOW"] = value
                program = self.x.run_program("/C")
                window = self.x.wait_for_window("Quorvix")
                self.assertIsNotNone(window, "no dialog")
                self.assertEqual(self.x.children_of(host.id), [], "the dialog went into the host's window")
                self.x.key("space", window)
                self.assertExitsWith(program, 0, within=10)
                self.assertEqual(program.output(), "", "the dialog reported on the variable")


if __name__ == "__main__":
    harness.main()
