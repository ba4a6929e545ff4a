"""lumitrox-idle on a plain X server (Xvfb) with a session bus of its own: the show comes after
the idle time the X server counts, input puts it off, a key ends it and the count starts again,
and players' holds through org.freedesktop.ScreenSaver, which the watcher owns here, keep it off.
Input goes through the server (xdotool), as a user's does."""

from __future__ import annotations

import contextlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable

import harness
from harness import DisplayTestCase
from idle_harness import IdleWatcher, InhibitClient, Show, ShowChecks, boottime, idle_program, start_logind
from session_bus import SessionBus, read_line

# What logind's stand-in is told to take the session away and back, and what the watcher says.
LOGIND_AWAY = [("lock", "unlock", "logind says the session is locked"),
               ("inactive", "active", "the session is not in the foreground")]

AFTER = 2.0


class IdleOnX(ShowChecks, DisplayTestCase):
    SHOW_WITHIN = 20 + AFTER

    def setUp(self) -> None:
        super().setUp()
        self.bus = SessionBus(self.out)
        self.addCleanup(self.bus.stop)
        self.env = {**self.x.env, "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        self.clients: list[InhibitClient] = []

    def start_watcher(self, after: float = AFTER, name: str = "idle") -> IdleWatcher:
        watcher = IdleWatcher(self.env, self.out / f"{name}.log", f"{int(after * 1000)}ms")
        self.addCleanup(watcher.stop)
        self.assertTrue(watcher.wait_for_line("idle: counting from now"), f"the watcher did not start\n{watcher.output()}")
        return watcher

    def client(self) -> InhibitClient:
        client = InhibitClient(self.env, self.out / f"client-{len(self.clients)}.err")
        self.clients.append(client)
        self.addCleanup(client.stop)
        return client

    def nudge(self, step: int = 0) -> None:
        """A small move of the pointer, as a mouse makes it (relative motion through the server's
        input path; a warp of the pointer is no one's input)."""
        offset = "20" if step % 2 == 0 else "-20"
        self.x.xdotool("mousemove_relative", "--", offset, offset)

    def assertShowEnded(self, watcher: IdleWatcher, show: Show, why: str) -> None:
        self.assertTrue(watcher.wait_for_show_end(show, 20), f"the show still runs {why}")
        self.assertTrue(watcher.wait_for_line("idle: the show ended"), f"the watcher did not see the show end\n{watcher.output()}")

    def assertShowStoodDown(self, watcher: IdleWatcher, show: Show, why: str) -> None:
        self.assertTrue(watcher.wait_for_show_end(show, 20), f"the show still runs {why}")
        self.assertTrue(watcher.wait_for_line("idle: ending the show"), f"the watcher did not end the show\n{watcher.output()}")

    def test_the_show_starts_after_the_idle_time_and_not_before(self):
        started = boottime()
        watcher = self.start_watcher()
        show = self.show_of(watcher, "after the idle time")
        self.assertNotBefore(show, started, AFTER, "the watcher started")
        self.assertEqual(show.command, [str(idle_program().with_name("lumitrox")), "/s"],
                         "the show is not the lumitrox beside the watcher")

    def test_input_before_the_time_restarts_the_count_and_the_show_comes_the_idle_time_after_it(self):
        after = 8.0
        watcher = self.start_watcher(after)
        counting = boottime()
        # Pointer moves one and two seconds into the count, each before the idle time. The show
        # is due the idle time after the last one: the watcher, which woke at the end of its first
        # count to find the seat left for less, waits only the rest, not a whole idle time again
        # (which would bring the show 14 s after the last move, not 8).
        inputs: list[tuple[float, float]] = []
        for step in range(1, 3):
            while boottime() < counting + step:
                time.sleep(0.02)
            before = boottime()
            self.nudge(step)
            inputs.append((before, boottime()))
        show = self.show_of(watcher, "once the input stopped")
        # The last input made before the show started is the one the count starts from; the
        # server has counted it by the time the move's command has returned.
        last = max(((before, done) for before, done in inputs if done <= show.started), default=(counting, counting))
        self.assertNotBefore(show, last[0], after, "the last input before it")
        self.assertOnTime(show, last[1], after, "the last input before it")

    def test_a_key_ends_the_show_and_the_count_starts_again(self):
        watcher = self.start_watcher()
        first = self.show_of(watcher, "at first")
        self.assertIsNotNone(self.x.wait_for_screen({"picture"}, 15, "show"), "the show did not draw")
        pressed = boottime()
        self.x.key("a")
        self.assertShowEnded(watcher, first, "after a key")
        second = self.show_of(watcher, "after the first ended", not_pid=first.pid)
        self.assertNotBefore(second, pressed, AFTER, "the key that ended the first")

    def test_the_servers_saver_ends_the_show_none_starts_while_it_is_on_and_input_counts_again(self):
        """The X server's own saver is what lockers such as xss-lock follow: it comes at its time
        over the show, the show then ends, and the count starts again once input turns it off."""
        self.x.xset("s", "6", "0")
        self.x.xset("s", "reset")
        watcher = self.start_watcher(after=1.0)
        first = self.show_of(watcher, "at first")
        self.assertTrue(watcher.wait_for_line("idle: the X server's saver is on: standing down", timeout=30),
                        f"the watcher did not see the saver come on\n{watcher.output()}")
        self.assertShowStoodDown(watcher, first, "once the server's saver came on")
        self.assertEqual(self.x.saver_state(), "on", "the saver did not stay on")
        # Three times the idle time without input, the saver still on: no show.
        self.assertIsNone(watcher.wait_for_show(3, not_pid=first.pid), "a show started while the saver was on")
        back = boottime()
        self.nudge()
        self.assertTrue(watcher.wait_for_line("idle: the X server's saver is on: no longer"),
                        f"the watcher did not see the saver go\n{watcher.output()}")
        second = self.show_of(watcher, "after the return", not_pid=first.pid)
        self.assertNotBefore(second, back, 1.0, "the input that ended the saver")

    def logind(self) -> Callable[[str], None]:
        """logind's stand-in on a system bus of the case's own, which the watcher then uses; the
        function it gives sets the session's state by one of the stand-in's lines."""
        system, logind = start_logind(self, self.out)

        def tell(command: str) -> None:
            assert logind.stdin is not None
            logind.stdin.write(f"{command}\n".encode())
            logind.stdin.flush()
            self.assertEqual(read_line(logind, 20), "ok", f"logind's stand-in did not {command}")

        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = system.address
        return tell

    def test_a_session_that_logind_says_is_locked_or_inactive_ends_the_show_and_its_return_counts_again(self):
        tell = self.logind()
        after = 2.0
        watcher = self.start_watcher(after)
        self.assertIn("idle: following logind's lock of this session", watcher.output().splitlines())
        show = self.show_of(watcher, "at first")
        for away, back, reason in LOGIND_AWAY:
            with self.subTest(away):
                tell(away)
                self.assertShowStoodDown(watcher, show, f"once logind said {away}")
                self.assertTrue(watcher.wait_for_line(f"idle: {reason}: standing down"), watcher.output())
                self.assertIsNone(watcher.wait_for_show(3 * after, not_pid=show.pid), f"a show started while {away}")
                returned = boottime()
                tell(back)
                self.assertTrue(watcher.wait_for_line(f"idle: {reason}: no longer"), watcher.output())
                next_show = self.show_of(watcher, f"after {back}", not_pid=show.pid)
                self.assertNotBefore(next_show, returned, after, back)
                show = next_show

    def test_a_watcher_started_while_logind_says_locked_or_inactive_starts_no_show_until_its_return(self):
        tell = self.logind()
        after = 2.0
        for away, back, reason in LOGIND_AWAY:
            with self.subTest(away):
                tell(away)
                watcher = self.start_watcher(after, f"idle-{away}")
                self.assertTrue(watcher.wait_for_line(f"idle: {reason}: standing down"), watcher.output())
                self.assertIsNone(watcher.wait_for_show(3 * after), f"a show started while {away}")
                returned = boottime()
                tell(back)
                show = self.show_of(watcher, f"after {back}")
                self.assertNotBefore(show, returned, after, back)
                watcher.stop()

    def test_xss_lock_runs_its_locker_at_its_time_while_the_show_plays(self):
        locked = self.out / "locked"
        self.x.xset("s", "5", "0")
        self.x.xset("s", "reset")
        watcher = self.start_watcher(after=1.0)
        show = self.show_of(watcher, "at first")
        # xss-lock runs the locker, then gives up on its own without logind: only the locker counts.
        locker = self.x.spawn(["xss-lock", "--", "touch", str(locked)], "xss-lock")
        self.addCleanup(locker.stop)
        self.assertTrue(harness.wait_until(locked.exists, 30), "xss-lock never ran its locker while the show played")
        self.assertShowStoodDown(watcher, show, "once the locker ran")

    def test_xautolock_runs_its_locker_at_its_time_while_the_show_plays(self):
        locked = self.out / "locked"
        watcher = self.start_watcher(after=1.0)
        started = boottime()
        locker = self.x.spawn(["xautolock", "-time", "1", "-locker", f"touch {locked}"], "xautolock")
        self.addCleanup(locker.stop)
        self.show_of(watcher, "at first")
        self.assertTrue(harness.wait_until(locked.exists, 120), "xautolock never ran its locker while the show played")
        self.assertGreaterEqual(boottime() - started, 55, "the locker ran before its minute")
        self.assertIsNotNone(watcher.current_show(), "the show had ended before the locker ran")

    def xdg_screensaver(self, command: str, window: str) -> None:
        """xdg-screensaver as a player runs it; on a desk it does not know, it switches the X
        server's saver off and, at the resume, on again. The helper it leaves to watch the window
        runs in a process group of its own, which the case ends."""
        run = subprocess.Popen(["xdg-screensaver", command, window], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
        _, errors = run.communicate(timeout=30)
        self.assertEqual(run.returncode, 0, errors)
        self.addCleanup(self._end_group, run.pid)

    @staticmethod
    def _end_group(group: int) -> None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(group, signal.SIGTERM)

    def test_xdg_screensaver_suspend_holds_the_show_off_and_resume_lets_it_come(self):
        self.x.xset("s", "600", "0")
        player = self.x.host_window(harness.Box(0, 0, 320, 240), (0x20, 0x40, 0x60))
        after = 2.0
        watcher = self.start_watcher(after)
        self.xdg_screensaver("suspend", player.id)
        self.assertEqual(self.x.saver_state(), "disabled", "xdg-screensaver did not switch the server's saver off")
        self.assertTrue(watcher.wait_for_line("idle: the X server's saver is switched off: standing down"),
                        f"the watcher did not see the saver switched off\n{watcher.output()}")
        self.assertIsNone(watcher.wait_for_show(3 * after), "a show started while a player held the saver off")
        resumed = boottime()
        self.xdg_screensaver("resume", player.id)
        show = self.show_of(watcher, "after the resume")
        self.assertNotBefore(show, resumed, after, "the resume")

    def test_a_held_inhibitor_keeps_the_show_off_and_its_release_lets_it_come(self):
        watcher = self.start_watcher()
        client = self.client()
        cookie = client.ask("inhibit player").get("cookie")
        self.assertIsNotNone(cookie, "Inhibit gave no cookie")
        self.assertTrue(watcher.wait_for_line("idle: held off by 1 inhibitor"), f"not held off\n{watcher.output()}")
        # Input and another idle time: still held off, and no show in all that time.
        self.nudge()
        self.assertTrue(watcher.wait_for_line("idle: held off by 1 inhibitor", 2), f"not held off again\n{watcher.output()}")
        self.assertIsNone(watcher.current_show(), "a show runs while a player holds the screen saver off")
        self.assertEqual(watcher.lines("idle: starting the show"), 0, watcher.output())
        released = boottime()
        self.assertEqual(client.ask(f"uninhibit {cookie}"), {"ok": True})
        show = self.show_of(watcher, "after the release")
        self.assertNotBefore(show, released, AFTER, "the release")

    def test_a_holder_that_leaves_the_bus_no_longer_holds_the_show_off(self):
        watcher = self.start_watcher()
        client = self.client()
        for _ in range(2):
            self.assertIn("cookie", client.ask("inhibit player"))
        self.assertTrue(watcher.wait_for_line("idle: held off by 2 inhibitors"), f"not held off\n{watcher.output()}")
        left = boottime()
        client.kill()
        show = self.show_of(watcher, "after the holder crashed")
        self.assertNotBefore(show, left, AFTER, "the holder left")
        self.assertTrue(watcher.wait_for_line(f"idle: {client.name} left the bus"), watcher.output())

    def test_bad_calls_get_errors_and_a_flood_of_holds_is_bounded(self):
        watcher = self.start_watcher()
        first, second = self.client(), self.client()
        cookie = first.ask("inhibit player")["cookie"]
        invalid = "org.freedesktop.DBus.Error.InvalidArgs"
        for command, error in [("uninhibit 4000000", invalid), (f"uninhibit {cookie}", invalid),
                               ("wrong", invalid), ("unknown", "org.freedesktop.DBus.Error.UnknownMethod")]:
            with self.subTest(command):
                # The second client's release of the first one's cookie is refused too.
                self.assertEqual(second.ask(command), {"error": error})
        flood = second.ask("flood 1000", timeout=120)
        self.assertEqual(flood, {"cookies": 64, "errors": {"org.freedesktop.DBus.Error.LimitsExceeded": 936}})
        self.assertTrue(watcher.wait_for_line("idle: held off by 65 inhibitors"), f"not held off\n{watcher.output()}")
        # A second flood adds nothing: what a caller can make it hold is bounded.
        self.assertEqual(second.ask("flood 100", timeout=60),
                         {"cookies": 0, "errors": {"org.freedesktop.DBus.Error.LimitsExceeded": 100}})
        self.assertEqual(first.ask(f"uninhibit {cookie}"), {"ok": True})
        left = boottime()
        second.kill()
        show = self.show_of(watcher, "once every hold was given back")
        self.assertNotBefore(show, left, AFTER, "the last holder left")

    def test_a_flood_of_callers_is_bounded_and_a_place_frees_when_one_leaves(self):
        # A long idle time: no show comes during the case.
        watcher = self.start_watcher(3600)
        many = self.client()
        limits = "org.freedesktop.DBus.Error.LimitsExceeded"
        self.assertEqual(many.ask("callers 300", timeout=300), {"cookies": 256, "errors": {limits: 44}})
        late = self.client()
        self.assertEqual(late.ask("inhibit player"), {"error": limits}, "a caller past the limit was taken")
        left = many.ask("leave 1")["left"]
        self.assertTrue(watcher.wait_for_line(f"idle: {left[0]} left the bus"), watcher.output())
        self.assertIn("cookie", late.ask("inhibit player"), "the place of a caller that left was not freed")
        self.assertEqual(many.ask("callers 1"), {"cookies": 0, "errors": {limits: 1}})

    def test_a_second_watcher_in_the_same_session_refuses_and_another_session_has_its_own(self):
        first = self.start_watcher(name="first")
        second = IdleWatcher(self.env, self.out / "second.log", "2s")
        self.addCleanup(second.stop)
        self.assertExitsWith(second, 1, within=10)
        self.assertEqual(second.output(), "lumitrox-idle already runs in this session\n")
        self.assertStillRuns(first, "after a second watcher was refused")
        with self.fresh_display("another session") as other:
            elsewhere = IdleWatcher(other.env, self.out / "elsewhere.log", "1h")
            self.addCleanup(elsewhere.stop)
            self.assertTrue(elsewhere.wait_for_line("idle: counting from now"),
                            f"a watcher of another display was refused\n{elsewhere.output()}")
            elsewhere.stop()

    def test_a_termination_signal_ends_the_watcher_and_its_show(self):
        for signal_name in ("SIGTERM", "SIGINT", "SIGHUP"):
            with self.subTest(signal_name):
                watcher = self.start_watcher(name=signal_name)
                show = self.show_of(watcher, "to be ended")
                watcher.proc.send_signal(getattr(signal, signal_name))
                self.assertExitsWith(watcher, 0, within=20)
                self.assertTrue(watcher.wait_for_show_end(show, 5), "the show outlived its watcher")

    def test_a_show_that_crashes_counts_as_ended(self):
        watcher = self.start_watcher()
        first = self.show_of(watcher, "to crash")
        crashed = boottime()
        # An abort, which a build with sanitizers leaves to the system as the plain build does.
        os.kill(first.pid, signal.SIGABRT)
        self.assertShowEnded(watcher, first, "after it crashed")
        self.assertIn(f"idle: the show's process ended (killed by signal {int(signal.SIGABRT)})", watcher.output())
        second = self.show_of(watcher, "after a crash", not_pid=first.pid)
        self.assertNotBefore(second, crashed, AFTER, "the crash")

    def test_a_watcher_whose_show_is_gone_ends_with_one_line(self):
        """As after its package was removed while it ran: at the idle time its show's program is
        no longer there, and the watcher ends instead of trying again every round."""
        with tempfile.TemporaryDirectory() as folder:
            copy = Path(folder) / "lumitrox-idle"
            shutil.copy2(idle_program(), copy)
            watcher = IdleWatcher(self.env, self.out / "gone.log", f"{int(AFTER * 1000)}ms", command=[str(copy)])
            self.addCleanup(watcher.stop)
            self.assertExitsWith(watcher, 1, within=20 + AFTER)
        line = f"lumitrox-idle: the show {folder}/lumitrox is gone (was Lumitrox removed?): the watcher ends"
        # The one line it says without --verbose.
        said = [text for text in watcher.output().splitlines() if text.startswith("lumitrox-idle: ")]
        self.assertEqual(said, [line], watcher.output())
        self.assertEqual(watcher.lines("idle: starting the show"), 1, "it tried more than once")

    def test_the_watcher_ends_with_its_x_server_or_its_session_bus(self):
        # The bus first: without it the watcher still runs on the X server.
        for label, end, line in [
                ("session bus", lambda: self.bus.stop(), "the session bus connection closed"),
                ("X server", lambda: self.x.server.stop(), "the X server's idle time is gone (its server ended)")]:
            with self.subTest(label):
                watcher = self.start_watcher(name=label.replace(" ", "-"))
                end()
                self.assertExitsWith(watcher, 1, within=20)
                self.assertEqual(watcher.output().splitlines()[-1], f"lumitrox-idle: {line}")


class IdleCommandLine(DisplayTestCase):
    display_in_setup = False

    def run_idle(self, *args: str, env: dict[str, str] | None = None) -> subprocess.CompletedProcess:
        return subprocess.run([str(idle_program()), *args], capture_output=True, text=True, timeout=harness.stretched(30),
                              env={"PATH": os.environ["PATH"]} if env is None else env)

    BAD = [(["--after", "10"], "'10' is not a duration"), (["--after"], "--after needs a duration"),
           (["--after=0s"], "'0s' is not a duration"), (["--after", "8d"], "'8d' is not a duration"),
           (["--bogus"], "'--bogus' is not an option"), (["/s"], "'/s' is not an option"),
           (["--after", "144115188075855873h"], "'144115188075855873h' is not a duration"),
           (["--enable", "--disable"], "--enable and --disable contradict each other"),
           (["--disable", "--enable"], "--enable and --disable contradict each other")]

    def test_bad_arguments_say_what_is_wrong_in_one_line_with_status_2(self):
        for args, start in self.BAD:
            with self.subTest(" ".join(args)):
                result = self.run_idle(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertRegex(result.stderr, rf"^lumitrox-idle: {re.escape(start)}[^\n]*\n$")

    def test_help_and_version(self):
        help_text = self.run_idle("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("--after DURATION", help_text.stdout)
        version = self.run_idle("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^lumitrox-idle \d+\.\d+\n$")

    def test_a_session_without_an_idle_source_says_what_is_missing(self):
        with tempfile.TemporaryDirectory() as runtime:
            bare = {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": runtime, "DBUS_SESSION_BUS_ADDRESS": f"unix:path={runtime}/none"}
            for label, env, missing in [("nothing", bare, "no X server (DISPLAY is not set)"),
                                        ("a display that is not there", {**bare, "DISPLAY": ":4321"},
                                         "cannot reach the X server :4321")]:
                with self.subTest(label):
                    result = self.run_idle("--after", "1s", env=env)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertRegex(result.stderr, r"^lumitrox-idle: no idle source: [^\n]*\n$")
                    self.assertIn(missing, result.stderr)
                    self.assertIn("no GNOME idle monitor (no session bus to find it on)", result.stderr)

    def test_enable_starts_it_at_every_login_and_disable_stops_that(self):
        with tempfile.TemporaryDirectory() as config:
            env = {"PATH": os.environ["PATH"], "XDG_CONFIG_HOME": config, "HOME": "/nonexistent"}
            entry = Path(config) / "autostart" / "lumitrox-idle.desktop"
            for after, written in [("5m", "5m"), ("90s", "1m30s")]:
                with self.subTest(after):
                    result = self.run_idle("--enable", "--after", after, env=env)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn(str(entry), result.stdout)
                    self.assertIn(f"\nExec={idle_program()} --after {written}\n", entry.read_text())
                    # Desktops skip the entry once the program is gone.
                    self.assertIn(f"\nTryExec={idle_program()}\n", entry.read_text())
                    check = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True, timeout=60)
                    self.assertEqual(check.stdout + check.stderr, "", "the autostart entry is not valid")
            result = self.run_idle("--disable", env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse(entry.exists(), "--disable left the autostart entry")
            again = self.run_idle("--disable", env=env)
            self.assertEqual((again.returncode, again.stdout), (0, "lumitrox-idle was not set to start at login\n"))


if __name__ == "__main__":
    harness.main()
