"""lumitrox-idle's own org.freedesktop.ScreenSaver on Xvfb with a session bus of its own, as
players, browsers and portals call it: every method's answers with and without a show on both
object paths, ActiveChanged to a listener at the show's start and end, and a change of delay
(lumitrox-idle --enable --after, the settings window's OK) that keeps every hold and its cookie.
A desktop's screen saver that asks for the name gets it, and light-locker started first keeps it.
"""

from __future__ import annotations

import re
import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Optional

import harness
from harness import DisplayTestCase, Program
from idle_harness import IdleWatcher, InhibitClient, ShowChecks, boottime, idle_program, start_logind
from session_bus import SessionBus, read_line
from test_idle_settings import MINUTES, OK, SettingsWindow
from virtual_display import stop_process

PATHS = ("/org/freedesktop/ScreenSaver", "/ScreenSaver")
NAME = "org.freedesktop.ScreenSaver"
NOT_SUPPORTED = "org.freedesktop.DBus.Error.NotSupported"
INVALID = "org.freedesktop.DBus.Error.InvalidArgs"
DISPLAY_MANAGER = Path(__file__).with_name("display_manager_service.py")
OWNER = Path(__file__).with_name("name_owner.py")


class ServiceCase(ShowChecks, DisplayTestCase):
    SHOW_WITHIN = 22.0

    def setUp(self) -> None:
        super().setUp()
        self.bus = SessionBus(self.out)
        self.addCleanup(self.bus.stop)
        self.config = Path(tempfile.mkdtemp(prefix="lumitrox-config-", dir=self.out))
        self.env = {**self.x.env, "DBUS_SESSION_BUS_ADDRESS": self.bus.address, "XDG_CONFIG_HOME": str(self.config),
                    "HOME": str(self.config)}
        self.count = 0

    def start_watcher(self, after: str, name: str = "idle") -> IdleWatcher:
        watcher = IdleWatcher(self.env, self.out / f"{name}.log", after)
        self.addCleanup(watcher.stop)
        self.assertTrue(watcher.wait_for_line("idle: counting from now"), f"the watcher did not start\n{watcher.output()}")
        return watcher

    def client(self) -> InhibitClient:
        self.count += 1
        client = InhibitClient(self.env, self.out / f"client-{self.count}.err")
        self.addCleanup(client.stop)
        return client

    def listener(self) -> Program:
        """gdbus monitor of the name's signals, as a client that follows ActiveChanged listens."""
        listener = Program(["gdbus", "monitor", "--address", self.bus.address, "--dest", NAME], self.env,
                           self.out / "listener.log")
        self.addCleanup(listener.stop)
        self.assertTrue(harness.wait_until(lambda: "is owned by" in listener.output(), 30),
                        f"the listener did not start\n{listener.output()}")
        return listener

    def assertHeard(self, listener: Program, values: list[str], why: str) -> None:
        """ActiveChanged with these values, in this order, on each path."""
        def heard(path: str) -> list[str]:
            return [line.rsplit("(", 1)[1].rstrip(",)") for line in listener.output().splitlines()
                    if line.startswith(f"{path}: {NAME}.ActiveChanged ")]
        harness.wait_until(lambda: all(heard(path) == values for path in PATHS), 20)
        for path in PATHS:
            self.assertEqual(heard(path), values, f"ActiveChanged on {path} {why}\n{listener.output()}")

    def run_idle(self, *args: str) -> subprocess.CompletedProcess:
        with open(self.out / "idle-command.log", "ab") as errors:
            return subprocess.run([str(idle_program()), *args], stdout=subprocess.PIPE, stderr=errors, text=True,
                                  env=self.env, timeout=harness.stretched(60))


class ScreenSaverMethods(ServiceCase):
    def answers(self, client: InhibitClient, method: str, *argument: str) -> dict[str, list]:
        """The method's answer on each path."""
        return {path: client.ask(" ".join(["call", path, method, *argument])) for path in PATHS}

    def assertAnswers(self, client: InhibitClient, method: str, argument: tuple[str, ...], expected: dict,
                      why: str) -> None:
        for path, answer in self.answers(client, method, *argument).items():
            self.assertEqual(answer, expected, f"{method} {' '.join(argument)} on {path} {why}")

    def test_each_method_answers_with_and_without_a_show_on_both_paths(self):
        watcher = self.start_watcher("1h")
        listener = self.listener()
        client = self.client()
        without_a_show = [("GetActive", (), {"value": False}), ("GetActiveTime", (), {"value": 0}),
                          ("Lock", (), {"error": NOT_SUPPORTED})]
        for method, argument, expected in without_a_show:
            with self.subTest(method, show=False):
                self.assertAnswers(client, method, argument, expected, "without a show")
        # Wrong argument types, and arguments where a method takes none.
        for method, argument in [("SetActive", ("s", "true")), ("SetActive", ()), ("GetActive", ("u", "1")),
                                 ("UnInhibit", ("s", "1")), ("SimulateUserActivity", ("b", "true")),
                                 ("GetSessionIdleTime", ("s", "x")), ("Lock", ("u", "0"))]:
            with self.subTest(method, argument=argument):
                self.assertAnswers(client, method, argument, {"error": INVALID}, "with a wrong argument")
        # The seat's time without input, from the X server: it grows while nobody touches it.
        self.x.xdotool("mousemove_relative", "--", "5", "5")
        first = client.ask(f"call {PATHS[0]} GetSessionIdleTime")["value"]
        self.assertTrue(harness.wait_until(
            lambda: client.ask(f"call {PATHS[1]} GetSessionIdleTime")["value"] >= first + 2, 30),
            "GetSessionIdleTime does not count the time without input")
        # A hold keeps SetActive(true) from starting the show.
        cookie = client.ask("inhibit")["cookie"]
        self.assertTrue(watcher.wait_for_line(f"idle: held by {client.name} ({client.name})"),
                        f"a hold without a name is not logged by its caller\n{watcher.output()}")
        self.assertAnswers(client, "SetActive", ("b", "true"), {"value": False}, "while held")
        self.assertIsNone(watcher.current_show(), "SetActive(true) started a show while held")
        self.assertEqual(client.ask(f"uninhibit {cookie}"), {"ok": True})
        # SetActive(true) starts it; with the show each path says so and counts its time.
        self.assertEqual(client.ask(f"call {PATHS[0]} SetActive b true"), {"value": True})
        show = self.show_of(watcher, "after SetActive(true)")
        self.assertHeard(listener, ["true"], "at the show's start")
        self.assertAnswers(client, "GetActive", (), {"value": True}, "with a show")
        self.assertTrue(harness.wait_until(
            lambda: all(answer.get("value", 0) >= 2 for answer in self.answers(client, "GetActiveTime").values()), 30),
            "GetActiveTime does not count the show's time")
        self.assertAnswers(client, "Lock", (), {"error": NOT_SUPPORTED}, "with a show")
        self.assertAnswers(client, "SetActive", ("b", "true"), {"value": True}, "with a show")
        # Its own ActiveChanged is no lock of the desktop's: the show played on.
        self.assertNotIn("standing down", watcher.output())
        self.assertTrue(watcher.current_show() == show, "the show ended at its own ActiveChanged")
        # SetActive(false) ends it.
        self.assertEqual(client.ask(f"call {PATHS[1]} SetActive b false"), {"value": False})
        self.assertTrue(watcher.wait_for_show_end(show, 20), "SetActive(false) did not end the show")
        self.assertHeard(listener, ["true", "false"], "at the show's end")
        self.assertAnswers(client, "GetActive", (), {"value": False}, "after the show")
        self.assertAnswers(client, "GetActiveTime", (), {"value": 0}, "after the show")
        # SimulateUserActivity during a show ends it, as input does.
        self.assertEqual(client.ask(f"call {PATHS[1]} SetActive b true"), {"value": True})
        second = self.show_of(watcher, "after the second SetActive(true)", not_pid=show.pid)
        self.assertEqual(client.ask(f"call {PATHS[0]} SimulateUserActivity"), {"value": None})
        self.assertTrue(watcher.wait_for_show_end(second, 20), "SimulateUserActivity did not end the show")
        self.assertHeard(listener, ["true", "false", "true", "false"], "at the second show")

    def test_a_show_that_comes_at_its_time_is_told_and_the_answers_follow_it(self):
        watcher = self.start_watcher("2s")
        listener = self.listener()
        client = self.client()
        show = self.show_of(watcher, "at its time")
        self.assertHeard(listener, ["true"], "at the show's start")
        self.assertEqual(self.answers(client, "GetActive"), {path: {"value": True} for path in PATHS})
        # A key typed before the show's window is up would go to the root: the show is waited for.
        self.assertIsNotNone(self.x.wait_for_screen({"picture"}, 15, "show"), "the show did not draw")
        self.x.key("a")
        self.assertTrue(watcher.wait_for_show_end(show, 20), "a key did not end the show")
        self.assertHeard(listener, ["true", "false"], "at the show's end")


class ChangeOfDelay(ServiceCase):
    window_manager = True

    def delay(self) -> int:
        """The running watcher's delay in milliseconds, as it says on its own name."""
        result = subprocess.run(["busctl", f"--address={self.bus.address}", "get-property", "org.lumitrox.Idle",
                                 "/org/lumitrox/Idle", "org.lumitrox.Idle", "Delay"], capture_output=True, text=True,
                                timeout=harness.stretched(30))
        self.assertEqual(result.returncode, 0, result.stderr)
        return int(result.stdout.split()[1])

    def test_a_hold_survives_every_change_of_delay_and_its_first_cookie_releases_it(self):
        after = 2.0
        watcher = self.start_watcher("2s")
        client = self.client()
        cookie = client.ask("inhibit player")["cookie"]
        self.assertTrue(watcher.wait_for_line("idle: held off by 1 inhibitor"), f"not held off\n{watcher.output()}")
        enabled = self.run_idle("--enable", "--after", "1m")
        self.assertEqual(enabled.returncode, 0, (self.out / "idle-command.log").read_text())
        self.assertIn("with the new delay", enabled.stdout)
        self.assertTrue(watcher.wait_for_line("idle: the delay is now 1m"), watcher.output())
        self.assertEqual(self.delay(), 60_000)
        # The settings window opens with the login entry's minute; OK with two.
        settings = SettingsWindow(self, "settings")
        settings.click(MINUTES)
        settings.type_minutes(2)
        settings.click(OK)
        settings.closes()
        self.assertTrue(watcher.wait_for_line("idle: the delay is now 2m"), watcher.output())
        self.assertEqual(self.delay(), 120_000)
        enabled = self.run_idle("--enable", "--after", "2s")
        self.assertEqual(enabled.returncode, 0, (self.out / "idle-command.log").read_text())
        self.assertTrue(watcher.wait_for_line("idle: the delay is now 2s"), watcher.output())
        self.assertStillRuns(watcher, "after the changes of delay")
        # Three idle times, still held.
        held = watcher.lines("idle: held off by 1 inhibitor")
        self.assertIsNone(watcher.wait_for_show(3 * after), f"a show started while held\n{watcher.output()}")
        self.assertGreater(watcher.lines("idle: held off by 1 inhibitor"), held, watcher.output())
        released = boottime()
        self.assertEqual(client.ask(f"uninhibit {cookie}"), {"ok": True}, "the first cookie no longer releases")
        show = self.show_of(watcher, "after the release")
        self.assertNotBefore(show, released, after, "the release")
        self.assertOnTime(show, released + 0.0, after, "the release")


class NameGivenUp(ServiceCase):
    def owner(self, *args: str) -> subprocess.Popen:
        """A program that asks for the name (name_owner.py), as a desktop's screen saver does."""
        errors = open(self.out / "owner.err", "wb")
        self.addCleanup(errors.close)
        owner = subprocess.Popen(["/usr/bin/python3", str(OWNER), *args], env=self.env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=errors)
        self.addCleanup(lambda: [pipe.close() for pipe in (owner.stdin, owner.stdout) if pipe is not None])
        self.addCleanup(stop_process, owner)
        return owner

    def test_a_screen_saver_that_asks_gets_the_name_and_the_holds_counted_stay_until_their_holders_leave(self):
        watcher = self.start_watcher("2s")
        holder = self.client()
        self.assertIn("cookie", holder.ask("inhibit player"))
        self.assertTrue(watcher.wait_for_line("idle: held off by 1 inhibitor"), watcher.output())
        owner = self.owner("--replace")
        self.assertEqual(read_line(owner, 20), "owner", "the desktop's screen saver did not get the name")
        self.assertTrue(watcher.wait_for_line(
            "idle: org.freedesktop.ScreenSaver went to another program: the 1 holds counted stay until their holders "
            "leave"), watcher.output())
        # New calls reach the new owner; the hold counted before still holds.
        other = self.client()
        self.assertEqual(other.ask(f"call {PATHS[0]} GetActiveTime"), {"value": 4242}, "the new owner does not answer")
        held = watcher.lines("idle: held off by 1 inhibitor")
        self.x.xdotool("mousemove_relative", "--", "5", "5")  # input, and a count from it
        self.assertIsNone(watcher.wait_for_show(3 * 2.0), "a show started while a hold counted before was held")
        self.assertGreater(watcher.lines("idle: held off by 1 inhibitor"), held, watcher.output())
        # The owner ends: the name comes back, and the watcher answers again.
        stop_process(owner)
        self.assertTrue(watcher.wait_for_line("idle: counting the holds of org.freedesktop.ScreenSaver again"),
                        watcher.output())
        self.assertEqual(other.ask(f"call {PATHS[0]} GetActiveTime"), {"value": 0})
        left = boottime()
        holder.kill()
        show = self.show_of(watcher, "after the holder left")
        self.assertNotBefore(show, left, 2.0, "the holder left")

    def test_a_screen_saver_that_owns_the_name_first_keeps_it(self):
        owner = self.owner()
        self.assertEqual(read_line(owner, 20), "owner", "the desktop's screen saver did not get the name")
        watcher = self.start_watcher("1h")
        self.assertIn("idle: org.freedesktop.ScreenSaver belongs to another program", watcher.output().splitlines())
        stop_process(owner)
        self.assertFalse(watcher.wait_for_line("idle: counting the holds of org.freedesktop.ScreenSaver again", timeout=3),
                         "the watcher took the name of the desktop's own screen saver once it left")


class RealPlayer(ServiceCase):
    """VLC playing a clip, as a user watches a film. VLC will not run as root: it runs as the
    user nobody, on a session bus open to every user."""

    def setUp(self) -> None:
        super().setUp()
        self.bus.stop()
        self.bus = SessionBus(self.out, every_user=True)
        self.addCleanup(self.bus.stop)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address

    def player(self) -> Program:
        home = Path(tempfile.mkdtemp(prefix="player-", dir="/tmp"))
        self.addCleanup(shutil.rmtree, home, True)
        clip = home / "clip.mp4"
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "20",
                        "-pix_fmt", "yuv420p", str(clip)], check=True, timeout=harness.stretched(120))
        home.chmod(0o777)
        clip.chmod(0o644)
        player = Program(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", f"HOME={home}",
                          "cvlc", "--no-audio", "--loop", str(clip)], self.env, self.out / "vlc.log")
        self.addCleanup(player.stop)
        return player

    def test_vlc_holds_the_show_off_through_a_change_of_delay_and_its_end_lets_it_come(self):
        # A long delay while VLC starts: no show can come before its film plays.
        watcher = self.start_watcher("1h")
        player = self.player()
        self.assertTrue(harness.wait_until(lambda: re.search(r"^idle: held by vlc \(:1\.\d+\)$", watcher.output(), re.M),
                                           60), f"VLC's film asked no hold\n{watcher.output()}\n{player.output()}")
        after = 2.0
        enabled = self.run_idle("--enable", "--after", "2s")
        self.assertEqual(enabled.returncode, 0, (self.out / "idle-command.log").read_text())
        self.assertTrue(watcher.wait_for_line("idle: the delay is now 2s"), watcher.output())
        self.assertTrue(watcher.wait_for_line("idle: held off by 1 inhibitor"), f"not held off\n{watcher.output()}")
        self.assertIsNone(watcher.wait_for_show(3 * after), f"a show came over the film\n{watcher.output()}")
        ending = boottime()
        player.stop()
        self.assertTrue(watcher.wait_for_line("idle: no longer held off"), f"VLC's hold outlived it\n{watcher.output()}")
        show = self.show_of(watcher, "after the film")
        self.assertNotBefore(show, ending, after, "the film ended")


class LightLocker(ServiceCase):
    """light-locker, Xfce's locker in Debian, with a stand-in logind and LightDM on a system bus
    of the case's own: its last step, handing the lock to LightDM's greeter, is the stand-in's
    Session.Lock. It ends at once where anyone owns org.freedesktop.ScreenSaver."""

    def desk_services(self) -> subprocess.Popen:
        system, _ = start_logind(self, self.out)
        manager = system.start("display-manager", ["/usr/bin/python3", str(DISPLAY_MANAGER)], ready="ready")
        self.env.update({"DBUS_SYSTEM_BUS_ADDRESS": system.address, "XDG_SESSION_ID": "31",
                         "XDG_SESSION_PATH": "/org/freedesktop/DisplayManager/Session0",
                         "XDG_SEAT_PATH": "/org/freedesktop/DisplayManager/Seat0"})
        return manager

    def owner_pid(self) -> Optional[int]:
        """The process that owns org.freedesktop.ScreenSaver now, as the bus tells it."""
        result = subprocess.run(["busctl", f"--address={self.bus.address}", "call", "org.freedesktop.DBus", "/",
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", NAME], capture_output=True,
                                text=True, timeout=harness.stretched(30))
        return int(result.stdout.split()[1]) if result.returncode == 0 else None

    def assertLightLockerOwnsTheName(self, locker: Program, why: str) -> None:
        self.assertTrue(harness.wait_until(lambda: self.owner_pid() == locker.proc.pid or not locker.running(), 30)
                        and locker.running(), f"light-locker does not run {why}\n{locker.output()}")

    def light_locker_command(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run(["light-locker-command", *args], capture_output=True, text=True, env=self.env,
                              timeout=harness.stretched(30))

    def test_light_locker_keeps_its_name_and_locks_while_the_watcher_runs(self):
        manager = self.desk_services()
        locker = Program(["light-locker"], self.env, self.out / "light-locker.log")
        self.addCleanup(locker.stop)
        self.assertLightLockerOwnsTheName(locker, "before the watcher")
        watcher = self.start_watcher("1h")
        self.assertIn("idle: org.freedesktop.ScreenSaver belongs to another program", watcher.output().splitlines())
        self.assertEqual(self.light_locker_command("--lock").returncode, 0)
        self.assertEqual(read_line(manager, harness.stretched(30)), "Session.Lock",
                         f"light-locker did not hand the lock over\n{locker.output()}")
        self.assertStillRuns(locker, "after its lock")
        self.assertStillRuns(watcher, "after light-locker's lock")

    def test_light_lockers_lock_during_a_show_ends_it_and_none_starts_while_locked(self):
        """light-locker tells nothing of its lock on the session bus: LightDM's switch to the
        greeter (the stand-in's Session.Lock) leaves this session inactive in logind."""
        manager = self.desk_services()
        locker = Program(["light-locker"], self.env, self.out / "light-locker.log")
        self.addCleanup(locker.stop)
        self.assertLightLockerOwnsTheName(locker, "before the watcher")
        after = 2.0
        watcher = self.start_watcher("2s")
        show = self.show_of(watcher, "at its time")
        self.assertEqual(self.light_locker_command("--lock").returncode, 0)
        self.assertEqual(read_line(manager, harness.stretched(30)), "Session.Lock",
                         f"light-locker did not hand the lock over\n{locker.output()}")
        self.assertTrue(watcher.wait_for_show_end(show, 20), f"the show still runs under the lock\n{watcher.output()}")
        self.assertTrue(watcher.wait_for_line("idle: the session is not in the foreground: standing down"),
                        watcher.output())
        self.assertIsNone(watcher.wait_for_show(3 * after, not_pid=show.pid), "a show started while locked")
        self.assertStillRuns(locker, "after its lock")

    def test_light_locker_started_after_the_watcher_on_xfce_runs_and_locks(self):
        """Xfce starts its autostart entries side by side: light-locker's own entry, as installed,
        tells the watcher to leave the name to it."""
        manager = self.desk_services()
        self.env.update({"XDG_CURRENT_DESKTOP": "XFCE", "XDG_CONFIG_DIRS": "/etc/xdg"})
        watcher = self.start_watcher("1h")
        locker = Program(["light-locker"], self.env, self.out / "light-locker.log")
        self.addCleanup(locker.stop)
        self.assertLightLockerOwnsTheName(locker, "after the watcher")
        self.assertIn("idle: leaving org.freedesktop.ScreenSaver to light-locker, which this desktop starts at login",
                      watcher.output().splitlines())
        self.assertEqual(self.light_locker_command("--lock").returncode, 0)
        self.assertEqual(read_line(manager, harness.stretched(30)), "Session.Lock",
                         f"light-locker did not hand the lock over\n{locker.output()}")
        self.assertStillRuns(locker, "after its lock")


if __name__ == "__main__":
    harness.main()
