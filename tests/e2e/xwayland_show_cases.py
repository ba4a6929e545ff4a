"""The show through XWayland on a compositor that gives the keyboard only to a window it manages
and tells XWayland of the pointer only over XWayland's own windows: test_idle_gnome.py's Mutter
and test_idle_kwin.py's KWin. Every input is made through the compositor's own input path, as a
user's would be.

- ShowOnTwoMonitors: `lumitrox /s` covers both monitors, and a key typed or a single pointer
  move on the second monitor ends it.
- FirstPointerMove: on one monitor a single pointer move ends each show, wherever the pointer
  rested, and so does a stroke made as the show appears. The compositor may tell XWayland of the
  pointer only with that move.
- AbsolutePointerMoves: on one monitor of a fresh session, a single move of an absolute pointer
  ends each show, alone or mixed with a mouse's moves, and so does a touch; a show with nothing
  moved keeps running.
- FirstMoveOfASession: the first move of a mouse in a fresh session ends the first show.

A test class mixes one of them into unittest.TestCase and says how its compositor types a key
and moves the pointer; ShowOnTwoMonitors's starts its desk in `two_monitors`, FirstPointerMove's
in `one_monitor`.
"""

from __future__ import annotations

import contextlib
import os
import re
import select
import subprocess
import time
from pathlib import Path
from typing import Any, Callable, Optional

import harness
from harness import Box, Program, stretched, wait_until
from virtual_display import stop_process

SAVER_CAPTION = "Form1"
TRIES = 5  # inputs made before a test gives up on one reaching XWayland
# What x_probe prints for a move of the device itself, which XWayland hears of as the
# compositor's relative motion (its own pointer's motion also tells where a still pointer is).
DEVICE_MOVE = "move xwayland-relative-pointer"


class ProbeLines:
    """x_probe with these arguments, and the lines it prints, read as they come: unbuffered, so
    that no line waits in Python's buffer where select does not see it."""

    def __init__(self, env: dict[str, str], arguments: list[str]) -> None:
        self.proc = subprocess.Popen([str(harness.config().probe), *arguments], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.pending = b""

    def line_starting(self, prefix: str, timeout: float) -> bool:
        """Whether a line that starts with `prefix` comes within `timeout` seconds; the lines
        before it are passed over."""
        assert self.proc.stdout is not None
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                if line.decode().strip().startswith(prefix):
                    return True
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return False
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return False
            self.pending += chunk

    def stop(self) -> None:
        stop_process(self.proc)


class ShowThroughXWayland:
    # Written by the test class: the compositor's input, once its desk runs, with self.env its
    # clients' environment.
    def type_key(self) -> None:
        raise NotImplementedError

    def move_pointer(self, dx: int, dy: int) -> None:
        raise NotImplementedError

    # unittest.TestCase's, in the class that mixes this in.
    env: dict[str, str]
    out: Path
    assertTrue: Any
    assertEqual: Any
    assertIsNotNone: Any
    fail: Any
    addCleanup: Any
    subTest: Any

    def x(self, *args: str) -> str:
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=stretched(10)).stdout

    def start_show(self, name: str) -> tuple[Program, str]:
        """`lumitrox /s`, and its window once it is shown with the X keyboard focus, which the
        compositor gives the window it has activated."""
        show = Program([str(harness.config().program), "/s"], self.env, self.out / f"{name}.log")
        self.addCleanup(show.stop)

        def shown_with_focus() -> Optional[str]:
            shown = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{SAVER_CAPTION}$").split()
            focus = self.x("xdotool", "getwindowfocus").split()
            return focus[0] if focus and focus[0] in shown else None
        window = wait_until(shown_with_focus, 20, 0.1)
        self.assertIsNotNone(window, f"the show's window never appeared with the keyboard focus\n{show.output()}")
        return show, window

    def input_reaching(self, show: Program, make: Callable[[], None], what: str, probe: list[str],
                       reached: str) -> None:
        """`make` again until the show ends, a few times at most: the compositor hands XWayland the
        keyboard a moment after it has activated the show's window, and puts the window over a
        monitor a moment after XWayland has it there; input made before then reaches no X window
        at all. Input that reached XWayland (x_probe with `probe` printed a line that starts with
        `reached`) must end the show, the first time."""
        listener = ProbeLines(self.env, probe)
        self.addCleanup(listener.stop)
        self.assertTrue(listener.line_starting("ready", stretched(10)), "x_probe did not start")
        for _ in range(TRIES):
            make()
            # Other lines may come first: XWayland's own pointer's motion where the compositor
            # places the pointer in the show's window.
            got = listener.line_starting(reached, stretched(0.5))
            status = show.wait_exit(10 if got else 0.5)
            if status is not None:
                self.assertEqual(status, 0, f"the show failed after {what}\n{show.output()}")
                return
            if got:
                show.stop()  # a show that still runs would keep the next one from starting
                self.fail(f"{what} reached XWayland and the show still runs\n{show.output()}")
        show.stop()
        self.fail(f"{what}, {TRIES} times, and the show still runs\n{show.output()}")

    def key_ends(self, show: Program, window: str) -> None:
        self.input_reaching(show, self.type_key, "a key typed", ["keys", window], "key")

    def move_ends(self, show: Program, dx: int, dy: int) -> None:
        self.input_reaching(show, lambda: self.move_pointer(dx, dy), "a single pointer move", ["moves"], DEVICE_MOVE)

    def pointer_at(self) -> tuple[int, int]:
        """Where XWayland has the pointer."""
        x, y = (int(value) for value in re.findall(r"[xy]:(\d+)", self.x("xdotool", "getmouselocation"))[:2])
        return x, y

    def start_still_show(self, name: str) -> Program:
        """A show that keeps running while nothing moves, past the time in which a compositor
        places a still pointer over a new window."""
        show, _ = self.start_show(name)
        status = show.wait_exit(3)
        self.assertIsNone(status, f"the show ended with nothing moved\n{show.output()}")
        return show


class ShowOnTwoMonitors(ShowThroughXWayland):
    def two_monitors(self) -> contextlib.AbstractContextManager[None]:
        """A desk of two monitors for the block."""
        raise NotImplementedError

    def monitors(self) -> list[Box]:
        """The X server's monitors, in its order (the primary first); a size in millimetres may
        be unknown (-1)."""
        found = re.findall(r"(\d+)/-?\d+x(\d+)/-?\d+\+(\d+)\+(\d+)", self.x("xrandr", "--listmonitors"))
        return [Box(int(x), int(y), int(x) + int(w), int(y) + int(h)) for w, h, x, y in found]

    def window_box(self, window: str) -> Optional[Box]:
        """Where the window stands; None once it is gone (the show ended, or its window was made anew)."""
        info = self.x("xwininfo", "-id", window)
        found = {name: re.search(rf"{name}:\s+(-?\d+)", info)
                 for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        if not all(found.values()):
            return None
        number = {name: int(match.group(1)) for name, match in found.items()}  # type: ignore[union-attr]
        left, top = number["Absolute upper-left X"], number["Absolute upper-left Y"]
        return Box(left, top, left + number["Width"], top + number["Height"])

    def assertCoversBothMonitors(self, window: str, monitors: list[Box]) -> None:
        whole = Box(min(m.left for m in monitors), min(m.top for m in monitors), max(m.right for m in monitors),
                    max(m.bottom for m in monitors))
        # The compositor may place the window a moment after it is shown.
        placed = wait_until(lambda: self.window_box(window) == whole, 10, 0.1)
        self.assertTrue(placed, f"the show stands at {self.window_box(window) or 'no window any more'}, not over "
                                f"both monitors {monitors}")

    def test_the_show_covers_both_monitors_and_a_key_or_a_move_on_the_second_ends_it(self) -> None:
        with self.two_monitors():
            monitors = self.monitors()
            self.assertEqual(len(monitors), 2, f"the X server does not have two monitors: {monitors}")
            second = monitors[1]
            # Onto the second monitor before the show, wherever the pointer rests on the first.
            self.move_pointer(second.left, 0)
            cases: dict[str, Callable[[Program, str], None]] = {
                "a key typed": self.key_ends,
                "a single pointer move on the second monitor": lambda show, window: self.move_ends(show, 7, 5),
            }
            for number, (what, end) in enumerate(cases.items()):
                with self.subTest(what):
                    show, window = self.start_show(f"lumitrox-{number}")
                    self.assertCoversBothMonitors(window, monitors)
                    end(show, window)
            # Where the server last saw the pointer: the moves that ended the show were made there.
            x, y = (int(value) for value in re.findall(r"[xy]:(\d+)", self.x("xdotool", "getmouselocation"))[:2])
            self.assertTrue(second.contains(x, y), f"the pointer moved at {x},{y}, not on the second monitor {second}")

    def test_the_show_keeps_running_while_the_pointer_rests_on_the_second_monitor(self) -> None:
        # The compositor stretches the window over the second monitor a moment after it is
        # shown, and only then gives it the pointer there: no move of the user's.
        with self.two_monitors():
            monitors = self.monitors()
            self.assertEqual(len(monitors), 2, f"the X server does not have two monitors: {monitors}")
            self.move_pointer(monitors[1].left + 100, 200)
            show, window = self.start_show("lumitrox")
            self.assertCoversBothMonitors(window, monitors)
            status = show.wait_exit(3)
            self.assertIsNone(status, f"the show ended with nothing moved\n{show.output()}")
            self.key_ends(show, window)


class FirstPointerMove(ShowThroughXWayland):
    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        """A desk of one monitor for the block."""
        raise NotImplementedError

    def test_a_single_move_ends_each_show_wherever_the_pointer_rested(self) -> None:
        with self.one_monitor():
            for number in range(4):
                with self.subTest(show=number):
                    if number % 2:
                        # Moved while no X window is under it: XWayland does not see it, and
                        # reports the pointer where it last saw it as the show appears.
                        self.move_pointer(50, 30)
                    show, _ = self.start_show(f"lumitrox-{number}")
                    self.move_ends(show, 7, 5)

    def test_a_stroke_made_as_the_show_appears_ends_it(self) -> None:
        # The compositor shows the window well before the show first takes its input: the
        # stroke reaches the show all at once, after XWayland's word of where the pointer rests.
        with self.one_monitor():
            show, _ = self.start_show("lumitrox")
            for _ in range(3):
                self.move_pointer(3, 2)
            status = show.wait_exit(10)
            self.assertEqual(status, 0, f"after a stroke made as the show appeared the show "
                                        f"{'still runs' if status is None else 'failed'}\n{show.output()}")


class AbsolutePointerMoves(ShowThroughXWayland):
    """An absolute pointer (a virtual machine's tablet, a remote desktop, a touch screen) puts the
    pointer at a place; the compositor may tell XWayland of a move that brings the pointer in
    with no motion of any device. The test class places the pointer, and touches where its
    compositor can."""

    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        raise NotImplementedError

    def place_pointer(self, x: int, y: int) -> None:
        raise NotImplementedError

    def touch(self, x: int, y: int) -> None:
        raise NotImplementedError

    def ends_at(self, show: Program, make: Callable[[], None], what: str, place: tuple[int, int]) -> None:
        """`make` once; XWayland must have the pointer at `place` (a touch's may be a pixel off, by
        the compositor's scaling of the touch screen), and the show must end."""
        make()

        def there() -> bool:
            x, y = self.pointer_at()
            return abs(x - place[0]) <= 1 and abs(y - place[1]) <= 1
        if not wait_until(there, stretched(10), 0.1):
            show.stop()  # a show that still runs would keep the next one from starting
            self.fail(f"{what}: XWayland has the pointer at {self.pointer_at()}, not {place}")
        status = show.wait_exit(10)
        if status is None:
            show.stop()
        self.assertEqual(status, 0, f"after {what} the show {'still runs' if status is None else 'failed'}\n"
                                    f"{show.output()}")

    def test_a_single_absolute_move_ends_each_of_five_shows(self) -> None:
        # A fresh session: no relative motion ever came before.
        with self.one_monitor():
            for number, place in enumerate([(300, 300), (600, 400), (100, 650), (900, 120), (512, 384)]):
                with self.subTest(show=number, place=place):
                    show = self.start_still_show(f"lumitrox-{number}")
                    self.ends_at(show, lambda: self.place_pointer(*place), f"the pointer placed at {place}", place)

    def test_relative_and_absolute_moves_mixed_end_each_show(self) -> None:
        with self.one_monitor():
            for number in range(4):
                with self.subTest(show=number):
                    show = self.start_still_show(f"lumitrox-{number}")
                    if number % 2:
                        self.move_ends(show, 7, 5)
                    else:
                        place = (200 + 40 * number, 250 + 30 * number)
                        self.ends_at(show, lambda: self.place_pointer(*place), f"the pointer placed at {place}",
                                     place)

    def test_a_touch_ends_the_show(self) -> None:
        with self.one_monitor():
            for number, place in enumerate([(150, 200), (700, 500)]):
                with self.subTest(show=number, place=place):
                    show = self.start_still_show(f"lumitrox-{number}")
                    self.ends_at(show, lambda: self.touch(*place), f"a touch at {place}", place)


class FirstMoveOfASession(ShowThroughXWayland):
    """The first move of a mouse in a fresh session, once the show has appeared: a compositor
    that has not given the window the pointer yet gives it with that move, and XWayland may
    then pass on the place alone, without the device's motion."""

    def test_the_first_move_of_a_fresh_session_ends_the_first_show(self) -> None:
        with self.one_monitor():
            show = self.start_still_show("lumitrox")
            for _ in range(TRIES):
                before = self.pointer_at()
                self.move_pointer(7, 5)
                # The compositor may hand the move to no X window at all a moment after the
                # window appears; one that reached XWayland moved its pointer, and must end the
                # show the first time.
                if wait_until(lambda: self.pointer_at() != before, stretched(2), 0.1):
                    status = show.wait_exit(10)
                    if status is None:
                        show.stop()
                    self.assertEqual(status, 0, f"after the first move of the session the show "
                                                f"{'still runs' if status is None else 'failed'}\n{show.output()}")
                    return
            show.stop()
            self.fail(f"a single pointer move, {TRIES} times, never reached XWayland\n{show.output()}")

    def one_monitor(self) -> contextlib.AbstractContextManager[None]:
        """A desk of one monitor, in a session of its own, for the block."""
        raise NotImplementedError
