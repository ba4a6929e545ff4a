"""A long run of the show under Wine: the module's code with a pass that does no work
(lumitrox-soak.exe), for at least LUMITROX_SOAK_CYCLES cycles (CI runs a short count), with
its object counts sampled by gui-resources.exe and its resident memory read from Linux. All
stay flat.

Wine does not keep GetGuiResources' counts, so the helper's own counts stand in for them: the
windows the process owns (USER objects) and the live entries of its GDI handle table.

Cycles are counted from outside as whole flash phases: the four corners of the screen read
over and over through Xlib, all red or all blue during a flash. A phase the reader misses only
makes the run longer.

Not yet in CTest: with a pass that does no work, Wine hands the flashes to the X server too
seldom for the corner reader to see whole phases, so no cycle is counted and the test fails.
Run by hand with LUMITROX_SOAK_PROGRAM, LUMITROX_GUI_RESOURCES, LUMITROX_WINE_PREFIX,
LUMITROX_ARTIFACTS and PYTHONPATH=scripts (from the top of the tree).
"""
import ctypes
import os
import re
import subprocess
import time
import unittest
from pathlib import Path

from wine_session import WINE, Display, Wine, wait_until

PROGRAM = Path(os.environ["LUMITROX_SOAK_PROGRAM"])
GUI_RESOURCES = Path(os.environ["LUMITROX_GUI_RESOURCES"])
PREFIX = Path(os.environ["LUMITROX_WINE_PREFIX"])
ARTIFACTS = Path(os.environ["LUMITROX_ARTIFACTS"])
CYCLES = int(os.environ.get("LUMITROX_SOAK_CYCLES", "100"))
LOADER = "/usr/lib/wine/wine64" if os.access("/usr/lib/wine/wine64", os.X_OK) else WINE
WARM_UP = 5
# As in the Linux soak: whole pages, well under one leaked picture (116 KiB) a cycle.
RSS_TOLERANCE_KIB = 512


class Corners:
    """The screen's four corner pixels through Xlib, as 0xRRGGBB."""

    def __init__(self, display_name, width, height):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display_name.encode())
        self.root = self.x.XDefaultRootWindow(self.display)
        self.points = [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)]

    def pixel(self, x, y):
        image = self.x.XGetImage(self.display, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        # XImage: width, height, xoffset, format (4 ints), then the data pointer.
        pixels = ctypes.c_void_p.from_address(image + 16).value
        value = ctypes.cast(pixels, ctypes.POINTER(ctypes.c_uint32))[0] & 0xFFFFFF
        # What XDestroyImage does for an image that XGetImage made: its pixels, then itself.
        self.x.XFree(pixels)
        self.x.XFree(image)
        return value

    def state(self):
        values = {self.pixel(*point) for point in self.points}
        return {0xFF0000: "R", 0x0000FF: "B"}.get(values.pop(), "-") if len(values) == 1 else "?"

    def whole_phases(self, seconds):
        """Flash phases that began and ended within this many seconds of reading."""
        phases, turns, outside = 0, "", False
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            state = self.state()
            if state in "RB":
                turns += state if not turns.endswith(state) else ""
            elif state == "-":
                phases += 1 if turns and outside else 0
                turns, outside = "", True
        return phases


def resident_kib(name):
    """Resident memory of the Linux process that runs this Windows module."""
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if name.encode() in (entry / "cmdline").read_bytes():
                    return int(re.search(r"^VmRSS:\s+(\d+)", (entry / "status").read_text(), re.MULTILINE).group(1))
            except (OSError, AttributeError):
                pass
    raise AssertionError(f"no process runs {name}")


class LongRun(unittest.TestCase):
    def test_objects_and_memory_stay_flat_over_many_cycles(self):
        display = Display().start()
        self.addCleanup(display.stop)
        wine = Wine(PREFIX, display)
        self.addCleanup(wine.stop)
        process = subprocess.Popen([LOADER, str(PROGRAM), "/S"], env=wine.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.assertTrue(wait_until(lambda: display.windows_named("Form1"), 60), "the show did not begin")
        corners = Corners(display.env["DISPLAY"], display.width, display.height)

        def objects():
            out = subprocess.run([LOADER, str(GUI_RESOURCES), PROGRAM.name], env=wine.env, capture_output=True,
                                 text=True, timeout=120).stdout
            fields = out.split()
            return dict(zip(fields[::2], fields[1::2]))

        samples = []
        cycles = 0
        deadline = time.monotonic() + 120 + CYCLES * 5
        while cycles < CYCLES and time.monotonic() < deadline:
            cycles += corners.whole_phases(2)
            self.assertIsNone(process.poll(), f"the program ended after {cycles} cycles")
            samples.append((cycles, resident_kib(PROGRAM.name), objects()))
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        (ARTIFACTS / "soak-samples.txt").write_text("".join(f"{c} {rss} {o}\n" for c, rss, o in samples))
        print(f"first {samples[0]}\nlast  {samples[-1]}", flush=True)
        self.assertGreaterEqual(cycles, CYCLES, f"only {cycles} cycles seen")
        settled = [s for s in samples if s[0] >= WARM_UP] or samples[-1:]
        base_cycles, base_rss, base_objects = settled[0]
        self.assertNotEqual(base_objects.get("windows"), "0", "the helper saw none of the program's windows")
        for cycle, rss, counts in settled[1:]:
            self.assertLessEqual(rss - base_rss, RSS_TOLERANCE_KIB, f"resident memory grew by cycle {cycle}")
            self.assertEqual(counts, base_objects, f"object counts changed by cycle {cycle}")


if __name__ == "__main__":
    unittest.main()
