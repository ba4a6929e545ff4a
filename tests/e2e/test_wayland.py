#!/usr/bin/python3
"""Lumitrox on a Wayland desktop: sway, run headless by an ordinary user made for the test,
with XWayland, as a user of sway runs the program. The keyboard and pointer are those of
wayland_input, which the test holds on the compositor from start to end, as a user's own
devices stay plugged in; grim takes the screenshots.

sway runs no session as root, and only root can make a user for it: without root the test
says so and ends with status 77, which CTest counts as skipped. Run by CTest (label e2e); see
harness.py for the options; LUMITROX_WAYLAND_INPUT names wayland_input.
"""

from __future__ import annotations

import contextlib
import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Optional

import harness
from harness import Box, Image, Program, describe, wait_until

USER = "lumitrox-wayland-test"
SKIP_WITHOUT_ROOT = "cannot make a user for sway without root"
SKIPPED = 77

OUTPUT_WIDTH, OUTPUT_HEIGHT = 1024, 768
SPACE_BAR = 57  # Linux input codes, as the compositor's keyboards send them
LEFT_BUTTON = 272
ARROW = 32  # the compositor's arrow fits in a square this wide, its tip near the square's corner
CAPTION = "Quorvix"
SAVER_CAPTION = "Form1"
DIALOG_WIDTH, DIALOG_HEIGHT = 310, 135
OK_CENTRE = (96 + 105 // 2, 56 + 25 // 2)  # inside the dialog's inner area
SWAYIDLE_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - \[")


def sway_config(home: Path) -> str:
    """XWayland from the start, one output of a known size, and the X display's name told."""
    return (
        "xwayland force\n"
        f"output HEADLESS-1 mode {OUTPUT_WIDTH}x{OUTPUT_HEIGHT} position 0 0\n"
        f'exec echo "$DISPLAY" > {home}/display\n'
    )


class InputDevices:
    """wayland_input's keyboard and pointer; each command returns once the compositor has it."""

    def __init__(self, args: list[str], log: Path) -> None:
        self._log = open(log, "wb")
        self.proc = subprocess.Popen(args, env={}, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log,
                                     text=True)
        answer = self._answer()
        if answer != "ready":
            self.stop()
            raise RuntimeError(f"wayland_input did not start: {answer!r}; see {log}")

    def _answer(self) -> str:
        assert self.proc.stdout is not None
        ready, _, _ = select.select([self.proc.stdout], [], [], 30)
        return self.proc.stdout.readline().strip() if ready else ""

    def send(self, command: str) -> None:
        assert self.proc.stdin is not None
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = self._answer()
        if answer != "ok":
            raise RuntimeError(f"wayland_input {command}: {answer!r}")

    def stop(self) -> None:
        if self.proc.stdin is not None:
            self.proc.stdin.close()  # its cue to let go of the devices
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            harness.stop_process(self.proc)
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        self._log.close()


class Sway:
    """A headless sway of the test's user, with XWayland, and the programs that user runs on it."""

    def __init__(self, out: Path, user: pwd.struct_passwd) -> None:
        self.out = out
        self.user = user
        self._children: list[Program] = []
        self._shots = 0
        # The user's home and runtime folder in one: sway, XWayland and the clients keep their
        # sockets there, and it holds the copies of our programs that the user may run.
        self.home = Path(tempfile.mkdtemp(prefix="lumitrox-sway-"))
        for name, source in (("lumitrox", harness.config().program), ("wayland_input", wayland_input())):
            shutil.copy(source, self.home / name)
            (self.home / name).chmod(0o755)
        (self.home / "config").write_text(sway_config(self.home))
        os.chown(self.home, user.pw_uid, user.pw_gid)
        self.home.chmod(0o700)
        self.env = {"HOME": str(self.home), "XDG_RUNTIME_DIR": str(self.home), "PATH": f"{self.home}:/usr/bin:/bin"}
        sway_env = {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        self.sway = self.spawn(["sway", "-c", str(self.home / "config")], "sway", sway_env)
        self._wait_until_ready()

    def _wait_until_ready(self) -> None:
        def sockets() -> Optional[dict[str, str]]:
            display = self.home / "display"
            wayland = [path.name for path in self.home.glob("wayland-*") if not path.name.endswith(".lock")]
            ipc = list(self.home.glob("sway-ipc.*.sock"))
            text = display.read_text().strip() if display.exists() else ""
            if not (text and wayland and ipc):
                return None
            return {"DISPLAY": text, "WAYLAND_DISPLAY": wayland[0], "SWAYSOCK": str(ipc[0])}

        found = wait_until(sockets, 30, 0.1)
        if found is None:
            raise RuntimeError(f"sway did not start\n{self.sway.output()}")
        self.env.update(found)
        self.display = found["DISPLAY"]
        # The test itself asks XWayland about windows and monitors, as root.
        opened = wait_until(lambda: self.run_as_user(["xhost", "+SI:localuser:root"], check=False).returncode == 0, 30, 0.1)
        if not opened:
            raise RuntimeError(f"XWayland never let the test in\n{self.sway.output()}")
        print(f"sway on {found['WAYLAND_DISPLAY']}, XWayland on {self.display}", flush=True)

    def as_user(self, args: list[str], extra: Optional[dict[str, str]] = None) -> list[str]:
        env = {**self.env, **(extra or {})}
        return ["/usr/bin/setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--init-groups",
                "/usr/bin/env", "-i", *(f"{key}={value}" for key, value in env.items()), *args]

    def run_as_user(self, args: list[str], check: bool = True) -> subprocess.CompletedProcess:
        return subprocess.run(self.as_user(args), capture_output=True, text=True, timeout=30, check=check, env={})

    def spawn(self, args: list[str], name: str, extra: Optional[dict[str, str]] = None) -> Program:
        program = Program(self.as_user(args, extra), {}, self.out / f"{name}-{len(self._children)}.log")
        self._children.append(program)
        return program

    def run_program(self, *switches: str) -> Program:
        return self.spawn(["lumitrox", *switches], "lumitrox")

    def input_devices(self) -> InputDevices:
        return InputDevices(self.as_user([str(self.home / "wayland_input")]), self.out / "wayland_input.log")

    # The compositor.

    def swaymsg(self, *args: str) -> str:
        return self.run_as_user(["swaymsg", *args]).stdout

    def outputs(self) -> list[Box]:
        """The outputs, in the compositor's order, where each is in the layout."""
        found = json.loads(self.swaymsg("-r", "-t", "get_outputs"))
        return [Box(o["rect"]["x"], o["rect"]["y"], o["rect"]["x"] + o["rect"]["width"], o["rect"]["y"] + o["rect"]["height"])
                for o in found if o.get("active")]

    def add_output(self) -> None:
        """A second output of the same size, right of the first, seen by XWayland as a monitor."""
        self.swaymsg("create_output")
        self.swaymsg("output", "HEADLESS-2", "mode", f"{OUTPUT_WIDTH}x{OUTPUT_HEIGHT}", "position", f"{OUTPUT_WIDTH}", "0")
        monitors = wait_until(lambda: self.x_monitors() == 2 and len(self.outputs()) == 2, 30, 0.1)
        if not monitors:
            raise RuntimeError(f"the second output did not come: {self.outputs()}, {self.x_monitors()} monitors")

    def x_monitors(self) -> int:
        listing = subprocess.run(["xrandr", "--listmonitors"], env={"DISPLAY": self.display}, capture_output=True,
                                 text=True, timeout=30).stdout
        return max(len(listing.splitlines()) - 1, 0)

    def windows(self) -> list[dict]:
        """Every window in the compositor's tree, each with "floating" set as it is."""
        found: list[dict] = []

        def walk(node: dict, floating: bool) -> None:
            if node.get("type") in ("con", "floating_con") and not node.get("nodes") and not node.get("floating_nodes"):
                found.append({**node, "floating": floating})
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(json.loads(self.swaymsg("-r", "-t", "get_tree")), False)
        return [window for window in found if window.get("name") is not None]

    # Pictures.

    def screenshot(self, name: str, keep: bool = True) -> Image:
        """Every output as grim sees it, in one picture of the whole layout."""
        self._shots += 1
        taken = self.home / "shot.ppm"
        self.run_as_user(["grim", "-t", "ppm", str(taken)])
        image = Image.from_ppm(taken.read_bytes())
        if keep:
            kept = self.out / f"{self._shots:03d}-{name}.ppm"
            shutil.copy(taken, kept)
            print(f"screenshot {kept}", flush=True)
        return image

    def processes(self) -> list[int]:
        """The test user's processes on this compositor, whoever started them."""
        mark = f"XDG_RUNTIME_DIR={self.home}".encode()
        found = []
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and entry.stat().st_uid == self.user.pw_uid:
                    if mark in (entry / "environ").read_bytes().split(b"\0"):
                        found.append(int(entry.name))
            except OSError:
                continue  # it ended meanwhile
        return found

    def stop(self) -> None:
        for child in reversed(self._children):
            child.stop()
        for pid in self.processes():  # what swayidle started outlives it
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.home, ignore_errors=True)


def wayland_input() -> Path:
    return Path(os.environ["LUMITROX_WAYLAND_INPUT"]).resolve()


def part(image: Image, box: Box) -> Image:
    return Image(box.width, box.height, image.crop(box))


def painted_black(image: Image, box: Box) -> Image:
    """The image with the box, clipped to it, painted black."""
    rgb = bytearray(image.rgb)
    left, right = max(box.left, 0), min(box.right, image.width)
    for y in range(max(box.top, 0), min(box.bottom, image.height)):
        rgb[(y * image.width + left) * 3:(y * image.width + right) * 3] = bytes(3 * (right - left))
    return Image(image.width, image.height, bytes(rgb))


class SwayCase(unittest.TestCase):
    """A case on its own headless sway, with the keyboard and pointer held from start to end."""

    def setUp(self) -> None:
        self.out = harness.config().output / self.id().replace("__main__", Path(sys.argv[0]).stem)
        shutil.rmtree(self.out, ignore_errors=True)
        self.out.mkdir(parents=True)
        self.sway = Sway(self.out, harness.system_user(USER))
        self.addCleanup(self.sway.stop)
        self.devices = self.sway.input_devices()
        self.addCleanup(self.devices.stop)

    def shows(self, image: Image, outputs: list[Box]) -> list[str]:
        return [describe(part(image, output)) for output in outputs]

    def wait_for_the_show(self, program: Program, name: str, pointer: Optional[tuple[int, int]] = None) -> None:
        """Waits until Lumi stands on black on the first output and every other one is black,
        seen past the compositor's arrow where the pointer rests, if it is given."""
        outputs = self.sway.outputs()
        wanted = ["picture"] + ["black"] * (len(outputs) - 1)

        def screen(keep: bool) -> Image:
            image = self.sway.screenshot(name, keep=keep)
            if pointer is None:
                return image
            x, y = pointer
            return painted_black(image, Box(x - ARROW // 4, y - ARROW // 4, x + ARROW, y + ARROW))

        seen = wait_until(lambda: not program.running() or self.shows(screen(False), outputs) == wanted, 30, 0.1)
        image = screen(True)
        self.assertTrue(program.running(), f"lumitrox ended with {program.wait_exit(0)} before its show was seen; "
                                           f"see {self.out}\n{program.output()}")
        self.assertTrue(seen, f"the outputs never showed {wanted}, last {self.shows(image, outputs)}; "
                              f"see {self.out}\n{program.output()}")

    def assertEndsQuietly(self, program: Program, why: str) -> None:
        status = program.wait_exit(10)
        program.stop()  # a show that still runs would keep the next one from starting
        self.assertEqual(status, 0, f"lumitrox {'still runs' if status is None else f'ended with {status}'} {why}")
        self.assertEqual(program.output(), "", f"lumitrox wrote something {why}")


class TheShow(SwayCase):
    # Each touch twice, on one compositor whose devices stay: the first touch of each show counts.
    TOUCHES = {
        "a key": ["key %d" % SPACE_BAR],
        "a click": ["click %d" % LEFT_BUTTON],
        # The window reports where the pointer rests as it appears, which only records it; the
        # first move away from there ends the show.
        "a pointer move": ["move 7 5"],
    }

    def saver_window(self) -> Optional[dict]:
        found = [window for window in self.sway.windows() if window["name"] == SAVER_CAPTION and window.get("visible")]
        return found[0] if found else None

    def wait_past_an_input_point(self, program: Program, name: str) -> None:
        """Waits until the show has changed its picture twice: it takes input once after each
        pair of poses, so two changes take in at least one of those points, and whatever the
        compositor reported while the show appeared has reached it by then."""
        output = self.sway.outputs()[0]
        pictures = [self.sway.screenshot(name, keep=False).crop(output)]

        def changed_twice() -> bool:
            if not program.running():
                return True
            picture = self.sway.screenshot(name, keep=False).crop(output)
            if picture != pictures[-1]:
                pictures.append(picture)
            return len(pictures) > 2

        changed = wait_until(changed_twice, 30, 0.1)
        self.assertTrue(program.running(), f"the show ended by itself; see {self.out}\n{program.output()}")
        self.assertTrue(changed, f"the show did not change its picture twice; see {self.out}\n{program.output()}")

    def touch_each_show(self, tiled_first: bool, rest_places: Optional[list[tuple[int, int]]] = None) -> None:
        for number, (label, commands) in enumerate([*self.TOUCHES.items(), *self.TOUCHES.items()]):
            with self.subTest(label):
                if rest_places:
                    x, y = rest_places[number % len(rest_places)]
                    self.devices.send(f"to {x} {y} {OUTPUT_WIDTH} {OUTPUT_HEIGHT}")
                program = self.sway.run_program("/S")
                if tiled_first:
                    tiled = wait_until(lambda: not program.running() or self.saver_window(), 30, 0.1)
                    self.assertTrue(program.running(), f"the show ended while tiled\n{program.output()}")
                    self.assertTrue(tiled, f"the saver window never appeared tiled\n{program.output()}")
                    self.sway.swaymsg(f'[title="^{SAVER_CAPTION}$"] fullscreen enable')
                self.wait_for_the_show(program, "show")
                self.wait_past_an_input_point(program, "show")
                for command in commands:
                    self.devices.send(command)
                self.assertEndsQuietly(program, f"after {label}")

    def test_the_show_covers_the_output_and_the_first_touch_ends_it_every_time(self) -> None:
        # Before each show the pointer comes to rest elsewhere, while no X window is under it:
        # XWayland, which hears of the pointer only over its own windows, reports it at its old
        # place when the show's window appears, and then the compositor tells the real one.
        rest_places = [(OUTPUT_WIDTH // 5, OUTPUT_HEIGHT // 5), (OUTPUT_WIDTH * 4 // 5, OUTPUT_HEIGHT * 3 // 4),
                       (OUTPUT_WIDTH // 3, OUTPUT_HEIGHT * 2 // 3)]
        self.touch_each_show(tiled_first=False, rest_places=rest_places)

    def test_a_show_first_tiled_then_full_screen_ends_only_at_a_touch(self) -> None:
        # A busy sway maps the window tiled (framed, with a title bar) and makes it full screen
        # only at the window's later request: here a rule tiles it and the test asks for full
        # screen once it is seen tiled. The window moves and grows under the still pointer, and
        # XWayland reports the pointer's place in the old window and in the new one, mixed.
        self.sway.swaymsg(f'for_window [title="^{SAVER_CAPTION}$"] fullscreen disable')
        self.devices.send(f"to {OUTPUT_WIDTH // 2} {OUTPUT_HEIGHT // 2} {OUTPUT_WIDTH} {OUTPUT_HEIGHT}")
        self.touch_each_show(tiled_first=True)



class TwoOutputs(SwayCase):
    # sway gives a new window over both outputs the pointer only once the pointer moves: until
    # then its arrow stays drawn where the pointer rests, and a click reaches no window. XWayland
    # reports the pointer where it last saw it (see TheShow), so each show begins with the
    # pointer where the one before ended, first in the middle of the first output. A pointer
    # move is a stroke of a few steps, as a hand makes many: over a window the compositor has
    # not yet entered, the first steps may only bring the pointer in and tell where it is.
    STROKE = ["move 7 5"] * 3
    STEPS = [
        ("a key on the first output", ["key %d" % SPACE_BAR], (0, 0)),
        ("a pointer move from the first output onto the second", [f"move {OUTPUT_WIDTH} 0", *STROKE],
         (OUTPUT_WIDTH + 21, 15)),
        ("a key on the second output", ["key %d" % SPACE_BAR], (0, 0)),
        ("a pointer move on the second output", STROKE, (21, 15)),
    ]

    def test_the_show_covers_both_outputs_with_lumi_on_the_first_and_a_touch_on_either_ends_it(self) -> None:
        self.sway.add_output()
        first, second = self.sway.outputs()
        pointer = ((first.left + first.right) // 2, (first.top + first.bottom) // 2)
        self.devices.send(f"to {pointer[0]} {pointer[1]} {second.right} {second.bottom}")
        for label, commands, (across, down) in self.STEPS:
            with self.subTest(label):
                program = self.sway.run_program("/S")
                self.wait_for_the_show(program, "two-outputs", pointer=pointer)
                self.assertTrue(program.running(), "the show ended by itself")
                for command in commands:
                    self.devices.send(command)
                self.assertEndsQuietly(program, f"after {label}")
            pointer = (pointer[0] + across, pointer[1] + down)

    def test_an_output_added_during_the_show_is_covered_too(self) -> None:
        first = self.sway.outputs()[0]
        pointer = ((first.left + first.right) // 2, (first.top + first.bottom) // 2)
        self.devices.send(f"to {pointer[0]} {pointer[1]} {first.right} {first.bottom}")
        program = self.sway.run_program("/S")
        self.wait_for_the_show(program, "one-output")
        self.sway.add_output()
        self.wait_for_the_show(program, "output-added", pointer=pointer)
        self.assertTrue(program.running(), "the show ended by itself")
        self.devices.send("key %d" % SPACE_BAR)
        self.assertEndsQuietly(program, "after a key over two outputs")


class TheDialog(SwayCase):
    def dialog(self) -> Optional[dict]:
        found = [window for window in self.sway.windows() if window["name"] == CAPTION and window.get("visible")]
        return found[0] if found else None

    def test_the_dialog_floats_at_its_design_size_and_closes_on_ok(self) -> None:
        program = self.sway.run_program("/C")
        dialog = wait_until(self.dialog, 30, 0.1)
        self.assertIsNotNone(dialog, f"no dialog \"{CAPTION}\" appeared\n{program.output()}")
        assert dialog is not None
        self.sway.screenshot("dialog")
        self.assertTrue(dialog["floating"], "the dialog is tiled")
        rect, inner = dialog["rect"], dialog["window_rect"]
        self.assertEqual((inner["width"], inner["height"]), (DIALOG_WIDTH, DIALOG_HEIGHT), "the dialog is not at its size")
        left, top = rect["x"] + inner["x"], rect["y"] + inner["y"]
        self.assertEqual(rect["x"] * 2 + rect["width"], OUTPUT_WIDTH, "the dialog is not centred across")
        self.assertLessEqual(abs(rect["y"] * 2 + rect["height"] - OUTPUT_HEIGHT), 1, "the dialog is not centred down")

        self.devices.send(f"to {left + OK_CENTRE[0]} {top + OK_CENTRE[1]} {OUTPUT_WIDTH} {OUTPUT_HEIGHT}")
        self.devices.send("click %d" % LEFT_BUTTON)
        self.assertEndsQuietly(program, "after a click on OK")
        self.assertTrue(wait_until(lambda: self.dialog() is None, 10, 0.1), "the dialog is still shown")


class StartedByTheIdleTool(SwayCase):
    IDLE_SECONDS = 2

    def lumitrox(self) -> list[int]:
        """The running lumitrox processes on this compositor."""
        found = []
        for pid in self.sway.processes():
            with contextlib.suppress(OSError):  # it may end meanwhile
                if Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].endswith(b"lumitrox"):
                    found.append(pid)
        return found

    def test_swayidle_starts_the_show_when_idle_and_a_key_ends_it(self) -> None:
        # The line the README gives, with a short time.
        idle = self.sway.spawn(["swayidle", "-w", "timeout", str(self.IDLE_SECONDS), "lumitrox /s"], "swayidle")
        self.devices.send("key %d" % SPACE_BAR)  # just used: the idle time starts again here
        self.assertEqual(self.lumitrox(), [], "the show started before the idle time")
        started = wait_until(self.lumitrox, 30, 0.1)
        self.assertTrue(started, f"swayidle never started the show\n{idle.output()}")
        assert started is not None
        self.wait_for_the_show(idle, "idle-show")

        self.devices.send("key %d" % SPACE_BAR)
        # This very show: swayidle starts the next one once the idle time has passed again.
        show = Path(f"/proc/{started[0]}")
        self.assertTrue(wait_until(lambda: not show.exists(), 10, 0.1), "the show still runs after a key")
        # swayidle tells of the system bus it looks for, in lines of its own form; the show's
        # lines would be anything else.
        from_the_show = [line for line in idle.output().splitlines() if not SWAYIDLE_LINE.match(line)]
        self.assertEqual(from_the_show, [], "the show wrote something")


if __name__ == "__main__":
    if os.geteuid() != 0:
        print(SKIP_WITHOUT_ROOT, flush=True)
        sys.exit(SKIPPED)
    harness.main()
