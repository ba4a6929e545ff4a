#!/usr/bin/python3
"""What the desktop says of itself when lumitrox-idle starts, and who may say it: on a plain X
server (Xvfb) with a session bus and a system bus of the test's own, stand-ins for the desktop's
tellers (desk_teller.py: GNOME's screen shield, the freedesktop screen saver that KDE Plasma's
locker serves, Mutter's power-save mode, logind's LockedHint, KDE's power-management policy
agent) say what the desktop would.

- A desk already locked or dark when the watcher starts: no show however long the seat is idle,
  and the count starts when the desk comes back.
- A stranger on the bus who says the same words without owning the teller's name changes
  nothing, whether the words go to everyone or to the watcher's connection alone.
- KDE's policy agent leaving the bus while it holds takes its hold with it.
- DPMS turning the X server's screens off, at the start or during a show, stands the watcher down
  until they are on again (dpms_proxy.py adds DPMS to Xvfb, which has none).

Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import contextlib
import subprocess
from pathlib import Path
from typing import Iterator, Optional

import harness
from harness import DisplayTestCase
from idle_harness import IdleWatcher, Show, ShowChecks, boottime
from session_bus import SessionBus, SystemBus, read_line
from virtual_display import stop_process

TELLER = Path(__file__).with_name("desk_teller.py")
DPMS_PROXY = Path(__file__).with_name("dpms_proxy.py")

AFTER = 2.0  # seconds: the watcher's --after
# What the watcher says of each teller's word (its "idle: REASON: standing down" line).
REASONS = {
    "shield": "GNOME's screen shield is up",
    "screensaver": "the desktop's screen saver is active",
    "power-save": "Mutter has turned the screens off",
    "logind": "logind says the session is locked",
}


class DeskTeller:
    """One desk_teller.py: the teller itself, or a stranger who speaks its words."""

    def __init__(self, errors: Path, teller: str, env: dict[str, str], *options: str) -> None:
        self._errors = open(errors, "ab")
        # Debian's own Python: the teller needs its python3-dbus.
        self.proc = subprocess.Popen(["/usr/bin/python3", str(TELLER), teller, *options], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._errors)
        ready = read_line(self.proc, harness.stretched(20))
        if not ready.startswith("ready "):
            self.stop()
            raise RuntimeError(f"desk_teller.py {teller} {' '.join(options)} did not start: {ready!r}")
        self.name = ready.split()[1]

    def say(self, word: str, to: Optional[int] = None) -> None:
        """away or back, to everyone or to the connection of process `to`."""
        assert self.proc.stdin is not None
        self.proc.stdin.write(f"{word}{'' if to is None else f' {to}'}\n".encode())
        self.proc.stdin.flush()
        answer = read_line(self.proc, harness.stretched(20))
        if answer != "ok":
            raise RuntimeError(f"desk_teller.py did not say {word}: {answer!r}")

    def leave(self) -> None:
        """Ends the teller, which leaves the bus with it."""
        stop_process(self.proc)

    def stop(self) -> None:
        for pipe in (self.proc.stdin, self.proc.stdout):
            if pipe is not None and not pipe.closed:
                pipe.close()
        stop_process(self.proc)
        self._errors.close()


class DeskWordsCase(ShowChecks, DisplayTestCase):
    SHOW_WITHIN = 20 + AFTER

    def setUp(self) -> None:
        super().setUp()
        self.bus = SessionBus(self.out)
        self.addCleanup(self.bus.stop)
        self.system = SystemBus(self.out)
        self.addCleanup(self.system.stop)
        self.env = {**self.x.env, "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
                    "DBUS_SYSTEM_BUS_ADDRESS": self.system.address}
        self.watchers = 0
        self.stop_later = self.addCleanup

    @contextlib.contextmanager
    def each(self, name: str) -> Iterator[None]:
        """A subtest whose tellers and watcher are stopped at its end, the last started first."""
        with self.subTest(name), contextlib.ExitStack() as started:
            self.stop_later = started.callback
            try:
                yield
            finally:
                self.stop_later = self.addCleanup

    def teller(self, name: str, *options: str) -> DeskTeller:
        teller = DeskTeller(self.out / f"{name}{''.join(options)}.err", name, self.env, *options)
        self.stop_later(teller.stop)
        return teller

    def start_watcher(self) -> IdleWatcher:
        self.watchers += 1
        watcher = IdleWatcher(self.env, self.out / f"idle-{self.watchers}.log", f"{int(AFTER * 1000)}ms")
        self.stop_later(watcher.stop)
        self.assertTrue(watcher.wait_for_line("idle: counting from now"), f"the watcher did not start\n{watcher.output()}")
        return watcher

    def assertNoShowFor(self, watcher: IdleWatcher, why: str, not_pid: Optional[int] = None) -> None:
        """Three idle times without a show: proof of absence takes a time."""
        self.assertIsNone(watcher.wait_for_show(3 * AFTER, not_pid=not_pid), f"a show started {why}\n{watcher.output()}")

    def assertShowComesAfter(self, watcher: IdleWatcher, since: float, what: str, not_pid: Optional[int] = None) -> Show:
        show = self.show_of(watcher, f"after {what}", not_pid)
        self.assertNotBefore(show, since, AFTER, what)
        self.assertOnTime(show, since, AFTER, what)
        return show


class AwayAtStart(DeskWordsCase):
    def test_a_desk_locked_or_dark_when_the_watcher_starts_shows_nothing_until_it_is_back(self) -> None:
        for name, reason in REASONS.items():
            with self.each(name):
                teller = self.teller(name, "--away")
                watcher = self.start_watcher()
                self.assertTrue(watcher.wait_for_line(f"idle: {reason}: standing down"),
                                f"the watcher did not hear the desk's state at its start\n{watcher.output()}")
                self.assertNoShowFor(watcher, f"while {reason}")
                back = boottime()
                teller.say("back")
                self.assertTrue(watcher.wait_for_line(f"idle: {reason}: no longer"), watcher.output())
                self.assertShowComesAfter(watcher, back, "the desk came back")

    def test_the_x_servers_saver_already_on_when_the_watcher_starts_shows_nothing_until_input(self) -> None:
        self.x.xset("s", "600", "0")
        self.x.xset("s", "activate")
        self.assertEqual(self.x.saver_state(), "on", "the X server's saver did not come on")
        watcher = self.start_watcher()
        self.assertTrue(watcher.wait_for_line("idle: the X server's saver is on: standing down"),
                        f"the watcher did not see the saver on at its start\n{watcher.output()}")
        self.assertNoShowFor(watcher, "while the X server's saver was on")
        back = boottime()
        self.x.xdotool("mousemove_relative", "--", "20", "20")
        self.assertTrue(watcher.wait_for_line("idle: the X server's saver is on: no longer"), watcher.output())
        self.assertShowComesAfter(watcher, back, "the input that ended the saver")


class StrangersWords(DeskWordsCase):
    def test_a_strangers_words_on_the_tellers_path_change_nothing(self) -> None:
        for name, reason in REASONS.items():
            with self.each(name):
                teller = self.teller(name, "--away")
                stranger = self.teller(name, "--stranger")
                watcher = self.start_watcher()
                self.assertTrue(watcher.wait_for_line(f"idle: {reason}: standing down"), watcher.output())
                # The desk is away: a stranger's "back", to everyone and to the watcher alone, and
                # again after the stranger's own word that the name is now the stranger's.
                stranger.say("back")
                stranger.say("back", to=watcher.proc.pid)
                stranger.say("mine", to=watcher.proc.pid)
                stranger.say("back", to=watcher.proc.pid)
                self.assertNoShowFor(watcher, f"after a stranger said the desk was back ({reason})")
                self.assertEqual(watcher.lines(f"idle: {reason}: no longer"), 0, watcher.output())
                back = boottime()
                teller.say("back")
                show = self.assertShowComesAfter(watcher, back, "the desk came back")
                # The show plays: a stranger's "away" does not end it.
                stranger.say("away")
                stranger.say("away", to=watcher.proc.pid)
                self.assertFalse(watcher.wait_for_show_end(show, AFTER),
                                 f"a stranger's word ended the show ({reason})\n{watcher.output()}")
                self.assertEqual(watcher.lines(f"idle: {reason}: standing down"), 1, watcher.output())


class PolicyAgentLeaves(DeskWordsCase):
    def test_kdes_policy_agent_leaving_the_bus_while_it_holds_takes_its_hold_with_it(self) -> None:
        agent = self.teller("policy-agent", "--away")
        watcher = self.start_watcher()
        self.assertTrue(watcher.wait_for_line("idle: held by KDE's power management"),
                        f"the watcher did not hear the agent's hold\n{watcher.output()}")
        self.assertNoShowFor(watcher, "while KDE's power management held")
        # A stranger's word, in the bus's own words, that the agent left changes nothing.
        stranger = self.teller("policy-agent", "--stranger")
        stranger.say("gone", to=watcher.proc.pid)
        self.assertNoShowFor(watcher, "after a stranger said that KDE's power management left")
        self.assertEqual(watcher.lines("idle: KDE's power management no longer holds"), 0, watcher.output())
        left = boottime()
        agent.leave()
        self.assertTrue(watcher.wait_for_line("idle: KDE's power management no longer holds"), watcher.output())
        self.assertShowComesAfter(watcher, left, "the agent left the bus")


class DpmsProxy:
    """dpms_proxy.py in front of the case's X server: the display of an X server with DPMS."""

    def __init__(self, case: DeskWordsCase, *options: str) -> None:
        self._errors = open(case.out / "dpms-proxy.err", "ab")
        case.addCleanup(self._errors.close)
        self.proc = subprocess.Popen(["/usr/bin/python3", str(DPMS_PROXY), case.x.env["DISPLAY"], *options],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._errors)
        case.addCleanup(self.stop)
        ready = read_line(self.proc, harness.stretched(20))
        if not ready.startswith("ready "):
            raise RuntimeError(f"dpms_proxy.py did not start: {ready!r}")
        self.display = ready.split()[1]

    def power(self, level: str) -> None:
        assert self.proc.stdin is not None
        self.proc.stdin.write(f"{level}\n".encode())
        self.proc.stdin.flush()
        answer = read_line(self.proc, harness.stretched(20))
        if answer != "ok":
            raise RuntimeError(f"dpms_proxy.py did not turn the screens {level}: {answer!r}")

    def stop(self) -> None:
        for pipe in (self.proc.stdin, self.proc.stdout):
            if pipe is not None and not pipe.closed:
                pipe.close()
        stop_process(self.proc)


class DpmsOnX(DeskWordsCase):
    REASON = "DPMS has turned the screens off"

    def watcher_behind(self, proxy: DpmsProxy) -> IdleWatcher:
        self.env["DISPLAY"] = proxy.display
        return self.start_watcher()

    def test_screens_already_off_when_the_watcher_starts_show_nothing_until_they_are_on(self) -> None:
        proxy = DpmsProxy(self, "--off")
        watcher = self.watcher_behind(proxy)
        self.assertTrue(watcher.wait_for_line(f"idle: {self.REASON}: standing down"),
                        f"the watcher did not see the screens off at its start\n{watcher.output()}")
        self.assertNoShowFor(watcher, "on screens that DPMS had turned off")
        lit = boottime()
        proxy.power("on")
        self.assertTrue(watcher.wait_for_line(f"idle: {self.REASON}: no longer"), watcher.output())
        self.assertShowComesAfter(watcher, lit, "the screens came on")

    def test_screens_turned_off_during_the_show_end_it_and_the_count_starts_when_they_are_on(self) -> None:
        proxy = DpmsProxy(self)
        watcher = self.watcher_behind(proxy)
        first = self.show_of(watcher, "at first")
        # Standby counts as off too: the monitor shows nothing.
        proxy.power("standby")
        self.assertTrue(watcher.wait_for_show_end(first, 20), f"the show still runs on dark screens\n{watcher.output()}")
        self.assertTrue(watcher.wait_for_line("idle: ending the show"), watcher.output())
        self.assertNoShowFor(watcher, "on screens that DPMS had turned off", not_pid=first.pid)
        lit = boottime()
        proxy.power("on")
        self.assertShowComesAfter(watcher, lit, "the screens came on", not_pid=first.pid)


if __name__ == "__main__":
    harness.main()
