#!/usr/bin/env python3
"""What a run leaves behind and whom it talks to, watched with strace: a run of each switch
writes, creates or renames no file or folder and connects to nothing but the X server (and
the session bus); and no other user of the machine can stop the show by taking the name of
the previous-instance test.

Run by CTest (label e2e); see harness.py for the options.
"""

from __future__ import annotations

import contextlib
import itertools
import os
import pwd
import re
import select
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Callable, Iterator, Optional

import harness
from harness import DisplayTestCase, Program, XServer, wait_until

DIALOG = "Quorvix"
MESSAGE_BOX = "QuorvixVer0.8"

# Every call that opens, creates, links or renames a file or folder, and every connection.
TRACED_CALLS = ("open,openat,openat2,creat,mkdir,mkdirat,link,linkat,symlink,symlinkat,rename,renameat,"
                "renameat2,mknod,mknodat,truncate,connect")
CREATING_CALLS = {"creat", "mkdir", "mkdirat", "link", "linkat", "symlink", "symlinkat", "rename", "renameat",
                  "renameat2", "mknod", "mknodat", "truncate"}
WRITING_FLAGS = re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b")
# "1234 openat(AT_FDCWD, ..." or "1234 connect(3, ... <unfinished ...>"; a "<... resumed>"
# line carries only the rest of a call already seen.
CALL = re.compile(r"^\d+\s+(\w+)\((.*)$")
SOCKET_PATH = re.compile(r'sun_path=@?"([^"]*)"')


def offences(trace: str, allowed_sockets: set[str]) -> tuple[list[str], list[str]]:
    """The traced calls that write or create something or connect elsewhere, and the
    connections that were allowed."""
    found: list[str] = []
    allowed: list[str] = []
    for line in trace.splitlines():
        match = CALL.match(line)
        if match is None:
            continue
        name, arguments = match.groups()
        if name in CREATING_CALLS:
            found.append(line)
        elif name.startswith("open") and WRITING_FLAGS.search(arguments):
            found.append(line)
        elif name == "connect":
            path = SOCKET_PATH.search(arguments)
            (allowed if path is not None and path.group(1) in allowed_sockets else found).append(line)
    return found, allowed


# Ways to see a run through, once it has started under strace.

def ends_by_itself(test: DisplayTestCase, x: XServer, program: Program) -> None:
    pass


def press_on(window_name: str, key: str) -> Callable[[DisplayTestCase, XServer, Program], None]:
    def press(test: DisplayTestCase, x: XServer, program: Program) -> None:
        window = x.wait_for_window(window_name, 20)
        test.assertIsNotNone(window, f"no window named {window_name} appeared\n{program.output()}")
        assert window is not None
        x.key(key, window)
    return press


def move_the_mouse_during_the_show(test: DisplayTestCase, x: XServer, program: Program) -> None:
    test.assertIsNotNone(x.wait_for_screen({"picture"}, 20, "show"), f"the show did not start\n{program.output()}")
    # The first move only tells the show where the pointer is; the moves go on until it ends.
    places = itertools.cycle([(100, 100), (400, 300)])

    def moved_and_ended() -> bool:
        x.mouse_move(*next(places))
        return not program.running()
    test.assertTrue(wait_until(moved_and_ended, 20, 0.2), "the show went on after the mouse moved")


def holder_script() -> str:
    """A program that takes an abstract socket name in one of three ways and holds it until its
    input closes: bound only, listening, or listening with a queue so full that a connection
    would block."""
    return r"""
import socket, sys
name, kind = "\0" + sys.argv[1], sys.argv[2]
held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
held.bind(name)
queued = []
if kind != "bound":
    held.listen(0 if kind == "full" else 16)
while kind == "full" and len(queued) < 64:
    waiting = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    waiting.setblocking(False)
    try:
        waiting.connect(name)
    except BlockingIOError:
        break
    queued.append(waiting)
print("ready", flush=True)
sys.stdin.read()
"""


class EachSwitchUnderStrace(DisplayTestCase):
    display_in_setup = False

    CASES = [
        ("preview", ["/P"], ends_by_itself),
        ("unknown switch", ["/x"], ends_by_itself),
        ("configuration closed with OK", ["/C"], press_on(DIALOG, "space")),
        ("password note closed with OK", ["/A"], press_on(MESSAGE_BOX, "Return")),
        ("show ended with a mouse move", ["/S"], move_the_mouse_during_the_show),
    ]

    def setUp(self) -> None:
        super().setUp()
        if shutil.which("strace") is None:
            self.fail("strace is not installed (tools/install-deps.sh installs it)")

    def test_a_run_writes_and_creates_nothing_and_connects_only_to_the_x_server_and_the_session_bus(self):
        for label, switches, see_through in self.CASES:
            with self.subTest(label), self.fresh_display(label) as x:
                out = x.out
                home = out / "home"
                home.mkdir()
                bus = out / "session-bus"
                # A home of its own, empty, so that anything written there shows; a session bus
                # address of its own, to tell its connection apart.
                x.env["HOME"] = str(home)
                x.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
                # LeakSanitizer (in a sanitizer build) cannot run under a tracer.
                x.env["ASAN_OPTIONS"] = ":".join(filter(None, [x.env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
                trace = out / "strace.log"
                program = x.spawn(["strace", "-f", "-qq", "-e", "signal=none", "-e", f"trace={TRACED_CALLS}",
                                   "-o", str(trace), str(harness.config().program), *switches], "lumitrox")
                see_through(self, x, program)
                self.assertExitsWith(program, 0, within=20)

                x_socket = f"/tmp/.X11-unix/X{x.display.lstrip(':')}"
                found, allowed = offences(trace.read_text(), {x_socket, str(bus)})
                self.assertEqual(found, [], f"calls that write, create or connect elsewhere (see {trace})")
                self.assertTrue(any(x_socket in line for line in allowed),
                                f"no connection to the X server was traced; is {trace} complete?")
                self.assertEqual(sorted(path.name for path in home.iterdir()), [], "the run left files in its home")


def instance_name(x: XServer) -> str:
    """The program's instance name on this test's server: the user, then the server's process
    and when it started, in clock ticks since boot, and the screen."""
    pid = x.server._processes[0].pid  # noqa: SLF001 - the display keeps no public handle on its Xvfb
    started = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[19]
    return f"lumitrox/{os.getuid()}/server {pid}@{started}.0"


class InstanceNameHeldByAnotherUser(DisplayTestCase):
    """The previous-instance test binds an abstract socket named for the user and the X server.
    Anyone can bind such a name first; only a holder running as this same user may count as a
    previous instance."""

    display_in_setup = False

    CASES = [
        ("another user, listening", "nobody", "listening", True),
        ("another user, bound without listening", "nobody", "bound", True),
        ("another user, queue full", "nobody", "full", True),
        # The control: the same holder as this very user is taken for a previous instance,
        # which shows that the holders take the name the program uses.
        ("this user, listening", None, "listening", False),
    ]

    def setUp(self) -> None:
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("running a holder as another user needs root")

    @contextlib.contextmanager
    def holding(self, x: XServer, user: Optional[str], kind: str) -> Iterator[None]:
        """The program's instance name for this server, held by a program running as user
        (None: as this very user) until the block ends."""
        name = instance_name(x)
        as_user = []
        if user is not None:
            account = pwd.getpwnam(user)
            as_user = ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--clear-groups"]
        holder = subprocess.Popen([*as_user, sys.executable, "-c", holder_script(), name, kind], cwd="/",
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        assert holder.stdin is not None and holder.stdout is not None
        try:
            ready, _, _ = select.select([holder.stdout], [], [], 20)
            line = holder.stdout.readline() if ready else ""
            self.assertEqual(line.strip(), "ready", f"the holder did not take the name {name!r}: {line!r}")
            yield
        finally:
            holder.stdin.close()
            try:
                holder.wait(timeout=10)
            except subprocess.TimeoutExpired:
                holder.kill()
                holder.wait(timeout=10)
            holder.stdout.close()

    def test_a_name_held_by_another_user_neither_stops_nor_blocks_the_show(self):
        for label, user, kind, runs in self.CASES:
            with self.subTest(label), self.fresh_display(label) as x, self.holding(x, user, kind):
                watch = x.watch()
                program = x.run_program("/S")
                if runs:
                    self.assertIsNotNone(x.wait_for_screen({"picture"}, 20, "show"),
                                         f"the show did not start\n{program.output()}")
                    x.key("a")
                    self.assertExitsWith(program, 0, within=15, why="after a key was pressed")
                else:
                    self.assertExitsWith(program, 0, within=10, why="beside its previous instance")
                    shown = [event for event in watch.stop() if event.kind == "map"]
                    self.assertEqual(shown, [], "a window was shown beside the previous instance")


if __name__ == "__main__":
    harness.main()
