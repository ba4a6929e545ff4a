"""The module under Wine on a desk of several monitors: Wine takes the monitors from the X
server (RandR 1.5 monitors made with xrandr, read through Xinerama, see wine_session.py), puts
the primary at (0, 0) and the others where they stand around it, at negative coordinates too.
The saver window covers every monitor, Lumi plays on the primary, the pointer on a secondary
monitor ends the show, and the show survives a monitor unplugged and plugged in again.

Run by ctest with the environment of test_under_wine.py:

    test_monitors_wine.py [-v] [TestCase ...]
"""
import subprocess
import unittest

from test_under_wine import EXIT_TIMEOUT, MODULE, PREFIX, bounding_box, idle_poses
from wine_session import ROOT_COLOUR, TIME_FACTOR, Display, Wine, exit_if_runner_missing, wait_until
from virtual_display import Monitor, add_monitor, remove_monitor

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


class MonitorsUnderWine(unittest.TestCase):
    def setUp(self):
        width = max(monitor.right for monitor in MONITORS)
        height = max(monitor.bottom for monitor in MONITORS)
        self.display = Display(width, height).start()
        self.addCleanup(self.display.stop)
        for monitor in MONITORS:
            add_monitor(self.display.env, monitor)
        self.wine = Wine(PREFIX, self.display)
        self.addCleanup(self.wine.stop)
        self.registry("add", "/t", "REG_SZ", "/d", "N")
        self.addCleanup(self.registry, "delete")

    def registry(self, action, *value):
        """Adds or deletes the X11 driver's Managed setting in the shared prefix."""
        subprocess.run([self.wine.loader, "reg", action, X11_DRIVER, "/v", "Managed", *value, "/f"], env=self.wine.env,
                       check=True, capture_output=True, timeout=120 * TIME_FACTOR)

    def start_show(self, pointer_at):
        self.display.xdotool("mousemove", *map(str, pointer_at))
        process = self.wine.start(MODULE, "/S")
        self.addCleanup(lambda: process.poll() is None and process.kill())
        windows = wait_until(lambda: self.display.windows_named("Form1"), EXIT_TIMEOUT)
        self.assertTrue(windows, "no saver window")
        desk = (0, 0, self.display.width, self.display.height)
        self.assertTrue(wait_until(lambda: self.display.geometry(windows[0]) == desk, EXIT_TIMEOUT),
                        f"the saver window stands at {self.display.geometry(windows[0])}, not over the desk {desk}")
        return process, windows[0]

    def pose_on_desk(self, save_as=None):
        """The first idle pose seen on a desk that is black everywhere else, with its place."""
        def seen():
            rows = self.display.screenshot().rows()
            box = bounding_box(rows)
            for pose in idle_poses():
                place = box and pose.found_at(rows, box)
                if place:
                    if save_as:
                        self.display.screenshot(save_as)
                    return place
            return None
        return wait_until(seen, EXIT_TIMEOUT, interval=0.05)

    def assertOnThePrimary(self, place):
        left, top = place
        self.assertTrue(PRIMARY.left - OUT_LEFT <= left < PRIMARY.right and PRIMARY.top - OUT_TOP <= top < PRIMARY.bottom,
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

    def test_the_pointer_moved_on_a_secondary_monitor_ends_the_show(self):
        for monitor in (LEFT, ABOVE):
            with self.subTest(monitor.name):
                rest = (monitor.left + 60, monitor.top + 60)
                process, _ = self.start_show(pointer_at=rest)
                self.assertTrue(self.pose_on_desk(), "the show did not start")
                # Across the show's input points the resting place is recorded; pose A follows
                # pose B only across one.
                self.assertTrue(self.pose_on_desk(), "the show stopped")
                self.assertIsNone(process.poll(), "the show ended with the pointer at rest")
                self.display.xdotool("mousemove", str(rest[0] + 50), str(rest[1] + 40))
                self.assertEnds(process, f"the show after the pointer moved on monitor {monitor.name}")

    def test_a_monitor_unplugged_and_plugged_in_again_during_the_show(self):
        process, window = self.start_show(pointer_at=(PRIMARY.right - 30, PRIMARY.bottom - 30))
        self.assertTrue(self.pose_on_desk(), "the show did not start")
        remove_monitor(self.display.env, ABOVE)
        self.assertTrue(wait_until(lambda: bounding_box(self.display.screenshot().rows()), EXIT_TIMEOUT),
                        "nothing drawn after the monitor was unplugged")
        self.assertIsNone(process.poll(), "the show ended when a monitor was unplugged")
        add_monitor(self.display.env, ABOVE)
        self.assertTrue(self.pose_on_desk(), "no idle pose alone on a black desk after the monitor came back")
        self.assertIsNone(process.poll(), "the show ended when the monitor came back")
        self.display.xdotool("click", "1")
        self.assertEnds(process, "the show after a click")


if __name__ == "__main__":
    exit_if_runner_missing()
    unittest.main()
