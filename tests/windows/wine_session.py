"""The module under Wine on a private X display, for the tests in test_under_wine.py.

A private Xvfb on a display number the server picks, a blue-grey root so that anything the
module does not cover shows, and openbox: Wine leaves maximising a window to the window
manager. The Wine prefix lives in the build directory; `prepare` makes it afresh.

The module's machine (LUMITROX_MACHINE, amd64 or i386) picks Wine's loader. The i386 module
runs on Wine's 32-bit loader, which this kind of machine only runs through qemu's user-mode
emulator: where that runner is missing, everything here exits with SKIPPED after one line
that says why. LUMITROX_WINE_TIME_FACTOR (default 1) stretches every wait for a slower runner.

    wine_session.py prepare PREFIX     # run once per test run (a ctest fixture)
"""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from virtual_display import VirtualDisplay, wait_until

ROOT_COLOUR = (0x33, 0x66, 0x99)

# Wine's X11 driver draws the frames itself (so a window's X geometry is its whole Windows
# rectangle) and takes the monitors from Xinerama, which the server answers with its RandR 1.5
# monitors (through RandR itself Wine would see only the one output of the virtual screen), the
# Japanese faces of the designs map to the IPA fonts made to their metrics,
# and +relay traces only the two user32 routines the program declares and the calls that hand
# the program's texts and font faces to Windows.
PREFIX_SETTINGS = """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Decorated"="N"
"UseXRandR"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Tahoma"="IPAPGothic"
"MS Shell Dlg"="IPAPGothic"
"MS Sans Serif"="IPAPGothic"
"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af"="IPAPGothic"
"\uff2d\uff33 \u30b4\u30b7\u30c3\u30af"="IPAGothic"

[HKEY_CURRENT_USER\\Software\\Wine\\Debug]
"RelayInclude"="user32.ShowCursor;user32.SystemParametersInfoA;user32.MessageBoxW;user32.CreateWindowExW;user32.DrawTextW;gdi32.CreateFontW"
"""


# Wine's own loaders, called directly: once the 32-bit Wine is installed, the `wine` command
# starts every program, 64-bit ones too, through the emulated 32-bit loader.
LOADERS = {"amd64": "/usr/lib/wine/wine64", "i386": "/usr/lib/wine/wine"}
WINESERVER = "/usr/lib/wine/wineserver"
MACHINE = os.environ.get("LUMITROX_MACHINE", "amd64")
WINE = LOADERS[MACHINE]
TIME_FACTOR = float(os.environ.get("LUMITROX_WINE_TIME_FACTOR", "1"))
# What ctest counts as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77


def runner_missing():
    """Why the module's machine cannot run here, or None when it can."""
    if not os.access(WINE, os.X_OK):
        return f"{WINE} is not installed"
    try:
        subprocess.run([WINE, "--version"], check=True, capture_output=True, timeout=60 * TIME_FACTOR)
    except (OSError, subprocess.SubprocessError) as error:
        return f"{WINE} does not run ({error})"
    return None


def exit_if_runner_missing():
    reason = runner_missing()
    if reason:
        print(f"SKIPPED: the {MACHINE} module cannot run under Wine here: {reason}; "
              "tools/install-deps.sh sets up its runner as root", flush=True)
        sys.exit(SKIPPED)


class Display:
    """Xvfb with openbox (or with no window manager); the screen's pixels and its windows
    through the X tools."""

    def __init__(self, width=800, height=600, server_options=(), window_manager=True):
        self.width, self.height = width, height
        self.server = VirtualDisplay(width, height, root_colour=ROOT_COLOUR, window_manager=window_manager,
                                     server_options=server_options)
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
    """Runs programs in the prefix, on the display, with one of Wine's loaders."""

    def __init__(self, prefix, display, loader=WINE):
        self.loader = loader
        self.env = dict(display.env, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def prepare(self):
        prefix = Path(self.env["WINEPREFIX"])
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run([self.loader, "wineboot", "-i"], env=self.env, check=True, timeout=300 * TIME_FACTOR,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with tempfile.NamedTemporaryFile("w", suffix=".reg", encoding="utf-16", delete=False) as settings:
            settings.write(PREFIX_SETTINGS)
        try:
            subprocess.run([self.loader, "regedit", settings.name], env=self.env, check=True, timeout=120 * TIME_FACTOR,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.unlink(settings.name)
        self.stop()

    def start(self, module, *arguments, relay_trace=None, display=None, log=None):
        """The module as a running process; with `relay_trace`, Wine's relay trace of its
        user32 calls goes to that file; with `display`, it connects there (a relay to the
        prefix's display) instead; with `log` (and no trace), what Wine and Xlib write to the
        error output (a lost X connection, say) goes there."""
        env = dict(self.env, DISPLAY=display) if display else self.env
        if relay_trace:
            env = dict(env, WINEDEBUG="+relay")
        output = relay_trace or log
        stderr = open(output, "w") if output else subprocess.DEVNULL
        try:
            return subprocess.Popen([self.loader, str(module), *arguments], env=env, stdout=subprocess.DEVNULL,
                                    stderr=stderr)
        finally:
            if output:
                stderr.close()

    def end(self, process):
        """Ends a program of the prefix that still runs, and waits until Wine has let go of all
        it held (its windows, its instance mutex): killed, a program leaves that to the server,
        which would otherwise still hold them when the next copy starts."""
        if process.poll() is None:
            process.kill()
            process.wait(60)
            self.stop()

    def run(self, program, timeout):
        """Runs a console program to its end; its output comes back as text."""
        return subprocess.run([self.loader, str(program)], env=self.env, capture_output=True, text=True, timeout=timeout)

    def keep_server(self):
        """Starts the prefix's wineserver to stay up until `stop`: on its own it ends with the
        last program, and the next program would wait for a new one and a new desktop."""
        subprocess.run([WINESERVER, "-p"], env=self.env, check=True, timeout=60)

    def stop(self):
        """Ends every process of the prefix, Wine's own desktop among them."""
        subprocess.run([WINESERVER, "-k"], env=self.env, check=False, timeout=60)
        subprocess.run([WINESERVER, "-w"], env=self.env, check=False, timeout=60)


class EndsWhatItStarts:
    """For a test case: each program handed to `started` ends with the subtest that started it,
    or with the test when it was started outside any subtest, whatever their outcome. A show left
    running by a failed case would be the previous instance of the next case's copy, which then
    ends at once."""

    def started(self, wine, process):
        if not hasattr(self, "_running"):
            self._running = []
            self.addCleanup(self._end_since, 0)
        self._running.append((wine, process))
        return process

    @contextlib.contextmanager
    def subTest(self, *arguments, **parameters):
        running = len(getattr(self, "_running", ()))
        with super().subTest(*arguments, **parameters):
            try:
                yield
            finally:
                self._end_since(running)

    def _end_since(self, first):
        running = getattr(self, "_running", [])
        for wine, process in running[first:]:
            wine.end(process)
        del running[first:]


def prepare(prefix):
    display = Display().start()
    try:
        Wine(prefix, display).prepare()
    finally:
        display.stop()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "prepare":
        sys.exit(__doc__)
    exit_if_runner_missing()
    started = time.monotonic()
    prepare(Path(sys.argv[2]))
    print(f"Wine prefix {sys.argv[2]} made in {time.monotonic() - started:.1f} s")
