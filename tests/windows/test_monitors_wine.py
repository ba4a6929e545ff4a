"""The module under Wine on a desk of several monitors: Wine takes the monitors from the X
server (RandR 1.5 monitors made with xrandr, read through Xinerama, see wine_session.py), puts
the primary at (0, 0) and the others where they stand around it, at negative coordinates too.
The saver window covers every monitor, Lumi plays on the primary, one move of a pointer that
rested on any monitor as the show began ends the show (on a desk of one monitor too, with and
without a window manager), and the saver window follows monitors plugged in and out during the
show.

Wine notices no monitor that xrandr adds or removes by itself (it reads the X server's monitors
when it starts, and again only when display settings are changed), so after each change the
helper display-change makes it read them again and sends WM_DISPLAYCHANGE to every window, as
Windows does when a monitor comes or goes; see display_change.cpp.

Run by ctest with the environment of test_under_wine.py:

    test_monitors_wine.py [-v] [TestCase ...]
"""
import os
import subprocess
import unittest

from test_under_wine import EXIT_TIMEOUT, MODULE, PREFIX, bounding_box, idle_poses
from wine_session import ROOT_COLOUR, TIME_FACTOR, Display, EndsWhatItStarts, Wine, exit_if_runner_missing, wait_until
from virtual_display import Monitor, add_monitor, remove_monitor

DISPLAY_CHANGE = os.environ.get("LUMITROX_DISPLAY_CHANGE")

# The picture may stand out past the primary's left and top edges by 299 and 249 twips.
OUT_LEFT = 20
OUT_TOP = 17

# Wine hands a window that covers a monitor to the window manager as a full-screen one, and
# openbox, which does not honour _NET_WM_FULLSCREEN_MONITORS, would shrink a window over the
# whole desk onto one monitor. Unmanaged, Wine places the window itself, where Windows would.
X11_DRIVER = "HKCU\\Software\\Wine\\X11 Driver"

# The primary marked, one monitor to its left and one above it: on Windows the others stand
# at negative coordinates.
PRIMARY = Monitor("Main", 1024, 600, 1280, 720, primary=True, output="screen")
LEFT = Monitor("Side", 0, 600, 1024, 768)
ABOVE = Monitor("Top", 1024, 0, 1280, 600)
MONITORS = [PRIMARY, LEFT, ABOVE]
# The X screen reaches this far past every desk, right and below: a pointer there is on no
# monitor and over no window of the program.
OFF_DESK = 40
# A desk of one monitor, the whole X screen.
ALONE = Monitor("Main", 0, 0, 1024, 768, primary=True, output="screen")

# Where the pointer rests as the show begins: on which monitor of which desk, with or without a
# window manager. Each place is clear of the empty picture box at the primary's corner and of the
# first placements of the picture, which would take the pointer's moves from the saver window.
RESTING_CASES = [
    ("on monitor Side, left of the primary", MONITORS, True, LEFT),
    ("on monitor Top, above the primary", MONITORS, True, ABOVE),
    ("on the primary of three", MONITORS, True, PRIMARY),
    ("on a desk of one monitor, with a window manager", [ALONE], True, ALONE),
    ("on a desk of one monitor, without a window manager", [ALONE], False, ALONE),
]


def desk_of(monitors):
    """(left, top, right, bottom) on the X screen of the rectangle that holds the monitors:
    Windows' virtual screen, which a maximised saver window covers."""
    return (min(monitor.left for monitor in monitors), min(monitor.top for monitor in monitors),
            max(monitor.right for monitor in monitors), max(monitor.bottom for monitor in monitors))


class MonitorsUnderWine(EndsWhatItStarts, unittest.TestCase):
    def setUp(self):
        self.display = self.wine = self.desk = None
        self.addCleanup(self.leave_desk)
        self.use_desk(MONITORS)
        self.registry("add", "/t", "REG_SZ", "/d", "N")
        self.addCleanup(self.registry, "delete")

    def use_desk(self, monitors, window_manager=True):
        """An X screen laid out as these monitors, with openbox or without a window manager, and
        Wine on it; the desk before goes, with every program of the prefix. A desk of several
        monitors leaves a strip of the X screen beside it, off the desk."""
        if self.desk == (monitors, window_manager):
            return
        self.leave_desk()
        _, _, width, height = desk_of(monitors)
        margin = OFF_DESK if len(monitors) > 1 else 0
        self.display = Display(width + 2 * margin, height + 2 * margin, window_manager=window_manager).start()
        for monitor in monitors:
            add_monitor(self.display.env, monitor)
        self.wine = Wine(PREFIX, self.display)
        self.desk = (monitors, window_manager)

    def leave_desk(self):
        if self.wine:
            self.wine.stop()
        if self.display:
            self.display.stop()
        self.display = self.wine = self.desk = None

    def registry(self, action, *value):
        """Adds or deletes the X11 driver's Managed setting in the shared prefix."""
        subprocess.run([self.wine.loader, "reg", action, X11_DRIVER, "/v", "Managed", *value, "/f"], env=self.wine.env,
                       check=True, capture_output=True, timeout=120 * TIME_FACTOR)

    def start_show(self, pointer_at, monitors=MONITORS):
        self.display.xdotool("mousemove", *map(str, pointer_at))
        process = self.started(self.wine, self.wine.start(MODULE, "/S"))
        windows = wait_until(lambda: self.display.windows_named("Form1"), EXIT_TIMEOUT)
        self.assertTrue(windows, "no saver window")
        self.assertCoversTheDesk(windows[0], monitors)
        return process, windows[0]

    def assertCoversTheDesk(self, window, monitors):
        left, top, right, bottom = desk_of(monitors)
        desk = (left, top, right - left, bottom - top)
        self.assertTrue(wait_until(lambda: self.display.geometry(window) == desk, EXIT_TIMEOUT),
                        f"the saver window stands at {self.display.geometry(window)}, not over the desk {desk}")

    def pose_on_desk(self, monitors=MONITORS, poses=None):
        """The first idle pose (of `poses`, else either) seen on the desk of these monitors, black
        everywhere else on it, with its place on the X screen."""
        left, top, right, bottom = desk_of(monitors)

        def seen():
            rows = [row[3 * left:3 * right] for row in self.display.screenshot().rows()[top:bottom]]
            box = bounding_box(rows)
            for pose in poses or idle_poses():
                place = box and pose.found_at(rows, box)
                if place:
                    return place[0] + left, place[1] + top
            return None
        return wait_until(seen, EXIT_TIMEOUT, interval=0.05)

    def wait_for_input_point(self, monitors):
        """Returns once the show has looked at its input since the call: each idle turn does so
        between pose B and the pose A that follows it."""
        pose_a, pose_b = idle_poses()
        self.assertTrue(self.pose_on_desk(monitors, [pose_b]), "pose B not seen")
        self.assertTrue(self.pose_on_desk(monitors, [pose_a]), "pose A not seen after pose B")

    def change_desk(self, old, new):
        """Lays the monitors out anew, and has Wine read them again and tell the windows; Wine
        must then report the new desk, the primary's corner at (0, 0)."""
        def same(monitor):
            return (monitor.name, monitor.geometry(), monitor.primary)
        for monitor in old:
            if same(monitor) not in map(same, new):
                remove_monitor(self.display.env, monitor)
        for monitor in new:
            if same(monitor) not in map(same, old):
                add_monitor(self.display.env, monitor)
        result = self.wine.run(DISPLAY_CHANGE, timeout=300 * TIME_FACTOR)
        left, top, right, bottom = desk_of(new)
        primary = next(monitor for monitor in new if monitor.primary)
        self.assertEqual(result.stdout.strip(),
                         f"virtual {left - primary.left} {top - primary.top} {right - left} {bottom - top}",
                         "Wine did not take in the monitors")

    def assertOnThePrimary(self, place, primary=PRIMARY):
        self.assertTrue(place, "no idle pose alone on a black desk")
        left, top = place
        self.assertTrue(primary.left - OUT_LEFT <= left < primary.right and primary.top - OUT_TOP <= top < primary.bottom,
                        f"Lumi at {place} is not on the primary monitor")

    def assertEnds(self, process, what):
        self.assertEqual(process.wait(EXIT_TIMEOUT), 0, what)

    def test_every_monitor_is_covered_and_lumi_plays_on_the_primary(self):
        process, _ = self.start_show(pointer_at=(LEFT.left + 40, LEFT.bottom - 40))
        place = self.pose_on_desk()
        self.assertTrue(place, "no idle pose alone on a black desk: a monitor is not covered")
        self.assertOnThePrimary(place)
        rows = self.display.screenshot().rows()
        for monitor in MONITORS:
            centre = rows[(monitor.top + monitor.bottom) // 2][3 * ((monitor.left + monitor.right) // 2):][:3]
            self.assertNotEqual(centre, bytes(ROOT_COLOUR), f"monitor {monitor.name} shows the bare screen")
        self.display.xdotool("mousemove", str(LEFT.left + 90), str(LEFT.bottom - 90))
        self.assertEnds(process, "the show after the pointer moved on the monitor left of the primary")

    def test_one_move_of_a_pointer_resting_on_any_monitor_ends_the_show(self):
        # The saver hears where the pointer rested when its window appeared, as on Windows, so
        # the first move ends the show: one made at once, before the show's first input point
        # (where the X server's own report of the resting pointer, if Wine passes one on, would
        # merge with the move's), and one made after an input point has passed, where a resting
        # pointer must not end it.
        for name, monitors, window_manager, monitor in RESTING_CASES:
            for when in ("at once", "after an input point"):
                with self.subTest(f"{name}, moved {when}"):
                    self.use_desk(monitors, window_manager)
                    rest = (monitor.left + 60, monitor.bottom - 60)
                    process, _ = self.start_show(pointer_at=rest, monitors=monitors)
                    if when != "at once":
                        self.wait_for_input_point(monitors)
                        self.assertIsNone(process.poll(), "the show ended with the pointer at rest")
                    self.display.xdotool("mousemove", str(rest[0] + 50), str(rest[1] - 40))
                    self.assertEnds(process, f"the show after one move of the pointer {name}, {when}")

    def test_the_window_follows_monitors_plugged_in_and_out_during_the_show(self):
        # Wine counts the X screen from the desk's top-left corner, as an X server lays monitors
        # out, so a monitor plugged in left of or above the primary moves the primary on the X
        # screen; on Windows the primary stays at (0, 0) and the virtual screen's corner moves.
        # Every desk has two monitors or more: on a desk of one, Wine confines the pointer to a
        # window that covers it, and the pointer would come onto the window.
        two = [Monitor("Main", 0, 0, 800, 600, primary=True, output="screen"), Monitor("Right", 800, 0, 640, 480)]
        desks = [
            ("Side plugged in left of the primary",
             [Monitor("Side", 0, 0, 640, 480), Monitor("Main", 640, 0, 800, 600, primary=True, output="screen"),
              Monitor("Right", 1440, 0, 640, 480)]),
            ("Top plugged in above the primary",
             [Monitor("Top", 640, 0, 640, 480), Monitor("Side", 0, 480, 640, 480),
              Monitor("Main", 640, 480, 800, 600, primary=True, output="screen"), Monitor("Right", 1440, 480, 640, 480)]),
            ("Side unplugged",
             [Monitor("Top", 0, 0, 640, 480), Monitor("Main", 0, 480, 800, 600, primary=True, output="screen"),
              Monitor("Right", 800, 480, 640, 480)]),
            ("Top unplugged", two),
        ]
        # An X server keeps the pointer where it is on the X screen while the primary moves
        # there, so on a desk the pointer would move in the form's coordinates, which count from
        # the primary's corner, and end the show; here it rests off every desk.
        self.change_desk(MONITORS, two)
        off_desk = (self.display.width - OFF_DESK, self.display.height - OFF_DESK)
        process, window = self.start_show(pointer_at=off_desk, monitors=two)
        self.assertOnThePrimary(self.pose_on_desk(two), two[0])
        desk = two
        for name, new in desks:
            with self.subTest(name):
                old, desk = desk, new
                self.change_desk(old, desk)
                self.assertIsNone(process.poll(), "the show ended")
                self.assertCoversTheDesk(window, desk)
                self.assertOnThePrimary(self.pose_on_desk(desk), next(monitor for monitor in desk if monitor.primary))
        self.assertIsNone(process.poll(), "the show ended when the monitors changed")
        self.display.xdotool("mousemove", "40", "40", "click", "1")
        self.assertEnds(process, "the show after a click")


if __name__ == "__main__":
    exit_if_runner_missing()
    unittest.main()
