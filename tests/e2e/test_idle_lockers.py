"""lumitrox-idle beside the screen lockers of X desktops, on Xvfb with a session bus of its own:
no show starts under a locker that tells nobody (i3lock, slock, xsecurelock, as a hotkey or
xautolock starts them) nor under Cinnamon's or MATE's lock; Cinnamon's lock during a show ends
it; the screen savers that tell on the bus are believed only from the owner of their
name; and the watcher's question whether another client holds the input never keeps a locker
from its grab."""

from __future__ import annotations

import os
import shutil
import stat
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Optional

import harness
from harness import DisplayTestCase, Program, XServer
from idle_harness import IdleWatcher, ShowChecks, boottime
from session_bus import SessionBus, SystemBus, read_line
from virtual_display import stop_process

HERE = Path(__file__).parent
LOCKER_SERVICE = HERE / "locker_service.py"
LOGIND = HERE / "logind_service.py"

AFTER = 1.0
NO_SHOW = "idle: another program holds the keyboard or the pointer: no show"

# The lockers that tell nobody, as a key binding or xautolock -locker runs them.
SILENT_LOCKERS = [("i3lock", ["i3lock", "--nofork"]), ("slock", ["slock"]), ("xsecurelock", ["xsecurelock"])]

# What the watcher follows on the session bus: name, path, interface, the property (None for
# ActiveChanged) and the reason it says when it stands down.
TELLERS = [
    ("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", None,
     "GNOME's screen shield is up"),
    ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", None,
     "the desktop's screen saver is active"),
    ("org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver", None,
     "Cinnamon's screen saver is active"),
    ("org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver", None, "MATE's screen saver is active"),
    ("org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver", None, "Xfce's screen saver is active"),
    ("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
     "PowerSaveMode", "Mutter has turned the screens off"),
]
LOGIND_NAME = ("org.freedesktop.login1", "/org/freedesktop/login1/session/_31", "org.freedesktop.login1.Session")
# logind's session properties: the reason, and the words that make the stand-in (logind_service.py)
# and a stranger (locker_service.py, whose "active" sends the flag true) say the user is away and back.
SAME = {"active": "active", "inactive": "inactive"}
LOGIND_SESSION = [
    ("LockedHint", "logind says the session is locked", {"active": "lock", "inactive": "unlock"}, SAME),
    ("Active", "the session is not in the foreground", {"active": "inactive", "inactive": "active"},
     {"active": "inactive", "inactive": "active"}),
]


class Speaker:
    """A process that takes "active" and "inactive" lines and answers "ok" to each."""

    def __init__(self, args: list[str], env: dict[str, str], log: Path) -> None:
        self._errors = open(log, "wb")
        # Debian's own Python: the services need its python3-dbus.
        self.proc = subprocess.Popen(["/usr/bin/python3", *args], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self._errors)
        if read_line(self.proc, harness.stretched(20)) != "ready":
            self.stop()
            raise RuntimeError(f"{args[0]} did not start; see {log}")

    def say(self, line: str) -> None:
        assert self.proc.stdin is not None
        self.proc.stdin.write(f"{line}\n".encode())
        self.proc.stdin.flush()
        if read_line(self.proc, harness.stretched(30)) != "ok":
            raise RuntimeError(f"no answer to {line!r}")

    def stop(self) -> None:
        stop_process(self.proc)
        for pipe in (self.proc.stdin, self.proc.stdout):
            if pipe is not None:
                pipe.close()
        self._errors.close()


class IdleBesideLockers(ShowChecks, DisplayTestCase):
    SHOW_WITHIN = 20 + AFTER

    def setUp(self) -> None:
        super().setUp()
        self.bus = SessionBus(self.out)
        self.addCleanup(self.bus.stop)
        home = Path(tempfile.mkdtemp(prefix="lumitrox-lockers-"))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        runtime = home / "runtime"
        runtime.mkdir(mode=0o700)
        # The desktops' screen savers keep their settings in this home, not the machine's; they
        # ask no accessibility bus, which would keep each of their windows waiting.
        self.private = {"HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"), "XDG_CACHE_HOME": str(home / "cache"),
                        "XDG_RUNTIME_DIR": str(runtime), "NO_AT_BRIDGE": "1"}
        self.env = {**self.x.env, **self.private, "DBUS_SESSION_BUS_ADDRESS": self.bus.address}

    def env_of(self, x: XServer) -> dict[str, str]:
        return {**x.env, **self.private, "DBUS_SESSION_BUS_ADDRESS": self.bus.address}

    def start_watcher(self, env: dict[str, str], name: str = "idle") -> IdleWatcher:
        watcher = IdleWatcher(env, self.out / f"{name}.log", f"{int(AFTER * 1000)}ms")
        self.addCleanup(watcher.stop)
        self.assertTrue(watcher.wait_for_line("idle: counting from now"), f"the watcher did not start\n{watcher.output()}")
        return watcher

    def held(self, env: dict[str, str]) -> str:
        """Whether another client holds the keyboard and the pointer, e.g.
        "grab keyboard already-grabbed pointer already-grabbed"."""
        return subprocess.run([str(harness.config().probe), "held"], env=env, capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def assertInputHeld(self, env: dict[str, str], by: str) -> None:
        taken = "grab keyboard already-grabbed pointer already-grabbed"
        self.assertTrue(harness.wait_until(lambda: self.held(env) == taken, 30), f"{by} did not take the input")

    def speaker(self, args: list[str], env: dict[str, str], name: str) -> Speaker:
        speaker = Speaker(args, env, self.out / f"{name}.err")
        self.addCleanup(speaker.stop)
        return speaker

    def slock(self) -> list[str]:
        """A copy of slock without the file capabilities that its package gives it, which this
        machine refuses to run (slock only uses them to keep the out-of-memory killer away)."""
        copy = self.out / "slock-without-capabilities"
        shutil.copyfile("/usr/bin/slock", copy)
        copy.chmod(stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        return [str(copy)]

    def test_no_show_starts_under_a_locker_that_told_nobody_and_one_comes_once_it_is_gone(self):
        for name, command in SILENT_LOCKERS:
            with self.subTest(name), self.fresh_display(name) as x:
                env = self.env_of(x)
                locker = x.spawn(self.slock() if name == "slock" else command, name, env)
                self.assertInputHeld(env, name)
                watcher = self.start_watcher(env, f"idle-{name}")
                # Three idle times, each asked anew: no show under the lock.
                self.assertTrue(watcher.wait_for_line(NO_SHOW, 3), f"no round found {name}\n{watcher.output()}")
                self.assertEqual(watcher.lines("idle: starting the show"), 0, watcher.output())
                self.assertIsNone(watcher.current_show(), f"a show runs under {name}")
                self.assertStillRuns(locker, "beside the watcher")
                locker.stop()
                self.show_of(watcher, f"once {name} had gone")
                watcher.stop()

    def test_its_question_never_keeps_another_client_from_the_keyboard(self):
        """The watcher asks each round while another client holds the pointer; meanwhile that
        client takes the keyboard over and over at a single try, and is never refused."""
        taker = subprocess.Popen([str(harness.config().probe), "takes", str(harness.stretched(4))], env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(stop_process, taker)
        self.addCleanup(lambda: taker.stdout and taker.stdout.close())
        self.assertEqual(read_line(taker, harness.stretched(20)), "ready", "x_probe could not take the pointer")
        watcher = IdleWatcher(self.env, self.out / "idle.log", "50ms")
        self.addCleanup(watcher.stop)
        result = read_line(taker, harness.stretched(60))
        print(f"x_probe takes: {result}; the watcher asked {watcher.lines(NO_SHOW)} times", flush=True)
        self.assertRegex(result, r"^refused 0 of \d+$", "the watcher's question kept the keyboard from a client")
        self.assertGreaterEqual(watcher.lines(NO_SHOW), 10, f"the watcher asked too seldom to tell\n{watcher.output()}")

    # Cinnamon's screen saver, and MATE's, as their desktops run them.

    DAEMONS = {"cinnamon": ["cinnamon-screensaver", "--hold"], "mate": ["mate-screensaver", "--no-daemon"]}

    def screen_saver(self, desk: str) -> Program:
        """The desk's screen saver daemon, once it answers."""
        daemon = self.x.spawn(self.DAEMONS[desk], f"{desk}-screensaver", self.env)
        self.addCleanup(daemon.stop)
        self.assertTrue(harness.wait_until(lambda: "The screensaver is" in self.command(desk, "--query"), 60, 0.2),
                        f"{desk}'s screen saver did not start\n{daemon.output()[-3000:]}")
        return daemon

    def command(self, desk: str, option: str) -> str:
        result = subprocess.run([f"{desk}-screensaver-command", option], env=self.env, capture_output=True, text=True,
                                timeout=harness.stretched(30))
        return result.stdout + result.stderr

    def active(self, desk: str) -> bool:
        return "The screensaver is active" in self.command(desk, "--query")

    def test_no_show_while_cinnamon_or_mate_is_locked_and_one_comes_after_the_unlock(self):
        for desk, reason in [("cinnamon", "Cinnamon's screen saver is active"), ("mate", "MATE's screen saver is active")]:
            with self.subTest(desk):
                daemon = self.screen_saver(desk)
                self.command(desk, "--lock")
                self.assertTrue(harness.wait_until(lambda: self.active(desk), 30), f"{desk} did not lock")
                watcher = self.start_watcher(self.env, f"idle-{desk}")
                self.assertTrue(watcher.wait_for_line(f"idle: {reason}: standing down"), watcher.output())
                self.assertIsNone(watcher.wait_for_show(3 * AFTER), f"a show started under {desk}'s lock")
                unlocked = boottime()
                self.command(desk, "--deactivate")
                show = self.show_of(watcher, f"after {desk}'s unlock")
                self.assertNotBefore(show, unlocked, AFTER, "the unlock")
                watcher.stop()
                daemon.stop()

    def test_cinnamons_or_mates_lock_during_a_show_locks_at_once_and_ends_the_show(self):
        for desk, reason in [("cinnamon", "Cinnamon's screen saver is active"), ("mate", "MATE's screen saver is active")]:
            with self.subTest(desk):
                daemon = self.screen_saver(desk)
                watcher = self.start_watcher(self.env, f"idle-{desk}")
                show = self.show_of(watcher, "to be locked over")
                locked = boottime()
                self.command(desk, "--lock")
                # The show holds nothing the locker needs: the locker takes the keyboard and the
                # pointer at its first try and says so, where a grab of the show's kept it trying
                # for seconds, and the show ends on its word.
                self.assertTrue(watcher.wait_for_show_end(show, harness.stretched(2.0)),
                                f"the show still runs two seconds after {desk}'s lock was asked for")
                print(f"{desk}: the show ended {boottime() - locked:.2f} s after the lock was asked for", flush=True)
                self.assertIn(f"idle: {reason}: standing down", watcher.output().splitlines())
                self.assertTrue(self.active(desk), f"{desk} is not locked")
                self.assertInputHeld(self.env, desk)
                # Unlocked before it ends: a Cinnamon ended while locked leaves its backup locker up.
                self.command(desk, "--deactivate")
                self.assertTrue(harness.wait_until(lambda: not self.active(desk), 30), f"{desk} did not unlock")
                watcher.stop()
                daemon.stop()

    # What the bus says: only the owner of the name counts.

    def test_a_strangers_word_on_a_followed_name_changes_nothing_and_the_owners_does(self):
        for name, path, interface, prop, reason in TELLERS:
            with self.subTest(name), self.fresh_display(name) as x:
                env = self.env_of(x)
                teller = [str(LOCKER_SERVICE), "{role}", name, path, interface, *([prop] if prop else [])]
                owner = self.speaker([part.format(role="owner") for part in teller], env, f"owner-{name}")
                watcher = self.start_watcher(env, f"idle-{name}")
                stranger = self.speaker([*(part.format(role="stranger") for part in teller), "--watcher",
                                         str(watcher.proc.pid)], env, f"stranger-{name}")
                self.assertWordCounts(watcher, owner, stranger, reason)
                owner.stop()
                stranger.stop()
                watcher.stop()

    def test_a_strangers_word_on_loginds_session_changes_nothing_and_loginds_does(self):
        for prop, reason, owner_words, stranger_words in LOGIND_SESSION:
            with self.subTest(prop), self.fresh_display(prop) as x:
                system = SystemBus(self.out / prop)
                self.addCleanup(system.stop)
                env = {**self.env_of(x), "DBUS_SYSTEM_BUS_ADDRESS": system.address}
                logind = self.speaker([str(LOGIND)], {"PATH": "/usr/bin:/bin", "DBUS_SYSTEM_BUS_ADDRESS": system.address},
                                      f"logind-{prop}")
                watcher = self.start_watcher(env, f"idle-{prop}")
                stranger = self.speaker([str(LOCKER_SERVICE), "stranger", *LOGIND_NAME, prop, "--system", "--watcher",
                                         str(watcher.proc.pid)], {**env, "PATH": "/usr/bin:/bin"}, f"stranger-{prop}")
                self.assertWordCounts(watcher, _Translated(logind, owner_words), _Translated(stranger, stranger_words),
                                      reason)
                stranger.stop()
                watcher.stop()
                logind.stop()

    def assertWordCounts(self, watcher: IdleWatcher, owner: "Speaker | _Translated", stranger: "Speaker | _Translated",
                         reason: str) -> None:
        standing_down, back = f"idle: {reason}: standing down", f"idle: {reason}: no longer"
        first = self.show_of(watcher, "at first")
        stranger.say("active")  # once the watcher has read it
        self.assertEqual(watcher.lines(standing_down), 0, f"a stranger's word stood the watcher down\n{watcher.output()}")
        self.assertIsNotNone(watcher.current_show(), "a stranger's word ended the show")
        owner.say("active")
        self.assertShowStoodDown(watcher, first, reason)
        self.assertTrue(watcher.wait_for_line(standing_down), watcher.output())
        stranger.say("inactive")
        self.assertEqual(watcher.lines(back), 0, f"a stranger's word ended the lock\n{watcher.output()}")
        self.assertIsNone(watcher.wait_for_show(3 * AFTER, not_pid=first.pid), "a show started under the lock")
        unlocked = boottime()
        owner.say("inactive")
        second = self.show_of(watcher, "after the owner's unlock", not_pid=first.pid)
        self.assertNotBefore(second, unlocked, AFTER, "the unlock")

    def assertShowStoodDown(self, watcher: IdleWatcher, show, why: str) -> None:
        self.assertTrue(watcher.wait_for_show_end(show, 20), f"the show still runs once {why}")
        self.assertTrue(watcher.wait_for_line("idle: ending the show"), f"the watcher did not end the show\n{watcher.output()}")

    def test_a_locker_that_leaves_the_bus_while_active_no_longer_keeps_the_show_off(self):
        owner = self.speaker([str(LOCKER_SERVICE), "owner", *TELLERS[4][:3]], self.env, "owner")
        owner.say("active")
        watcher = self.start_watcher(self.env)
        reason = TELLERS[4][4]
        self.assertTrue(watcher.wait_for_line(f"idle: {reason}: standing down"), watcher.output())
        self.assertIsNone(watcher.wait_for_show(3 * AFTER), "a show started while the screen saver was active")
        left = boottime()
        owner.stop()
        show = self.show_of(watcher, "after the screen saver left the bus")
        self.assertNotBefore(show, left, AFTER, "the screen saver left")
        self.assertIn(f"idle: {reason}: no longer", watcher.output().splitlines())


class _Translated:
    """A speaker whose words are other words: "active" (the user is away) is logind's stand-in's
    "lock" or "inactive"."""

    def __init__(self, speaker: Speaker, words: dict[str, str]) -> None:
        self.speaker = speaker
        self.words = words

    def say(self, line: str) -> None:
        self.speaker.say(self.words[line])


if __name__ == "__main__":
    harness.main()
