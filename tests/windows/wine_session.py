"""The module under Wine on a private X display, for the tests in test_under_wine.py.

A private Xvfb on a display number the server picks, a blue-grey root so that anything the
module does not cover shows, and openbox: Wine leaves maximising a window to the window
manager. The Wine prefix lives in the build directory; `prepare` makes it afresh.

    wine_session.py prepare PREFIX     # run once per test run (a ctest fixture)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
from virtual_display import VirtualDisplay, wait_until  # noqa: E402

ROOT_COLOUR = (0x33, 0x66, 0x99)

# Wine's X11 driver draws the frames itself (so a window's X geometry is its whole Windows
# rectangle), the Japanese faces of the designs map to the IPA fonts made to their metrics,
# and +relay traces only the two user32 routines the program declares.
PREFIX_SETTINGS = """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Decorated"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Tahoma"="IPAPGothic"
"MS Shell Dlg"="IPAPGothic"
"MS Sans Serif"="IPAPGothic"
"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af"="IPAPGothic"
"\uff2d\uff33 \u30b4\u30b7\u30c3\u30af"="IPAGothic"

[HKEY_CURRENT_USER\\Software\\Wine\\Debug]
"RelayInclude"="user32.ShowCursor;user32.SystemParametersInfoA"
"""


def find_tool(*names):
    for name in names:
        path = shutil.which(name) or (name if os.path.isabs(name) and os.access(name, os.X_OK) else None)
        if path:
            return path
    raise RuntimeError(f"none of {names} is installed")


WINE = find_tool("wine64", "wine", "/usr/lib/wine/wine64")
WINESERVER = find_tool("wineserver", "/usr/lib/wine/wineserver")


class Display:
    """Xvfb with openbox; the screen's pixels and its windows through the X tools."""

    def __init__(self, width=800, height=600):
        self.width, self.height = width, height
        self.server = VirtualDisplay(width, height, root_colour=ROOT_COLOUR, window_manager=True)
        self.env = self.server.env

    def start(self):
        self.server.start()
        return self

    def stop(self):
        self.server.stop()

    def run(self, command, check=True):
        return subprocess.run(command, env=self.env, check=check, capture_output=True, text=True, timeout=30)

    def windows_named(self, name):
        """Ids of the visible windows whose title is exactly `name`."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], check=False).stdout
        return found.split()

    def focused_window(self):
        return self.run(["xdotool", "getwindowfocus"], check=False).stdout.strip()

    def geometry(self, window):
        """(left, top, width, height) of a window on the screen."""
        values = {}
        for line in self.run(["xwininfo", "-id", window]).stdout.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screenshot(self, save_as=None):
        """The screen as rows of (r, g, b); also written to `save_as` as PNG if given."""
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env, check=True,
                             capture_output=True, timeout=30).stdout
        if save_as:
            subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-",
                            str(save_as)], input=raw, check=True, timeout=30)
        return Screen(self.width, self.height, raw)

    def xdotool(self, *arguments):
        self.run(["xdotool", *arguments])


class Screen:
    def __init__(self, width, height, raw):
        self.width, self.height, self.raw = width, height, raw

    def rows(self):
        """The screen's rows of RGB bytes, top row first."""
        stride = 3 * self.width
        return [self.raw[at:at + stride] for at in range(0, len(self.raw), stride)]


class Wine:
    """Runs the module in the prefix, on the display."""

    def __init__(self, prefix, display):
        self.env = dict(display.env, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def prepare(self):
        prefix = Path(self.env["WINEPREFIX"])
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run([WINE, "wineboot", "-i"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with tempfile.NamedTemporaryFile("w", suffix=".reg", encoding="utf-16", delete=False) as settings:
            settings.write(PREFIX_SETTINGS)
        try:
            subprocess.run([WINE, "regedit", settings.name], env=self.env, check=True, timeout=120,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.unlink(settings.name)
        self.stop()

    def start(self, module, *arguments, relay_trace=None):
        """The module as a running process; with `relay_trace`, Wine's relay trace of its
        user32 calls goes to that file."""
        env = self.env
        stderr = subprocess.DEVNULL
        if relay_trace:
            env = dict(env, WINEDEBUG="+relay")
            stderr = open(relay_trace, "w")
        try:
            return subprocess.Popen([WINE, str(module), *arguments], env=env, stdout=subprocess.DEVNULL,
                                    stderr=stderr)
        finally:
            if relay_trace:
                stderr.close()

    def run(self, program, timeout):
        """Runs a console program to its end; its output comes back as text."""
        return subprocess.run([WINE, str(program)], env=self.env, capture_output=True, text=True, timeout=timeout)

    def stop(self):
        """Ends every process of the prefix, Wine's own desktop among them."""
        subprocess.run([WINESERVER, "-k"], env=self.env, check=False, timeout=60)
        subprocess.run([WINESERVER, "-w"], env=self.env, check=False, timeout=60)


def prepare(prefix):
    display = Display().start()
    try:
        Wine(prefix, display).prepare()
    finally:
        display.stop()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "prepare":
        sys.exit(__doc__)
    started = time.monotonic()
    prepare(Path(sys.argv[2]))
    print(f"Wine prefix {sys.argv[2]} made in {time.monotonic() - started:.1f} s")
