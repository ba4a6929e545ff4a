#!/usr/bin/env python3
"""The configuration dialog that "/C" opens: where it stands, what it looks like, and how it closes.

Each case runs without a window manager and with openbox, whose frame the dialog must take into
account when it centres itself. Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import ctypes
import dataclasses
import re
import subprocess
from typing import Optional

import harness
from harness import BLUE, Box, DisplayTestCase, Program, wait_until

CAPTION = "Quorvix"
TWIPS_PER_PIXEL = 15
INNER_WIDTH, INNER_HEIGHT = 310, 135
# Places inside the inner area, in pixels.
OK_BUTTON = Box(96, 56, 96 + 105, 56 + 25)
CREDIT_LEFT, CREDIT_TOP = 144, 104


@dataclasses.dataclass(frozen=True)
class Frame:
    left: int = 0
    right: int = 0
    top: int = 0
    bottom: int = 0


def centred(screen: int, outer: int) -> int:
    """Where the outer edge belongs, in pixels: the difference in twips, halved toward zero, back
    in whole pixels. The sizes are whole pixels, so no half twip is left to round."""
    difference = (screen - outer) * TWIPS_PER_PIXEL
    half = abs(difference) // 2 * (1 if difference >= 0 else -1)
    return round(half / TWIPS_PER_PIXEL)


def offset(box: Box, x: int, y: int) -> Box:
    return Box(box.left + x, box.top + y, box.right + x, box.bottom + y)


# ---- Asking the X server about a window ---------------------------------------------------------


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


def request_close(display: str, window: str) -> None:
    """Asks the window to close the way a window manager's close box does: WM_DELETE_WINDOW."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open {display}")
    try:
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = int(window)
        event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        xlib.XSendEvent(connection, int(window), 0, 0, ctypes.byref(event))
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


class DialogCase(DisplayTestCase):
    """Opens the dialog and reads where it stands; the cases come from the mix-ins below."""

    def run_x(self, *args: str) -> str:
        return subprocess.run(list(args), env=self.x.env, capture_output=True, text=True, timeout=30, check=True).stdout

    def property_text(self, window: str, name: str) -> str:
        """xprop's text of one property, empty when the window has none."""
        text = self.run_x("xprop", "-id", window, "-notype", name)
        return "" if "not found" in text or "no such atom" in text else text

    def atoms(self, window: str, name: str) -> list[str]:
        text = self.property_text(window, name)
        return re.findall(r"_NET_\w+", text.split("=", 1)[1]) if "=" in text else []

    def frame(self, window: str) -> Optional[Frame]:
        """The window manager's frame as it announces it; None while it has not yet."""
        numbers = [int(n) for n in re.findall(r"\d+", self.property_text(window, "_NET_FRAME_EXTENTS"))]
        return Frame(*numbers[:4]) if len(numbers) >= 4 else None

    def inner_box(self, window: str) -> Optional[Box]:
        """Where the inner area is on the screen; None until the window is viewable."""
        info = self.run_x("xwininfo", "-id", window)
        if "IsViewable" not in info:
            return None
        value = {key: int(number) for key, number in re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
        left, top = value["Absolute upper-left X"], value["Absolute upper-left Y"]
        return Box(left, top, left + value["Width"], top + value["Height"])

    def focused_window(self) -> str:
        """The window that has the keyboard; empty while none does (xdotool fails then)."""
        try:
            return self.x.xdotool("getwindowfocus").strip()
        except RuntimeError:
            return ""

    def open_dialog(self) -> tuple[Program, str, Box, Frame]:
        """Starts "/C" and waits until the dialog is placed, framed (under a window manager) and
        holds the keyboard focus."""
        program = self.x.run_program("/C")
        window = self.x.wait_for_window(CAPTION)
        self.assertIsNotNone(window, f"no window named {CAPTION} appeared\n{program.output()}")
        assert window is not None
        frame = wait_until(lambda: self.frame(window), 10) if self.window_manager else Frame()
        self.assertIsNotNone(frame, "openbox never announced the dialog's frame")
        self.assertIsNotNone(wait_until(lambda: self.inner_box(window), 10), "the dialog never became viewable")
        self.assertTrue(wait_until(lambda: self.focused_window() == window, 10), "the dialog did not take the keyboard")
        readings = self.placements(window)
        self.assertTrue(readings, "the dialog's placement could not be read")
        inner, frame, _ = readings[-1]
        return program, window, inner, frame

    def placement(self, window: str) -> Optional[tuple[Box, Frame, Box]]:
        """Where the dialog stands: its inner area, its frame and its outer frame."""
        frame = self.frame(window) if self.window_manager else Frame()
        inner = self.inner_box(window)
        if frame is None or inner is None:
            return None
        return inner, frame, Box(inner.left - frame.left, inner.top - frame.top, inner.right + frame.right,
                                 inner.bottom + frame.bottom)

    def placements(self, window: str) -> list[tuple[Box, Frame, Box]]:
        """The dialog's placements read until it stands centred, the last one where it stays.
        openbox frames and moves the window in steps of its own, and the dialog moves again once
        it knows its frame: a place read before that would send a click past its button."""
        readings: list[tuple[Box, Frame, Box]] = []

        def centred_now() -> bool:
            reading = self.placement(window)
            if reading is None:
                return False
            readings.append(reading)
            outer = reading[2]
            return (outer.left, outer.top) == (centred(self.screen_width, outer.width),
                                               centred(self.screen_height, outer.height))

        wait_until(centred_now, 10)
        return readings

    def blue_box(self, image: harness.Image, inside: Box) -> Optional[Box]:
        """The smallest box around the pure blue pixels inside a box of the screen."""
        pixels = image.crop(inside)
        width = inside.width
        blue = bytes(BLUE)
        spots = [(i // 3 % width, i // 3 // width) for i in range(0, len(pixels), 3) if pixels[i : i + 3] == blue]
        if not spots:
            return None
        xs = [x for x, _ in spots]
        ys = [y for _, y in spots]
        return offset(Box(min(xs), min(ys), max(xs) + 1, max(ys) + 1), inside.left, inside.top)

    def ok_centre(self, inner: Box) -> tuple[int, int]:
        button = offset(OK_BUTTON, inner.left, inner.top)
        return (button.left + button.right) // 2, (button.top + button.bottom) // 2


class Centring:
    """The outer frame, title bar included, stands in the middle of the screen."""

    def test_the_outer_frame_is_centred_by_the_twips_arithmetic(self: DialogCase) -> None:
        program, window, _, _ = self.open_dialog()
        # Judged when it stands centred, or on the last reading.
        readings = self.placements(window)
        self.assertTrue(readings, "the dialog's placement could not be read")
        inner, frame, outer = readings[-1]
        print(f"screen {self.screen_width}x{self.screen_height}, frame {frame}, inner {inner}, outer {outer}")

        self.assertEqual((inner.width, inner.height), (INNER_WIDTH, INNER_HEIGHT), "inner area")
        self.assertEqual(outer.left, centred(self.screen_width, outer.width), "left of the outer frame")
        self.assertEqual(outer.top, centred(self.screen_height, outer.height), "top of the outer frame")
        self.assertLessEqual(abs(outer.left - (self.screen_width - outer.right)), 1, "margins left and right differ")
        self.assertLessEqual(abs(outer.top - (self.screen_height - outer.bottom)), 1, "margins above and below differ")
        self.assertStillRuns(program)


class Behaviour:
    """What the dialog is and does, the same with or without a window manager."""

    def test_a_fixed_dialog_outside_the_task_bar_showing_the_title_and_a_blue_credit(self: DialogCase) -> None:
        program, window, inner, _ = self.open_dialog()

        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", self.atoms(window, "_NET_WM_WINDOW_TYPE"))
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.atoms(window, "_NET_WM_STATE"))
        hints = self.property_text(window, "WM_NORMAL_HINTS")
        self.assertIn(f"minimum size: {INNER_WIDTH} by {INNER_HEIGHT}", hints, "it can be made smaller")
        self.assertIn(f"maximum size: {INNER_WIDTH} by {INNER_HEIGHT}", hints, "it can be made larger")
        if self.window_manager:
            actions = self.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
            self.assertIn("_NET_WM_ACTION_CLOSE", actions)
            for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
                self.assertNotIn(action, actions)

        # The credit is the only blue: it shows once the dialog is drawn.
        credit = wait_until(lambda: self.blue_box(self.x.grab("drawing", keep=False), inner), 10)
        image = self.x.screenshot("dialog")
        self.assertIsNotNone(credit, f"no blue credit inside the dialog; see {image.path}")
        assert credit is not None
        print(f"credit drawn at {credit} in the inner area {inner}")
        self.assertGreaterEqual(credit.left, inner.left + CREDIT_LEFT, "the credit starts left of its box")
        self.assertGreaterEqual(credit.top, inner.top + CREDIT_TOP, "the credit starts above its box")
        self.assertLessEqual(credit.right, inner.right, "the credit runs past the right edge")
        self.assertLessEqual(credit.bottom, inner.bottom, "the credit runs past the bottom edge")
        self.assertStillRuns(program)

    def test_a_click_on_ok_ends_the_program_and_the_screen_saver_works_again(self: DialogCase) -> None:
        program, _, inner, _ = self.open_dialog()
        self.x.xset("s", "1", "0")

        self.x.mouse_move(*self.ok_centre(inner))
        self.x.click(1)

        self.assertExitsWith(program, 0, within=10, why="after a click on OK")
        self.assertEqual(self.x.find_windows(CAPTION), [], "the dialog is still shown")
        self.assertTrue(wait_until(lambda: self.x.saver_state() == "on", 10), "the screen saver did not come on")

    def test_the_close_box_ends_the_program(self: DialogCase) -> None:
        program, window, inner, frame = self.open_dialog()

        if self.window_manager:
            # openbox's close button, the rightmost in the middle of its title bar.
            self.x.mouse_move(inner.right + frame.right - 13, inner.top - frame.top + frame.top // 2)
            self.x.click(1)
        else:
            request_close(self.x.display, window)

        self.assertExitsWith(program, 0, within=10, why="after the close box")

    def test_escape_and_enter_leave_it_open(self: DialogCase) -> None:
        program, window, inner, _ = self.open_dialog()
        button = offset(OK_BUTTON, inner.left, inner.top)
        drawn = wait_until(lambda: self.blue_box(self.x.grab("drawing", keep=False), inner), 10)
        self.assertIsNotNone(drawn, "the dialog was never drawn")
        unpressed = self.x.grab("before the keys").crop(button)

        for key in ("Escape", "Return", "KP_Enter"):
            self.x.key(key)
        # The program handles input in order: once it draws OK pressed by the mouse, it has
        # handled the keys before.
        self.x.mouse_move(*self.ok_centre(inner))
        self.x.xdotool("mousedown", "1")
        pressed = wait_until(lambda: self.x.grab("pressed", keep=False).crop(button) != unpressed, 10)

        self.assertTrue(pressed, "the program never showed OK pressed")
        self.assertIn(window, self.x.find_windows(CAPTION), "a key closed the dialog")
        self.assertStillRuns(program, "after Escape and Enter")
        self.x.xdotool("mouseup", "1")
        self.assertExitsWith(program, 0, within=10, why="after OK was released")

    def test_ok_has_the_keyboard_focus_so_the_space_bar_presses_it(self: DialogCase) -> None:
        program, _, _, _ = self.open_dialog()

        self.x.key("space")

        self.assertExitsWith(program, 0, within=10, why="after the space bar")


class Minimising:
    """A window manager that offers a minimise button all the same (openbox does) must not lose
    the dialog: while minimised it is listed in the task bar, from where it can be brought back."""

    def client_list(self: DialogCase) -> list[int]:
        """The windows that the window manager lists for task bars and pagers."""
        return [int(window, 16) for window in re.findall(r"0x[0-9a-f]+", self.run_x("xprop", "-root", "_NET_CLIENT_LIST"))]

    def test_a_minimised_dialog_is_listed_in_the_task_bar_and_can_be_brought_back(self: DialogCase) -> None:
        program, window, _, _ = self.open_dialog()

        self.x.xdotool("windowminimize", window)
        listed = wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.atoms(window, "_NET_WM_STATE")
                            and "_NET_WM_STATE_SKIP_TASKBAR" not in self.atoms(window, "_NET_WM_STATE"), 10)
        states = self.atoms(window, "_NET_WM_STATE")
        self.assertTrue(listed, f"minimised, the dialog is not listed in the task bar: {states}")
        self.assertIn(int(window), self.client_list())
        self.assertIsNone(self.inner_box(window), "the dialog did not minimise")

        # What a task bar does when its entry is clicked.
        self.x.xdotool("windowactivate", window)
        back = wait_until(lambda: self.inner_box(window) is not None
                          and "_NET_WM_STATE_SKIP_TASKBAR" in self.atoms(window, "_NET_WM_STATE"), 10)
        self.assertTrue(back, f"the dialog did not come back, or stayed in the task bar: {self.atoms(window, '_NET_WM_STATE')}")
        self.assertTrue(wait_until(lambda: self.focused_window() == window, 10), "the dialog came back without the keyboard")
        self.x.key("space")
        self.assertExitsWith(program, 0, within=10, why="after the space bar")


class WithoutWindowManager(Centring, Behaviour, DialogCase):
    window_manager = False


class WithOpenbox(Centring, Behaviour, Minimising, DialogCase):
    window_manager = True


class OddScreenWithoutWindowManager(Centring, DialogCase):
    screen_width, screen_height = 1023, 767
    window_manager = False


class OddScreenWithOpenbox(Centring, DialogCase):
    screen_width, screen_height = 1023, 767
    window_manager = True



if __name__ == "__main__":
    harness.main()
