#!/usr/bin/env python3
"""A long run of the show: at least LUMITROX_SOAK_CYCLES cycles (CI runs a short count), with
the program's live heap, its resident memory and its X resources sampled throughout. They stay
flat.

The program here is lumitrox-soak: the shipped saver with a pass of SubWait that does no
work, so that a cycle lasts milliseconds (its drawing is all that is left) and a hundred
cycles take seconds. It logs its live heap bytes every few milliseconds (the allocator's own
count; AddressSanitizer's in a sanitizer build). Cycles are counted from outside, as whole
flash phases seen in the screen's corners; a phase the sampler misses only makes the run longer.

Resident memory is judged only where it is the program's own: under AddressSanitizer it moves
with the sanitizer's allocator and shadow memory, so CTest sets LUMITROX_SOAK_RESIDENT=0 there.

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
JUDGE_RESIDENT = os.environ.get("LUMITROX_SOAK_RESIDENT", "1") != "0"
# The first cycles are left out of the comparison: the allocator and the X server's caches
# settle during them.
WARM_UP = 5
# The samples after the warm-up that are compared with the first of them, at the least.
COMPARED = 3
# Resident memory moves in whole pages as the allocator reuses and trims its arenas; a leak
# of one picture a cycle (199 x 149 x 4 bytes, about 116 KiB) would pass this in two cycles.
RSS_TOLERANCE_KIB = 256
# The least live heap over a sample's stretch is the heap with nothing in flight: it moves only
# by what the toolkit and Xlib keep in their caches, far less than one leaked picture a cycle.
HEAP_TOLERANCE_KIB = 64
# The longest stretch of the screen's corners watched at once, in seconds.
MAX_STRETCH = 32
X_COUNTS = ("windows", "GCs", "fonts", "pixmaps", "pictures", "glyphsets", "colormaps", "passive grabs", "cursors")


@dataclasses.dataclass
class Sample:
    cycles: int
    heap_kib: int
    rss_kib: int
    x: dict[str, int]


def resident_kib(pid: int) -> int:
    match = re.search(r"^VmRSS:\s+(\d+) kB", Path(f"/proc/{pid}/status").read_text(), re.MULTILINE)
    assert match is not None
    return int(match.group(1))


class LiveHeapLog:
    """The program's log of its live heap bytes, read a stretch at a time."""

    def __init__(self, path: Path) -> None:
        self.path = path
        self.read_to = 0

    def least_since_last_read(self, timeout: float = 10) -> int:
        """The least live heap, in KiB, logged since the last call; waits for a whole line."""
        lines: list[str] = []

        def more_lines() -> bool:
            with open(self.path, "rb") as log:
                log.seek(self.read_to)
                data = log.read()
            whole = data[: data.rfind(b"\n") + 1]
            self.read_to += len(whole)
            lines.extend(whole.decode().split())
            return bool(lines)

        assert harness.wait_until(more_lines, timeout), f"nothing more in {self.path} after {harness.stretched(timeout)} s"
        return min(int(line) for line in lines) // 1024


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


def settled(samples: list[Sample]) -> list[Sample]:
    """The samples to compare: a sample's least heap is that of its whole stretch, so only
    those whose stretch began after the warm-up."""
    return [sample for before, sample in zip(samples, samples[1:]) if before.cycles >= WARM_UP]


class LongRun(DisplayTestCase):
    def test_memory_and_x_resources_stay_flat_over_many_cycles(self):
        x = self.x
        heap_log = LiveHeapLog(self.out / "live-heap.log")
        heap_log.path.touch()
        program = x.spawn([str(PROGRAM), "/S"], "soak", {**x.env, "LUMITROX_LIVE_HEAP_LOG": str(heap_log.path)})
        self.assertIsNotNone(x.wait_for_screen({"picture"}, 20, "show"), "the show did not begin")
        window = client_base(x)
        heap_log.least_since_last_read()  # start-up's, before the heap was built
        samples: list[Sample] = []
        cycles = 0
        deadline = time.monotonic() + harness.stretched(60 + CYCLES * 3)
        stretch = 1.0
        while (cycles < CYCLES or len(settled(samples)) < COMPARED) and time.monotonic() < deadline:
            phases = len(flash_phases(x.watch_corners(stretch, "corners")))
            cycles += phases
            # Only a phase that begins and ends within a stretch counts: where a busy machine
            # draws a phase slower than that, the next stretch is longer.
            if phases == 0:
                stretch = min(stretch * 2, MAX_STRETCH)
            self.assertStillRuns(program, f"after {cycles} cycles")
            samples.append(Sample(cycles, heap_log.least_since_last_read(), resident_kib(program.proc.pid), x_resources(x, window)))
        (self.out / "samples.txt").write_text("".join(f"{s.cycles} {s.heap_kib} {s.rss_kib} {s.x}\n" for s in samples))
        print(f"first {samples[0]}\nlast  {samples[-1]}", flush=True)
        self.assertGreaterEqual(cycles, CYCLES, f"only {cycles} cycles seen")
        self.assertGreaterEqual(len(settled(samples)), COMPARED, f"only {len(settled(samples))} samples after the warm-up")

        base, *later = settled(samples)
        for sample in later:
            self.assertLessEqual(sample.heap_kib - base.heap_kib, HEAP_TOLERANCE_KIB,
                                 f"the live heap grew from {base.heap_kib} KiB to {sample.heap_kib} KiB by cycle {sample.cycles}")
            if JUDGE_RESIDENT:
                self.assertLessEqual(sample.rss_kib - base.rss_kib, RSS_TOLERANCE_KIB,
                                     f"resident memory grew from {base.rss_kib} KiB to {sample.rss_kib} KiB by cycle {sample.cycles}")
            for key in X_COUNTS:
                self.assertEqual(sample.x.get(key), base.x.get(key), f"X {key} changed by cycle {sample.cycles}")
        x.key("a")
        self.assertExitsWith(program, 0, within=15, why="after a key was pressed")


if __name__ == "__main__":
    harness.main()
