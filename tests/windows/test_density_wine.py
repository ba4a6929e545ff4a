"""The module under Wine with its screen density set (LogPixels, what winecfg's "Screen
resolution" writes). Wine scales no program's windows itself and tells every program the density
it is set to, so at 192 dpi the module draws its designs at twice their 96-dpi pixels: the
dialog's inner area 620 x 270 and centred, its title and credit drawn twice as large inside it,
Lumi twice as large in the show, which a key still ends. The setting is put back to 96 dpi after each case, for the other tests of the prefix.

Run by ctest with the environment of test_under_wine.py:

    test_density_wine.py [-v]
"""
import unittest
from pathlib import Path

from test_under_wine import ARTIFACTS, EXIT_TIMEOUT, MODULE, PREFIX, bounding_box, read_frame
from wine_session import Display, Wine, exit_if_runner_missing, wait_until

# The dialog's inner area at 96 dpi.
DIALOG = (310, 135)
# The title's place in the dialog's inner area, in twips: left, top, width, height.
TITLE_TWIPS = (720, 240, 3735, 375)


def ink_box(rows, box, ink):
    """(left, top, right, bottom), exclusive, around the pixels inside box (left, top, right,
    bottom) whose colour ink takes for text; None if there are none."""
    left, top, right, bottom = box[2], box[3], box[0], box[1]
    for y in range(box[1], box[3]):
        row = rows[y]
        for x in range(box[0], box[2]):
            if ink(row[3 * x:3 * x + 3]):
                left, top, right, bottom = min(left, x), min(top, y), max(right, x + 1), max(bottom, y + 1)
    return (left, top, right, bottom) if right > left else None


def dark(pixel):
    return max(pixel) < 96


def blue(pixel):
    return pixel[2] >= 160 and max(pixel[0], pixel[1]) < 96


def set_density(wine, dots_per_inch):
    """LogPixels for the prefix's user, read by Wine when its desktop starts. Written into the
    prefix's registry file while no Wine process runs (the wineserver writes the file back as it
    ends): no Wine program of its own to start, wait for and fail on a busy machine."""
    wine.stop()
    registry = Path(wine.env["WINEPREFIX"]) / "user.reg"
    lines = registry.read_text(encoding="utf-8", errors="surrogateescape").splitlines(keepends=True)
    value = f'"LogPixels"=dword:{dots_per_inch:08x}\n'
    key = next(index for index, line in enumerate(lines) if line.startswith("[Control Panel\\\\Desktop] "))
    end = next((index for index in range(key + 1, len(lines)) if lines[index].startswith("[")), len(lines))
    found = [index for index in range(key + 1, end) if lines[index].startswith('"LogPixels"=')]
    if found:
        lines[found[0]] = value
    else:
        lines.insert(key + 1, value)
    registry.write_text("".join(lines), encoding="utf-8", errors="surrogateescape")


class DensityUnderWine(unittest.TestCase):
    def setUp(self):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        self.display = Display(1920, 1080).start()
        self.addCleanup(self.display.stop)
        self.wine = Wine(PREFIX, self.display)
        self.addCleanup(lambda: set_density(self.wine, 96))

    def start(self, *arguments):
        process = self.wine.start(MODULE, *arguments)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def window(self, name):
        windows = wait_until(lambda: self.display.windows_named(name), EXIT_TIMEOUT)
        self.assertTrue(windows, f"no window titled {name!r}")
        return windows[0]

    def test_the_dialog_takes_twice_its_pixels_at_192_dpi_centred(self):
        sizes = {}
        for dpi in (96, 192):
            with self.subTest(f"{dpi} dpi"):
                set_density(self.wine, dpi)
                process = self.start("/C")
                dialog = self.window("Quorvix")
                left, top, width, height = self.display.geometry(dialog)
                print(f"{dpi} dpi: the dialog stands at {left}, {top}, {width} x {height}")
                self.assertLessEqual(abs(left - (1920 - width) / 2), 1, "not centred across")
                self.assertLessEqual(abs(top - (1080 - height) / 2), 1, "not centred down")
                sizes[dpi] = (width, height)
                self.display.screenshot(ARTIFACTS / f"dialog-{dpi}-dpi.png")
                process.kill()
                process.wait(EXIT_TIMEOUT)
                self.wine.stop()
        # Wine's frame keeps its width across (its title bar grows with its font): the inner
        # area takes the rest.
        self.assertEqual(sizes[192][0] - sizes[96][0], DIALOG[0], "the inner area's width at 192 dpi")
        self.assertGreaterEqual(sizes[192][1] - sizes[96][1], DIALOG[1], "the inner area's height at 192 dpi")

    def test_the_dialogs_texts_are_twice_as_large_at_192_dpi_inside_the_window(self):
        texts = {}
        for dpi in (96, 192):
            with self.subTest(f"{dpi} dpi"):
                set_density(self.wine, dpi)
                process = self.start("/C")
                left, top, width, height = self.display.geometry(self.window("Quorvix"))
                factor = dpi / 96
                # The inner area ends the frame's border above the window's bottom, as wide as at the
                # sides; the title bar takes the rest above it.
                border = (width - round(DIALOG[0] * factor)) // 2
                inner = (left + border, top + height - border - round(DIALOG[1] * factor),
                         left + width - border, top + height - border)
                title = tuple(round(twips * factor / 15) for twips in TITLE_TWIPS)
                places = {"the title": ((inner[0] + title[0], inner[1] + title[1], inner[0] + title[0] + title[2],
                                         inner[1] + title[1] + title[3]), dark),
                          "the credit": (inner, blue)}

                seen = []

                def drawn():
                    """Every text, once two pictures in a row show them alike: none is half drawn."""
                    rows = self.display.screenshot().rows()
                    seen.append({name: ink_box(rows, place, ink) for name, (place, ink) in places.items()})
                    settled = len(seen) > 1 and seen[-1] == seen[-2] and all(seen[-1].values())
                    return seen[-1] if settled else None

                found = wait_until(drawn, EXIT_TIMEOUT)
                self.display.screenshot(ARTIFACTS / f"dialog-texts-{dpi}-dpi.png")
                self.assertIsNotNone(found, f"not every text drawn in {places}")
                for name, box in found.items():
                    print(f"{dpi} dpi: {name} drawn at {box}, the inner area at {inner}")
                    self.assertTrue(inner[0] < box[0] and box[2] < inner[2] and inner[1] < box[1] and box[3] < inner[3],
                                    f"{name} at {box} reaches past the inner area {inner}")
                texts[dpi] = found
                process.kill()
                process.wait(EXIT_TIMEOUT)
                self.wine.stop()
        for name in texts.get(96, {}):
            for extent, (start, end) in (("width", (0, 2)), ("height", (1, 3))):
                sizes = [texts[dpi][name][end] - texts[dpi][name][start] for dpi in (96, 192)]
                self.assertAlmostEqual(sizes[1] / sizes[0], 2, delta=0.3,
                                       msg=f"the {extent} of {name} at 192 dpi against 96 dpi: {sizes}")

    def test_lumi_is_twice_as_large_at_192_dpi_and_a_key_ends_the_show(self):
        set_density(self.wine, 192)
        drawn = [bounding_box(read_frame(name)) for name in ("idle-a.bmp", "idle-b.bmp")]
        sizes = {(right - left + 1, bottom - top + 1) for left, top, right, bottom in drawn}
        self.display.xdotool("mousemove", "1900", "1060")
        process = self.start("/S")
        window = self.window("Form1")

        def twice_a_pose():
            box = bounding_box(self.display.screenshot().rows())
            if box is None:
                return None
            size = (box[2] - box[0] + 1, box[3] - box[1] + 1)
            return box if any(abs(size[0] - 2 * w) <= 2 and abs(size[1] - 2 * h) <= 2 for w, h in sizes) else None

        seen = wait_until(twice_a_pose, EXIT_TIMEOUT)
        self.display.screenshot(ARTIFACTS / "show-192-dpi.png")
        self.assertIsNotNone(seen, f"no pose twice its size {sorted(sizes)} on the screen")
        self.display.xdotool("windowactivate", "--sync", window)
        self.assertTrue(wait_until(lambda: self.display.focused_window() == window, EXIT_TIMEOUT),
                        "the window never got the keyboard")
        self.display.xdotool("key", "a")
        self.assertEqual(process.wait(EXIT_TIMEOUT), 0)


if __name__ == "__main__":
    exit_if_runner_missing()
    unittest.main()
