#!/usr/bin/python3
"""A long run of the show: at least LUMITROX_SOAK_CYCLES cycles (CI runs a short count), with
the program's resident memory and its X resources sampled throughout. Both stay flat.

The program here is lumitrox-soak: the shipped saver with a pass of SubWait that does no
work, so that a cycle lasts milliseconds (its drawing is all that is left) and a hundred
cycles take seconds. Cycles are counted from outside, as whole flash phases seen in the
screen's corners; a phase the sampler misses only makes the run longer.

Run by CTest (label e2e) with LUMITROX_SOAK_PROGRAM; see harness.py for the other options.
"""

import dataclasses
import os
import re
import subprocess
import time
from pathlib import Path

import harness
from harness import DisplayTestCase, XServer
from test_show import flash_phases

PROGRAM = Path(os.environ.get("LUMITROX_SOAK_PROGRAM", "lumitrox-soak"))
CYCLES = int(os.environ.get("LUMITROX_SOAK_CYCLES", "100"))
# The first cycles are left out of the comparison: the allocator and the X server's caches
# settle during them.
WARM_UP = 5
# Resident memory moves in whole pages as the allocator reuses and trims its arenas; a leak
# of one picture a cycle (199 x 149 x 4 bytes, about 116 KiB) would pass this in two cycles.
RSS_TOLERANCE_KIB = 256
X_COUNTS = ("windows", "GCs", "fonts", "pixmaps", "pictures", "glyphsets", "colormaps", "passive grabs", "cursors")


@dataclasses.dataclass
class Sample:
    cycles: int
    rss_kib: int
    x: dict[str, int]


def resident_kib(pid: int) -> int:
    match = re.search(r"^VmRSS:\s+(\d+) kB", Path(f"/proc/{pid}/status").read_text(), re.MULTILINE)
    assert match is not None
    return int(match.group(1))


def client_base(x: XServer) -> int:
    """The resource base of the client that owns the window covering the screen: the X
    server does not know this client's process id, but every id of its resources lies in
    its range."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=x.env, capture_output=True, text=True, timeout=30, check=True).stdout
    for line in tree.splitlines():
        match = re.match(r"\s*(0x[0-9a-f]+) .*: \(.*\)\s+(\d+)x(\d+)\+0\+0", line)
        if match and (int(match.group(2)), int(match.group(3))) == (x.width, x.height):
            return int(match.group(1), 16)
    raise AssertionError(f"no window covers the screen:\n{tree}")


def x_resources(x: XServer, window: int) -> dict[str, int]:
    """The resources of the client that owns this window, as xrestop lists them."""
    out = subprocess.run(["xrestop", "-b", "-m", "1"], env=x.env, capture_output=True, text=True, timeout=60, check=True).stdout
    clients = re.split(r"(?m)^\d+ - ", out)[1:]
    for client in clients:
        fields = {key.strip(): value.strip().lstrip("~") for key, _, value in (line.partition(":") for line in client.splitlines()[1:])}
        base, mask = int(fields["res_base"], 16), int(fields["res_mask"], 16)
        if base != 0 and window & ~mask == base:
            return {key: int(value) for key, value in fields.items() if key in X_COUNTS or key.endswith("bytes")}
    raise AssertionError(f"xrestop does not list the window's client:\n{out}")


class LongRun(DisplayTestCase):
    def test_memory_and_x_resources_stay_flat_over_many_cycles(self):
        x = self.x
        program = x.spawn([str(PROGRAM), "/S"], "soak")
        self.assertIsNotNone(x.wait_for_screen({"picture"}, 20, "show"), "the show did not begin")
        window = client_base(x)
        samples: list[Sample] = []
        cycles = 0
        deadline = time.monotonic() + 60 + CYCLES * 3
        while cycles < CYCLES and time.monotonic() < deadline:
            cycles += len(flash_phases(x.watch_corners(1, "corners")))
            self.assertStillRuns(program, f"after {cycles} cycles")
            samples.append(Sample(cycles, resident_kib(program.proc.pid), x_resources(x, window)))
        (self.out / "samples.txt").write_text("".join(f"{s.cycles} {s.rss_kib} {s.x}\n" for s in samples))
        print(f"first {samples[0]}\nlast  {samples[-1]}", flush=True)
        self.assertGreaterEqual(cycles, CYCLES, f"only {cycles} cycles seen")

        settled = [s for s in samples if s.cycles >= WARM_UP] or samples[-1:]
        base = settled[0]
        for sample in settled[1:]:
            self.assertLessEqual(sample.rss_kib - base.rss_kib, RSS_TOLERANCE_KIB,
                                 f"resident memory grew from {base.rss_kib} KiB to {sample.rss_kib} KiB by cycle {sample.cycles}")
            for key in X_COUNTS:
                self.assertEqual(sample.x.get(key), base.x.get(key), f"X {key} changed by cycle {sample.cycles}")
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")


if __name__ == "__main__":
    harness.main()
