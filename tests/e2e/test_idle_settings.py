"""The idle watcher's settings window, lumitrox-settings, on Xvfb with openbox and a session bus
of its own, driven with clicks and keys as a user drives it: OK sets the login entry and this
session's watcher at once, and only what the user changed; Cancel and Escape change nothing; the
minutes field steps with the keys within 1 to 120 and refuses what it cannot take; a second launch
brings the one window forward; Preview plays the show until a key, About opens the /C window as
the window's own dialog, and a desktop without an idle source gets no switch. Beside it,
lumitrox-idle --enable and --disable change this session's watcher too.

The session's watcher is found as the watchers find each other: through the session's name, an
abstract socket whose holder the kernel tells (idle/session_lock.cpp). A case ends only the
watcher that its own clicks or commands started.
"""

from __future__ import annotations

import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path
from typing import Optional

import harness
from gnome_shell import GnomeShell
from harness import Box, DisplayTestCase, Image, Program
from idle_harness import alive, children_of, idle_program
from session_bus import SessionBus

CAPTION = "Lumitrox Screen Saver"
UNITS = {"h": 3_600_000, "m": 60_000, "s": 1000, "ms": 1}


def milliseconds(delay: str) -> int:
    """A delay as the watcher's command line writes it ("25m", "1h30m"), in the milliseconds that
    the watcher tells on the bus."""
    return sum(int(count) * UNITS[unit] for count, unit in re.findall(r"(\d+)(ms|h|m|s)", delay))
# Places to click in the window's inner area at 96 dpi, in pixels: the design's twips / 15.
SWITCH = (20, 73)
MINUTES = (200, 73)
PREVIEW = (62, 161)
ABOUT = (62, 211)
OK = (298, 211)
CANCEL = (402, 211)
MINUTES_UP = (237, 67)
# The status line, where a refusal stands in dark red.
STATUS = Box(12, 92, 448, 132)
REFUSAL_RED = (0xA0, 0, 0)
DESKTOP_ENTRY = Path(__file__).resolve().parents[2] / "dist" / "lumitrox-settings.desktop"


def settings_program() -> Path:
    return idle_program().with_name("lumitrox-settings")


def command_line(pid: int) -> list[str]:
    try:
        return [part.decode() for part in Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]]
    except OSError:
        return []


def session_watcher(env: dict[str, str]) -> Optional[int]:
    """The process that holds this session's name, or None."""
    name = f"lumitrox-idle/{os.getuid()}/x11:{env['DISPLAY']}"
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(b"\0" + name.encode())
        except OSError:
            return None
        pid, _, _ = struct.unpack("3i", probe.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))
    return pid


def end_process(pid: int) -> None:
    """Ends the process of that pid, through a descriptor that names that process alone."""
    try:
        descriptor = os.pidfd_open(pid)
    except ProcessLookupError:
        return
    try:
        signal.pidfd_send_signal(descriptor, signal.SIGTERM)
        if not select.select([descriptor], [], [], harness.stretched(20))[0]:
            signal.pidfd_send_signal(descriptor, signal.SIGKILL)
    finally:
        os.close(descriptor)


class SettingsWindow:
    """One run of lumitrox-settings, its window found and placed."""

    def __init__(self, case: "SettingsCase", name: str) -> None:
        self.case = case
        self.x = case.x
        self.program: Program = self.x.spawn([str(settings_program())], name, case.env)
        window = self.x.wait_for_window(CAPTION, 30)
        case.assertIsNotNone(window, f"the settings window did not appear\n{self.program.output()}")
        assert window is not None
        self.window = window
        self.box = self.x.window_box(window)

    def click(self, place: tuple[int, int], count: int = 1) -> None:
        self.x.mouse_move(self.box.left + place[0], self.box.top + place[1])
        self.x.xdotool("click", "--repeat", str(count), "1")

    def keys(self, *names: str) -> None:
        self.x.xdotool("windowfocus", "--sync", self.window)
        for name in names:
            self.x.xdotool("key", name)

    def type_minutes(self, minutes: int) -> None:
        """Whatever the field holds, replaced by these minutes, as typed."""
        self.x.xdotool("key", "ctrl+a")
        self.x.xdotool("type", str(minutes))

    def closes(self) -> None:
        self.case.assertExitsWith(self.program, 0, within=60, why="after the window was answered")

    def refusal_shown(self) -> bool:
        """Whether the status line holds the dark red of a refusal."""
        def red_in_status() -> bool:
            shot = self.x.screenshot("status")
            status = shot.crop(Box(self.box.left + STATUS.left, self.box.top + STATUS.top,
                                   self.box.left + STATUS.right, self.box.top + STATUS.bottom))
            return bytes(REFUSAL_RED) in [status[at:at + 3] for at in range(0, len(status), 3)]
        return bool(harness.wait_until(red_in_status, 10))


class SettingsCase(DisplayTestCase):
    window_manager = True

    def setUp(self) -> None:
        super().setUp()
        self.bus = SessionBus(self.out)
        self.addCleanup(self.bus.stop)
        self.config = Path(tempfile.mkdtemp(prefix="lumitrox-config-", dir=self.out))
        self.entry = self.config / "autostart" / "lumitrox-idle.desktop"
        self.env = {**self.x.env, "DBUS_SESSION_BUS_ADDRESS": self.bus.address, "XDG_CONFIG_HOME": str(self.config),
                    "HOME": str(self.config)}
        # Before the bus and the server end: whatever watcher this case's steps left running.
        self.addCleanup(self.end_our_watcher)

    def end_our_watcher(self) -> None:
        pid = session_watcher(self.env)
        if pid is not None and command_line(pid)[:1] == [str(idle_program())]:
            end_process(pid)

    def x_property(self, window: str, name: str) -> str:
        return subprocess.run(["xprop", "-id", window, name], env=self.x.env, capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def open(self, name: str) -> SettingsWindow:
        return SettingsWindow(self, name)

    def run_idle(self, *args: str) -> subprocess.CompletedProcess:
        """lumitrox-idle with these options; its standard error, which a watcher that it starts
        keeps, goes to a log rather than a pipe that would stay open."""
        with open(self.out / "idle-command.log", "ab") as errors:
            result = subprocess.run([str(idle_program()), *args], stdout=subprocess.PIPE, stderr=errors, text=True,
                                    env=self.env, timeout=harness.stretched(60))
        result.stderr = (self.out / "idle-command.log").read_text()
        return result

    def assertWatcherRuns(self, delay: str, why: str) -> int:
        """This session's watcher is ours and counts with that delay, as it says on its own name
        on the bus (a delay changed in place is no longer the one on its command line); its pid."""
        pid = session_watcher(self.env)
        self.assertIsNotNone(pid, f"no watcher runs in this session {why}")
        assert pid is not None
        self.assertEqual(command_line(pid)[:2], [str(idle_program()), "--after"], f"the session's watcher {why}")
        told = subprocess.run(["busctl", f"--address={self.bus.address}", "get-property", "org.lumitrox.Idle",
                               "/org/lumitrox/Idle", "org.lumitrox.Idle", "Delay"], capture_output=True, text=True,
                              timeout=harness.stretched(30))
        self.assertEqual(told.stdout.split()[1:], [str(milliseconds(delay))], f"the session watcher's delay {why}")
        return pid

    def assertNoWatcher(self, why: str) -> None:
        self.assertIsNone(session_watcher(self.env), f"a watcher still runs in this session {why}")

    def assertEntryDelay(self, delay: str) -> None:
        self.assertTrue(self.entry.exists(), "no autostart entry")
        self.assertIn(f"\nExec={idle_program()} --after {delay}\n", self.entry.read_text())

    def entry_state(self) -> Optional[tuple[bytes, int]]:
        return (self.entry.read_bytes(), self.entry.stat().st_mtime_ns) if self.entry.exists() else None


class SettingsWindowTakesEffect(SettingsCase):
    def test_on_a_new_delay_and_off_each_take_effect_at_login_and_in_this_session_at_once(self):
        self.assertNoWatcher("before anything was turned on")
        # On, with the mouse: the switch, 5 in the minutes field, OK.
        settings = self.open("on")
        settings.click(SWITCH)
        settings.click(MINUTES)
        settings.type_minutes(5)
        settings.click(OK)
        settings.closes()
        self.assertEntryDelay("5m")
        first = self.assertWatcherRuns("5m", "once turned on")
        # A new delay, with keys alone: Tab from the switch to the minutes field, 7, Enter.
        settings = self.open("new-delay")
        settings.keys("Tab")
        settings.type_minutes(7)
        settings.keys("Return")
        settings.closes()
        self.assertEntryDelay("7m")
        second = self.assertWatcherRuns("7m", "after the delay changed")
        self.assertEqual(second, first, "the watcher was restarted, and the holds it counted went with it")
        # Off, with keys alone: Space on the switch, Enter for OK.
        settings = self.open("off")
        settings.keys("space", "Return")
        settings.closes()
        self.assertIn("\nHidden=true\n", self.entry.read_text(), "the login entry still starts the watcher")
        self.assertNoWatcher("once turned off")
        self.assertFalse(alive(second), "the watcher still runs once turned off")
        # On again, the switch alone: the minutes kept while off.
        settings = self.open("on-again")
        settings.keys("space", "Return")
        settings.closes()
        self.assertEntryDelay("7m")
        self.assertNotIn("Hidden=true", self.entry.read_text())
        self.assertWatcherRuns("7m", "once turned on again")

    def test_ok_without_a_change_keeps_what_is_set_and_the_running_watcher(self):
        enabled = self.run_idle("--enable", "--after", "25m")
        self.assertEqual(enabled.returncode, 0, enabled.stderr)
        running = self.assertWatcherRuns("25m", "after --enable")
        settings = self.open("unchanged")
        settings.click(OK)
        settings.closes()
        self.assertEntryDelay("25m")
        self.assertEqual(self.assertWatcherRuns("25m", "after OK"), running, "the watcher was restarted for nothing")

    def test_cancel_and_escape_change_nothing(self):
        enabled = self.run_idle("--enable", "--after", "25m")
        self.assertEqual(enabled.returncode, 0, enabled.stderr)
        running = self.assertWatcherRuns("25m", "after --enable")
        entry = self.entry.read_bytes()
        written = self.entry.stat().st_mtime_ns
        for label, answer in [("the Cancel button", lambda window: window.click(CANCEL)),
                              ("Escape", lambda window: window.keys("Escape"))]:
            with self.subTest(label):
                settings = self.open(label.replace(" ", "-"))
                # Off, and another delay: what Cancel must drop.
                settings.click(SWITCH)
                settings.click(MINUTES)
                settings.type_minutes(3)
                answer(settings)
                settings.closes()
                self.assertEqual((self.entry.read_bytes(), self.entry.stat().st_mtime_ns), (entry, written),
                                 "the autostart entry changed")
                self.assertEqual(self.assertWatcherRuns("25m", f"after {label}"), running, "the watcher changed")


class SettingsWindowButtons(SettingsCase):
    def owner_of(self, window: str) -> Optional[int]:
        """The window that this one is a dialog of (WM_TRANSIENT_FOR), or None."""
        told = self.x_property(window, "WM_TRANSIENT_FOR")
        return int(told.split("#")[1], 16) if "window id #" in told else None

    def settings_children(self, settings: SettingsWindow, switch: str) -> list[int]:
        return [pid for pid in children_of(settings.program.proc.pid)
                if alive(pid) and command_line(pid) == [str(harness.config().program), switch]]

    def test_preview_plays_the_show_until_a_key_and_the_window_stays(self):
        settings = self.open("preview")
        settings.click(PREVIEW)
        shows = harness.wait_until(lambda: self.settings_children(settings, "/s"), 30)
        self.assertTrue(shows, f"Preview started no show\n{settings.program.output()}")
        self.assertIsNotNone(self.x.wait_for_screen({"picture"}, 30, "show"), "the show did not draw")
        self.x.key("a")
        self.assertTrue(harness.wait_until(lambda: not alive(shows[0]), 30), "a key did not end the show")
        self.assertStillRuns(settings.program, "after the preview")
        self.assertTrue(self.x.wait_for_window(CAPTION, 30), "the settings window is not shown after the preview")
        settings.keys("Escape")
        settings.closes()

    def test_about_opens_the_configuration_window_as_the_windows_own_dialog(self):
        settings = self.open("about")
        settings.click(ABOUT)
        about = self.x.wait_for_window("Quorvix", 30)
        self.assertIsNotNone(about, f"About opened no window\n{settings.program.output()}")
        assert about is not None
        abouts = self.settings_children(settings, "/c")
        self.assertEqual(len(abouts), 1, "the window is not lumitrox /c")
        self.assertTrue(harness.wait_until(lambda: self.owner_of(about) == int(settings.window), 10),
                        "About's window does not belong to the settings window")
        # Asked again, About comes forward: no second one.
        self.x.xdotool("windowactivate", "--sync", settings.window)
        settings.click(ABOUT)
        self.assertTrue(harness.wait_until(lambda: self.x.xdotool("getactivewindow").strip() == str(int(about)), 10),
                        "About again did not bring its window forward")
        self.assertEqual(self.settings_children(settings, "/c"), abouts, "About again opened another")
        self.x.key("space", about)  # the /C window's OK has the focus; Enter does nothing there
        self.assertTrue(harness.wait_until(lambda: not self.settings_children(settings, "/c"), 30),
                        "the configuration window did not close")
        self.assertStillRuns(settings.program, "after About")
        # Open once more, and the settings window closed: About closes with it.
        settings.click(ABOUT)
        self.assertIsNotNone(self.x.wait_for_window("Quorvix", 30), "About opened no window the second time")
        again = self.settings_children(settings, "/c")
        self.assertTrue(again, "About opened no lumitrox /c the second time")
        settings.click(CANCEL)
        settings.closes()
        self.assertTrue(harness.wait_until(lambda: not alive(again[0]), 30),
                        "About's window stayed after the settings window closed")


class OneSettingsWindow(SettingsCase):
    def launch_again(self, name: str) -> None:
        """A second launch: it brings the first window forward and ends."""
        second = self.x.spawn([str(settings_program())], name, self.env)
        self.assertExitsWith(second, 0, within=30, why="the second launch")
        self.assertEqual(len(self.x.find_windows(CAPTION)), 1, "a second settings window opened")

    def test_a_second_launch_brings_the_window_back_with_the_users_change_kept(self):
        settings = self.open("first")
        settings.click(SWITCH)  # on, not yet confirmed
        self.launch_again("second")
        settings.keys("Return")
        settings.closes()
        self.assertEntryDelay("10m")
        self.assertWatcherRuns("10m", "once turned on in the window brought back")

    def test_a_window_brought_back_shows_what_was_set_meanwhile_and_ok_keeps_it(self):
        settings = self.open("first")
        # Turned on elsewhere while the window stands open, off at ten minutes.
        enabled = self.run_idle("--enable", "--after", "25m")
        self.assertEqual(enabled.returncode, 0, enabled.stderr)
        running = self.assertWatcherRuns("25m", "after --enable")
        self.launch_again("second")
        # Read again: on at 25; three steps up from there.
        settings.keys("Tab", "Up", "Up", "Up", "Return")
        settings.closes()
        self.assertEntryDelay("28m")
        self.assertEqual(self.assertWatcherRuns("28m", "after OK in the window brought back"), running,
                         "the watcher was restarted for its new delay, and the holds it counted went with it")

    def test_ok_in_a_stale_window_does_not_undo_a_change_made_elsewhere(self):
        settings = self.open("stale")
        enabled = self.run_idle("--enable", "--after", "25m")
        self.assertEqual(enabled.returncode, 0, enabled.stderr)
        running = self.assertWatcherRuns("25m", "after --enable")
        written = self.entry_state()
        settings.click(OK)
        settings.closes()
        self.assertEqual(self.entry_state(), written, "OK without a change wrote the login entry")
        self.assertEqual(self.assertWatcherRuns("25m", "after OK"), running, "OK without a change touched the watcher")


class MinutesField(SettingsCase):
    def test_keys_alone_step_the_minutes_and_enter_is_ok(self):
        settings = self.open("keys")
        settings.keys("space", "Tab", "Up", "Up", "Up", "Return")
        settings.closes()
        self.assertEntryDelay("13m")
        self.assertWatcherRuns("13m", "after the keys")

    def test_two_hours_is_the_most_by_typing_by_the_keys_and_by_the_arrows(self):
        for label, steps in [("typed", lambda s: s.type_minutes(120)),
                             ("Up past the most", lambda s: (s.type_minutes(118), s.keys("Up", "Up", "Up"))),
                             ("Page Up past the most", lambda s: (s.type_minutes(115), s.keys("Prior"))),
                             ("the up arrow past the most", lambda s: (s.type_minutes(119), s.click(MINUTES_UP, 2)))]:
            with self.subTest(label):
                settings = self.open(label.replace(" ", "-"))
                if not self.entry.exists() or "Hidden=true" in self.entry.read_text():
                    settings.click(SWITCH)
                settings.click(MINUTES)
                steps(settings)
                settings.click(OK)
                settings.closes()
                self.assertEntryDelay("2h")
                # Back to ten for the next case, on still.
                settings = self.open(f"{label.replace(' ', '-')}-back")
                settings.click(MINUTES)
                settings.type_minutes(10)
                settings.keys("Return")
                settings.closes()
                self.assertEntryDelay("10m")

    def test_what_the_field_cannot_take_is_refused_with_a_line_and_nothing_is_written(self):
        settings = self.open("refused")
        settings.click(SWITCH)
        for typed in ["", "0", "121", "999"]:
            with self.subTest(typed=typed):
                settings.click(MINUTES)
                settings.x.xdotool("key", "ctrl+a", "BackSpace")
                if typed:
                    settings.x.xdotool("type", typed)
                settings.click(OK)
                self.assertTrue(settings.refusal_shown(), "the window did not say what it takes")
                self.assertStillRuns(settings.program, "after OK with a refused number")
                self.assertFalse(self.entry.exists(), "a login entry was written")
                self.assertNoWatcher("after OK with a refused number")
        settings.keys("Escape")
        settings.closes()


class SettingsWindowClass(SettingsCase):
    def test_the_window_class_is_the_one_the_desktop_entry_names(self):
        wanted = [line.split("=", 1)[1] for line in DESKTOP_ENTRY.read_text().splitlines()
                  if line.startswith("StartupWMClass=")]
        self.assertEqual(len(wanted), 1, "the desktop entry names no StartupWMClass")
        settings = self.open("class")
        told = self.x_property(settings.window, "WM_CLASS")
        self.assertRegex(told, r'^WM_CLASS\(STRING\) = "[^"]+", "[^"]+"$')
        self.assertEqual(told.split('"')[3], wanted[0], told)
        settings.keys("Escape")
        settings.closes()


class SettingsWindowSize(SettingsCase):
    def test_keeps_its_designed_size_on_a_scaled_desktop(self):
        """460 x 236 pixels at 96 dpi, as designed: twice as many each way at 200 %."""
        for dots_per_inch, size in [(96, (460, 236)), (144, (690, 354)), (192, (920, 472))]:
            with self.subTest(dots_per_inch=dots_per_inch):
                subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dots_per_inch}\n", env=self.x.env,
                               text=True, check=True, timeout=30)
                settings = self.open(f"at-{dots_per_inch}")
                self.assertEqual((settings.box.width, settings.box.height), size)
                settings.keys("Escape")
                settings.closes()


class SettingsWithoutAnIdleSource(SettingsCase):
    """An X server without the screen-saver extension and a bus without GNOME: nothing tells the
    watcher of idle time, so the window offers no switch, and OK turns nothing on."""

    server_options = ("-extension", "MIT-SCREEN-SAVER")

    def test_offers_no_switch_and_ok_turns_nothing_on(self):
        settings = self.open("no-source")
        self.x.screenshot("no-source")
        settings.click(SWITCH)
        settings.click(OK)
        settings.closes()
        self.assertFalse(self.entry.exists(), "an autostart entry was written")
        self.assertNoWatcher("on a desktop without an idle source")

    def test_enable_writes_the_entry_for_the_next_login_and_says_why_none_runs_now(self):
        result = self.run_idle("--enable", "--after", "5m")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEntryDelay("5m")
        self.assertNoWatcher("on a desktop without an idle source")
        self.assertIn("lumitrox-idle: no watcher can run in this session: no idle source: ", result.stderr)


class EnableAndDisableNow(SettingsCase):
    def test_enable_starts_or_restarts_this_sessions_watcher_and_disable_ends_it(self):
        previous: Optional[int] = None
        # A new delay is taken in place: the same watcher, and the holds it counts, go on.
        for args, delay, started in [(["--enable", "--after", "5m"], "5m", True),
                                     (["--enable", "--after", "5m"], "5m", False),
                                     (["--enable", "--after", "8m"], "8m", False),
                                     (["--disable"], None, True)]:
            with self.subTest(" ".join(args)):
                result = self.run_idle(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                if delay is None:
                    self.assertNoWatcher("after --disable")
                    self.assertIn("no longer runs in this session", result.stdout)
                    self.assertFalse(previous is not None and alive(previous), "the watcher still runs")
                    continue
                self.assertEntryDelay(delay)
                pid = self.assertWatcherRuns(delay, f"after {' '.join(args)}")
                self.assertEqual(pid != previous, started, f"started anew: {pid} after {previous}")
                previous = pid


class SettingsWindowOnGnomeShell(unittest.TestCase):
    """The window under GNOME's own shell (XWayland) at 100, 125 and 200 %: its designed size at
    each, drawn in its own colours, with the desktop's entry found for it. The screenshots stay
    in the case's folder, to be looked at beside GNOME's own settings."""

    OK_BLUE = (0x35, 0x84, 0xE4)

    def setUp(self) -> None:
        if shutil.which("gnome-shell") is None:
            self.skipTest("gnome-shell is not installed")
        self.out = harness.case_folder(self)
        # The entry as the package installs it, its programs where this build has them.
        applications = self.out / "data" / "applications"
        applications.mkdir(parents=True)
        entry = re.sub(r"(?m)^((Try)?Exec)=lumitrox-settings$", rf"\1={settings_program()}", DESKTOP_ENTRY.read_text())
        (applications / DESKTOP_ENTRY.name).write_text(entry)
        self.shell = GnomeShell(self.out, idle_delay=0)
        self.addCleanup(self.shell.stop)
        self.env = {**self.shell.env, "XDG_CONFIG_HOME": str(self.out / "settings-config")}

    def run_x(self, *args: str, text: Optional[str] = None) -> str:
        return subprocess.run(list(args), input=text, env=self.env, capture_output=True, text=True,
                              timeout=harness.stretched(30)).stdout

    def test_keeps_its_designed_size_and_look_at_each_density(self) -> None:
        for percent, dots_per_inch, size in [(100, 96, (460, 236)), (125, 120, (575, 295)), (200, 192, (920, 472))]:
            with self.subTest(percent=percent):
                self.run_x("xrdb", "-nocpp", "-merge", text=f"Xft.dpi: {dots_per_inch}\n")
                program = Program([str(settings_program())], self.env, self.out / f"settings-{percent}.log")
                self.addCleanup(program.stop)
                window = harness.wait_until(lambda: self.run_x("xdotool", "search", "--name", CAPTION).split(), 30)
                self.assertTrue(window, f"the settings window did not appear\n{program.output()}")
                geometry = self.run_x("xdotool", "getwindowgeometry", window[0])
                self.assertIn(f"Geometry: {size[0]}x{size[1]}", geometry)
                shot = self.out / f"settings-{percent}.png"

                def drawn() -> bool:
                    if not self.shell.screenshot(shot):
                        return False
                    ppm = shot.with_suffix(".ppm")
                    subprocess.run(["convert", str(shot), "-depth", "8", str(ppm)], check=True, timeout=60)
                    return Image.from_ppm(ppm.read_bytes(), ppm).share_of(self.OK_BLUE, step=1) > 0

                self.assertTrue(harness.wait_until(drawn, 30, 0.5), f"the shell does not show the window; see {shot}")
                self.run_x("xdotool", "key", "--window", window[0], "Escape")
                self.assertEqual(program.wait_exit(30), 0, program.output())


if __name__ == "__main__":
    harness.main()
