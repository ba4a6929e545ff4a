"""The module run under Wine: its switches, its windows, its show, its user32 calls and the
text it hands to Windows. The same tests for the i686 module and its x86-64 twin.

Run by ctest with LUMITROX_MODULE, LUMITROX_MACHINE (i386 or amd64), LUMITROX_WINE_TIME_FACTOR,
LUMITROX_SEAM_TEST (seam_test.cpp built), LUMITROX_WINE_PREFIX (made by `wine_session.py
prepare`), LUMITROX_FRAMES (resources/frames) and LUMITROX_ARTIFACTS (where screenshots and
traces go):

    test_under_wine.py [-v] [TestCase ...]
"""
import functools
import itertools
import os
import re
import struct
import subprocess
import unittest
from pathlib import Path

from fill_relay import FillRelay
from wine_session import TIME_FACTOR, Display, EndsWhatItStarts, Wine, exit_if_runner_missing, wait_until

MODULE = Path(os.environ["LUMITROX_MODULE"])
SEAM_TEST = Path(os.environ["LUMITROX_SEAM_TEST"])
PREFIX = Path(os.environ["LUMITROX_WINE_PREFIX"])
FRAMES = Path(os.environ["LUMITROX_FRAMES"])
ARTIFACTS = Path(os.environ["LUMITROX_ARTIFACTS"])

TITLE = "QuorvixVer0.8"
TWIPS_PER_PIXEL = 15
# seconds; only a hang comes near it, though a start-up under Wine on a machine that runs the
# whole suite side by side has taken over 30
EXIT_TIMEOUT = 90 * TIME_FACTOR
# Where the pointer rests while the show starts: clear of the first placements of the frame.
POINTER_REST = (790, 590)

display = None
wine = None
STARTS = itertools.count()  # numbers the programs' error logs


def setUpModule():
    global display, wine
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    # Without MIT-SHM on the server, Wine's X11 driver sends the pixels it draws in its requests,
    # where the fill relay reads the module's whole-screen fills.
    display = Display(server_options=("-extension", "MIT-SHM")).start()
    wine = Wine(PREFIX, display)


def tearDownModule():
    wine.stop()
    display.stop()


def read_frame(name):
    """A 16-colour frame bitmap as rows of RGB bytes, top row first."""
    data = (FRAMES / name).read_bytes()
    pixels_at, _, width, height = struct.unpack_from("<IIii", data, 10)
    palette = [bytes(data[54 + 4 * i:54 + 4 * i + 3][::-1]) for i in range(16)]
    stride = (width * 4 + 31) // 32 * 4
    rows = []
    for row in range(height - 1, -1, -1):
        line = data[pixels_at + row * stride:pixels_at + (row + 1) * stride]
        rows.append(b"".join(palette[(line[x // 2] >> (0 if x % 2 else 4)) & 0xF] for x in range(width)))
    return rows


def bounding_box(rows):
    """(left, top, right, bottom) of the pixels that are not black, or None."""
    drawn = [(y, row) for y, row in enumerate(rows) if row.strip(b"\0")]
    if not drawn:
        return None
    lefts = [(len(row) - len(row.lstrip(b"\0"))) // 3 for _, row in drawn]
    rights = [(len(row.rstrip(b"\0")) - 1) // 3 for _, row in drawn]
    return min(lefts), drawn[0][0], max(rights), drawn[-1][0]


class Pose:
    """One frame that the idle phase shows on black, found on a screenshot wherever it stands."""

    def __init__(self, name, file):
        self.name = name
        self.rows = read_frame(file)
        self.width, self.height = len(self.rows[0]) // 3, len(self.rows)
        self.box = bounding_box(self.rows)

    def found_at(self, screen_rows, screen_box):
        """The frame's top left on the screen if the screen shows exactly this frame on black
        there, and black everywhere else. The frame may stand partly off the screen, so both
        its first and its last drawn pixels are tried as anchors."""
        anchors = {(screen_box[0] - self.box[0], screen_box[1] - self.box[1]),
                   (screen_box[2] - self.box[2], screen_box[3] - self.box[3])}
        for left, top in anchors:
            if self.expected_screen(left, top, len(screen_rows[0]) // 3, len(screen_rows)) == screen_rows:
                return left, top
        return None

    def expected_screen(self, left, top, width, height):
        black_row = bytes(3 * width)
        rows = []
        for y in range(height):
            if not 0 <= y - top < self.height:
                rows.append(black_row)
                continue
            frame_row = self.rows[y - top]
            line = bytearray(black_row)
            first, last = max(left, 0), min(left + self.width, width)
            if first < last:
                line[3 * first:3 * last] = frame_row[3 * (first - left):3 * (last - left)]
            rows.append(bytes(line))
        return rows


@functools.cache
def idle_poses():
    return (Pose("idle pose A", "idle-a.bmp"), Pose("idle pose B", "idle-b.bmp"))


def centred(screen_pixels, window_pixels):
    """Where the dialog centres itself, in pixels: half the difference in twips, rounded to a
    whole number first (halves to even), halved toward zero, then placed at whole pixels."""
    difference = round((screen_pixels - window_pixels) * TWIPS_PER_PIXEL)
    return round(int(difference / 2) / TWIPS_PER_PIXEL)


class ScreensAtFills:
    """The module's whole-screen fills in turn, one letter each (R, B, black as "-", anything
    else "?"; a colour repeated at once, a redraw, counts once). Called by the fill relay with
    the module held: each red and blue is looked for on the whole screen before the module goes
    on."""

    LETTERS = {0xFF0000: "R", 0x0000FF: "B", 0x000000: "-"}
    # A flash that the screen does not show at once is waited for this long, in case the
    # server is slow.
    SHOW_TIMEOUT = 10 * TIME_FACTOR

    def __init__(self):
        self.letters = ""
        self.unseen = []

    def phase(self):
        """The first run of flashes that a fill in another colour has closed, once there is
        one. The relay sees the module from its first request, so a run need not be opened by
        black: when Wine puts the first black together with the first pose, that black is no
        whole-screen fill of one colour."""
        runs = [run for run in re.split("[^RB]", self.letters)[:-1] if run]
        return runs[0] if runs else None

    def look(self, colour):
        letter = self.LETTERS.get(colour, "?")
        if self.phase() or self.letters.endswith(letter):
            return
        self.letters += letter
        if letter in "RB":
            whole = bytes(((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)) * (display.width * display.height)
            if not wait_until(lambda: display.screenshot().raw == whole, self.SHOW_TIMEOUT, interval=0.05):
                shot = ARTIFACTS / f"unseen-flash-{len(self.unseen)}.png"
                display.screenshot(shot)
                self.unseen.append(f"#{colour:06x} after {self.letters!r}: the screen then: {shot}")


class ModuleRun(EndsWhatItStarts):
    """Helpers shared by the test cases: start the module, wait for its windows and its end. A
    copy started in a subtest ends with it."""

    def start(self, *arguments, relay_trace=None, display=None):
        """The module started with those arguments; its error output goes to a log in the
        artifacts (see error_output) unless a relay trace takes it."""
        log = relay_trace or ARTIFACTS / f"{self.id().rsplit('.', 1)[-1]}-{next(STARTS)}.log"
        process = wine.start(MODULE, *arguments, relay_trace=relay_trace, display=display, log=log)
        process.error_log = log
        return self.started(wine, process)

    @staticmethod
    def error_output(process):
        """The end of what the program wrote to its error output, and where all of it is."""
        log = process.error_log
        text = log.read_text(errors="replace") if log.exists() else ""
        return f"its error output ({log}) ends: {text[-2000:]!r}"

    def assertEndsCleanly(self, process, what):
        try:
            code = process.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            shot = ARTIFACTS / ("not-ended-" + re.sub(r"\W+", "-", what) + ".png")
            display.screenshot(shot)
            self.fail(f"{what}: the program did not end; the screen then: {shot}")
        self.assertEqual(code, 0, what)

    def wait_for_window(self, name, what, process, relay=None):
        """The window of that title once the server shows it. A program that ends first shows
        none, nor does one whose relay (see fill_relay) has failed: the wait ends there, with
        its status, and the relay's state says what it held."""
        def shown_or_ended():
            return (display.windows_named(name) or (process.poll() is not None and "ended")
                    or (relay and relay.failure and "relay failed"))

        windows = wait_until(shown_or_ended, EXIT_TIMEOUT)
        state = f"; {self.error_output(process)}" + (f"\n{relay.state()}" if relay else "")
        if windows == "ended":
            self.fail(f"{what}: the program ended (status {process.returncode}) before a window titled {name!r} "
                      f"showed{state}")
        self.assertTrue(windows and windows != "relay failed", f"{what}: no window titled {name!r}{state}")
        return windows[0]

    def screenshot_when_drawn(self, window, save_as):
        """Saves a screenshot once the window's inside is drawn and stays the same from one
        look to the next. Until the module paints it, the inside shows black; its title bar
        fills in afterwards."""
        left, top, width, height = display.geometry(window)
        previous = None

        def drawn():
            nonlocal previous
            rows = display.screenshot().rows()
            inside = [row[3 * left:3 * (left + width)] for row in rows[top + height // 3:top + height]]
            black = sum(row[x:x + 3] == bytes(3) for row in inside for x in range(0, len(row), 3))
            same = inside == previous
            previous = inside
            return same and black < width * len(inside) // 2

        self.assertTrue(wait_until(drawn, EXIT_TIMEOUT, interval=0.3), f"{save_as.name}: the window was not drawn")
        display.screenshot(save_as)

    def start_show(self, relay=None, **options):
        display.xdotool("mousemove", *map(str, POINTER_REST))
        process = self.start("/S", **options, display=relay and relay.env({})["DISPLAY"])
        window = self.wait_for_window("Form1", "/S", process, relay)
        full_screen = (0, 0, display.width, display.height)
        self.assertEqual(wait_until(lambda: display.geometry(window) == full_screen, EXIT_TIMEOUT), True,
                         "the saver window does not cover the screen")
        return process, window

    def press(self, window, key):
        """A key press for the window. It is given the keyboard first, as the screen-saver host
        would give it; the window manager asks Wine to take the focus, and the module answers
        only when it next looks at its queue, so the key waits until the X focus is there."""
        display.xdotool("windowactivate", "--sync", window)
        self.assertTrue(wait_until(lambda: display.focused_window() == window, EXIT_TIMEOUT),
                        "the window never got the keyboard")
        display.xdotool("key", key)

    def wait_for_pose(self, poses, timeout=EXIT_TIMEOUT, save_as=None):
        """The first pose seen on the screen, with its place, within `timeout` seconds."""
        def seen():
            rows = display.screenshot().rows()
            box = bounding_box(rows)
            for pose in poses:
                place = box and pose.found_at(rows, box)
                if place:
                    if save_as:
                        display.screenshot(save_as)
                    return pose, place
            return None
        return wait_until(seen, timeout, interval=0.05)

    def wait_for_input_point(self):
        """Returns once the show has looked at its input since the call: each idle turn does
        so between pose B and the pose A that follows it."""
        pose_a, pose_b = idle_poses()
        self.assertTrue(self.wait_for_pose([pose_b]), "pose B not seen")
        self.assertTrue(self.wait_for_pose([pose_a]), "pose A not seen after pose B")


class SeamTest(unittest.TestCase):
    """The Win32 seam's own checks (seam_test.cpp), on the same display and prefix."""

    def test_seam(self):
        result = wine.run(SEAM_TEST, EXIT_TIMEOUT)
        print(result.stdout, end="")
        self.assertRegex(result.stdout, r"(?m)^\d+ passed, 0 failed$")
        self.assertEqual(result.returncode, 0, result.stdout)


class SwitchTest(ModuleRun, unittest.TestCase):
    """Start-up and dispatch: every switch, the two windows it may show, a second instance."""

    def test_ends_at_once_on_preview_and_unknown_switches(self):
        for arguments in (["/P"], ["/p", "1234"], ["/x"], [], ["-s"], ["/"]):
            with self.subTest(arguments=arguments):
                self.assertEndsCleanly(self.start(*arguments), f"{arguments}")

    def test_password_switch_shows_a_box_captioned_with_the_title_and_ends_on_ok(self):
        process = self.start("/a")
        box = self.wait_for_window(TITLE, "/a", process)
        self.screenshot_when_drawn(box, ARTIFACTS / "password-box.png")
        self.assertIsNone(process.poll(), "the program must wait for the box")
        self.press(box, "Return")
        self.assertEndsCleanly(process, "/a after OK")

    def test_configuration_dialog_is_centred_and_ends_on_ok_and_on_its_close_box(self):
        # Client area 310 x 135; the frame is as wide on every side, the title bar on top.
        def ok_button(left, top, width, height):
            border = (width - 310) // 2
            return left + border + 96 + 105 // 2, top + height - border - 135 + 56 + 25 // 2

        def close_box(left, top, width, height):
            border = (width - 310) // 2
            caption = height - 135 - 2 * border
            return left + width - border - caption // 2 - 2, top + border + caption // 2

        for closer, point in (("OK", ok_button), ("close box", close_box)):
            with self.subTest(closer):
                process = self.start("/C")
                dialog = self.wait_for_window("Quorvix", "/C", process)
                geometry = display.geometry(dialog)
                left, top, width, height = geometry
                self.assertGreater(width, 310)
                self.assertGreater(height, 135)
                self.assertEqual((left, top), (centred(display.width, width), centred(display.height, height)))
                self.screenshot_when_drawn(dialog, ARTIFACTS / "configuration-dialog.png")
                self.assertIsNone(process.poll(), "the program must wait for the dialog")
                display.xdotool("mousemove", *map(str, point(*geometry)), "click", "1")
                self.assertEndsCleanly(process, f"/C after {closer}")

    def test_second_instance_ends_at_once_showing_nothing(self):
        first = self.start("/C")
        dialog = self.wait_for_window("Quorvix", "first instance", first)
        self.assertEndsCleanly(self.start("/S"), "second instance")
        self.assertEqual(display.windows_named("Form1"), [])
        self.assertIsNone(first.poll(), "the first instance must go on")
        self.press(dialog, "alt+F4")
        self.assertEndsCleanly(first, "first instance after Alt+F4")


class ShowTest(ModuleRun, unittest.TestCase):
    """The show on the screen, and the input that ends it."""

    poses = idle_poses()

    def test_covers_the_screen_in_black_with_both_idle_poses(self):
        process, window = self.start_show()
        seen = {}
        while len(seen) < 2:
            found = self.wait_for_pose([p for p in self.poses if p.name not in seen],
                                       save_as=ARTIFACTS / f"show-{len(seen)}.png")
            self.assertTrue(found, f"not seen on the screen: {[p.name for p in self.poses if p.name not in seen]}")
            pose, place = found
            seen[pose.name] = place
        # Both poses stand in the same box of the first placement.
        self.assertEqual(len(set(seen.values())), 1, seen)
        self.assertIsNone(process.poll())
        self.press(window, "space")
        self.assertEndsCleanly(process, "the show after a key")

    def test_flashes_the_whole_screen_red_and_blue_fifty_times(self):
        """Every whole-screen fill that the module asks for, seen through the fill relay: a
        flash phase is fifty turns of red then blue, closed by black. At each flash the
        module is held until the whole screen has been seen in the flash's colour, so no flash
        passes unseen however busy the machine."""
        screens = ScreensAtFills()
        relay = FillRelay(display.env["DISPLAY"], display.width, display.height, screens.look)
        self.addCleanup(relay.close)
        process, window = self.start_show(relay)
        self.assertTrue(wait_until(lambda: screens.phase() or relay.failure or process.poll() is not None,
                                   4 * EXIT_TIMEOUT), f"no whole flash phase drawn: {screens.letters!r}\n{relay.state()}")
        self.assertIsNone(relay.failure, relay.state())
        self.assertEqual(screens.unseen, [], "flashes that the screen did not show in full")
        self.assertEqual(screens.phase(), "RB" * 50, "the flash phase is not fifty turns of red, then blue")
        self.assertIsNone(process.poll())
        self.press(window, "space")
        self.assertEndsCleanly(process, "the show after a key")

    def test_ends_on_a_mouse_move_away_from_where_it_rested_on_a_key_and_on_a_click(self):
        def move_away(_):
            # The window shows under the resting pointer, and the saver hears the place at its
            # next input point, as Windows would tell it: the show goes on across one (pose A
            # follows pose B only across one). Then one move away from that place ends it.
            self.wait_for_input_point()
            self.assertIsNone(process.poll(), "the show ended with the pointer at rest")
            display.xdotool("mousemove", "780", "580")

        for what, act in (("mouse move away", move_away),
                          ("key", lambda window: self.press(window, "space")),
                          ("click", lambda _: display.xdotool("click", "1"))):
            with self.subTest(what):
                process, window = self.start_show()
                self.assertTrue(self.wait_for_pose(self.poses), "the show did not start")
                self.assertIsNone(process.poll())
                act(window)
                self.assertEndsCleanly(process, f"the show after {what}")


class TraceTest(ModuleRun, unittest.TestCase):
    """The user32 routines the program declares, called in order with the right arguments, as
    Wine's relay trace shows them."""

    CALL = re.compile(r"Call user32\.(SystemParametersInfoA|ShowCursor)\(([0-9a-fA-F,]*)\)")

    def calls(self, trace):
        def as_long(text):
            value = int(text, 16) & 0xFFFFFFFF  # registers are traced at full width
            return value - (1 << 32) if value >= 1 << 31 else value

        return [(name, tuple(as_long(a) for a in arguments.split(",")))
                for name, arguments in self.CALL.findall(trace.read_text(errors="replace"))]

    SPI_OFF = ("SystemParametersInfoA", (17, 0, 0, 0))
    SPI_ON = ("SystemParametersInfoA", (17, 1, 0, 0))

    def test_calls_in_order(self):
        spi_off, spi_on = self.SPI_OFF, self.SPI_ON
        for switch, expected in (("/P", [spi_off, spi_on]),
                                 ("/S", [spi_off, ("ShowCursor", (0,)), ("ShowCursor", (-1,)), spi_on])):
            with self.subTest(switch):
                trace = ARTIFACTS / f"relay{switch.replace('/', '-')}.log"
                if switch == "/S":
                    process, window = self.start_show(relay_trace=trace)
                    self.assertTrue(self.wait_for_pose(idle_poses()), "the show did not start")
                    self.press(window, "space")
                else:
                    process = self.start(switch, relay_trace=trace)
                self.assertEndsCleanly(process, switch)
                self.assertEqual(self.calls(trace), expected)

    def test_second_instance_turns_the_flag_off_and_on_and_nothing_else(self):
        first = self.start("/C")
        dialog = self.wait_for_window("Quorvix", "first instance", first)
        trace = ARTIFACTS / "relay-second-instance.log"
        self.assertEndsCleanly(self.start("/S", relay_trace=trace), "second instance")
        self.assertEqual(self.calls(trace), [self.SPI_OFF, self.SPI_ON])
        self.press(dialog, "alt+F4")
        self.assertEndsCleanly(first, "first instance after Alt+F4")


def utf16_of(literal):
    """The UTF-16LE bytes of a wide string as Wine's trace writes it: printable ASCII as it is,
    quotes, backslashes and control characters escaped, every other code unit as four hex
    digits after a backslash."""
    named = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}
    units = []
    for token in re.findall(r"\\[0-9a-f]{4}|\\.|[^\\]", literal):
        if len(token) == 5:
            units.append(int(token[1:], 16))
        elif len(token) == 2:
            units.append(ord(named[token[1]]))
        else:
            units.append(ord(token))
    return struct.pack(f"<{len(units)}H", *units)


def wide(text):
    return text.encode("utf-16-le")


def readable(texts):
    """UTF-16LE texts, or lists of them, as text for a failure message."""
    if isinstance(texts, bytes):
        return repr(texts.decode("utf-16-le", errors="surrogatepass"))
    return "[" + ", ".join(readable(text) for text in texts) + "]"


class TextTest(ModuleRun, unittest.TestCase):
    """The exact UTF-16 text that reaches Windows: the message box's caption and prompt, and
    the dialog's caption, label texts and font faces, as Wine's relay trace shows the calls.
    The expected texts are the design's own, written out here apart from the program, so that
    a wrong conversion or a changed character anywhere on the way shows."""

    PROMPT = "ここに ﾊﾟｽﾜｰﾄﾞ を設定する機能を加えてください。"
    CREDIT = "by Lumitrox team"
    TITLE_FACE = "ＭＳ Ｐゴシック"
    CREDIT_FACE = "ＭＳ ゴシック"
    CALL = re.compile(r"Call (?:user32|gdi32)\.(\w+)\((.*)\) ret=")
    TEXT = re.compile(r'[0-9a-fA-F]+ L"((?:[^"\\]|\\.)*)"')

    def texts(self, trace, routine):
        """For each call of `routine`, the wide strings among its arguments, in order."""
        return [[utf16_of(text) for text in self.TEXT.findall(arguments)]
                for name, arguments in self.CALL.findall(trace.read_text(errors="replace"))
                if name == routine]

    def test_message_box_gets_the_prompt_and_the_title_as_caption(self):
        trace = ARTIFACTS / "relay-password-box.log"
        process = self.start("/A", relay_trace=trace)
        box = self.wait_for_window(TITLE, "/A", process)
        self.press(box, "Return")
        self.assertEndsCleanly(process, "/A after OK")
        calls = self.texts(trace, "MessageBoxW")
        self.assertEqual(calls, [[wide(self.PROMPT), wide(TITLE)]], readable(calls))

    def test_dialog_gets_its_caption_labels_and_faces(self):
        trace = ARTIFACTS / "relay-dialog.log"
        process = self.start("/C", relay_trace=trace)
        dialog = self.wait_for_window("Quorvix", "/C", process)
        self.press(dialog, "alt+F4")
        self.assertEndsCleanly(process, "/C after Alt+F4")

        window_texts = [texts[-1] for texts in self.texts(trace, "CreateWindowExW") if texts]
        for text in ("Quorvix", TITLE, "OK", self.CREDIT):
            with self.subTest(window_text=text):
                self.assertIn(wide(text), window_texts)
        with self.subTest("font faces"):
            faces = [texts[-1] for texts in self.texts(trace, "CreateFontW")]
            self.assertCountEqual(faces, [wide(self.TITLE_FACE), wide(self.CREDIT_FACE)], readable(faces))
        with self.subTest("label texts drawn"):
            drawn = {texts[0] for texts in self.texts(trace, "DrawTextW")}
            self.assertLessEqual({wide(TITLE), wide(self.CREDIT)}, drawn)


if __name__ == "__main__":
    exit_if_runner_missing()
    unittest.main()
