#!/usr/bin/env python3
"""What lumitrox-idle costs while it waits, beside the idle tools of the same desks:

    bench/idle_bench.py [--seconds 60]

On an Xvfb with a session bus: lumitrox-idle (the X server's idle time) beside xautolock; on a
headless sway with a session bus: lumitrox-idle (the compositor's idle notification) beside
swayidle; on both, the floor: `sleep`, a program that only waits. Each waits for ten minutes of
idle time, all side by side during the same stretch; the figures are each one's wake-ups
(voluntary context switches of all its threads) over that stretch and its resident and
proportional memory (smaps_rollup) at its end, with the load average beside them.

sway runs only as an ordinary user, and only root can make one: without root the sway rows say
so. It takes the Linux build (build/linux, or --build) as it is; run `cmake --build --preset
linux` first. With --docs it also writes the date, the machine, the table and the sentences that
compare its figures into docs/linux-desktops.md between the idle figures markers: every figure
that the text names comes from this run.
"""

import argparse
import dataclasses
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from contextlib import ExitStack
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
LINUX = SOURCE / "build" / "linux"
DOCS = SOURCE / "docs" / "linux-desktops.md"
BEGIN = "<!-- idle figures: written by bench/idle_bench.py -->"
END = "<!-- end of idle figures -->"
FLOOR = "floor: `sleep`"
sys.path[:0] = [str(SOURCE / "scripts"), str(SOURCE / "tests" / "e2e")]

import harness  # noqa: E402  (the end-to-end tests' helpers: processes, the sway user)
from session_bus import SessionBus  # noqa: E402
from marked_text import processors, replace_marked  # noqa: E402
from virtual_display import VirtualDisplay  # noqa: E402

# Ten minutes: none of them reaches its time during the measurement.
WAIT = ["--after", "10m"]
SETTLE = 3  # seconds between the start and the first reading: connections made, first replies read


def wakeups(pid):
    """Voluntary context switches of all the process's threads: each is a sleep it woke from."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        for line in (task / "status").read_text().splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                total += int(line.split()[1])
    return total


def memory(pid):
    """Resident and proportional memory in KiB."""
    fields = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        name, _, rest = line.partition(":")
        if name in ("Rss", "Pss"):
            fields[name] = int(rest.split()[0])
    return fields["Rss"], fields["Pss"]


def mappings(pid):
    """Resident KiB by mapped file (or [heap], [stack], anonymous), largest first."""
    resident, name = {}, "anonymous"
    for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
        fields = line.split()
        if "-" in fields[0] and len(fields) >= 5:
            name = fields[5] if len(fields) > 5 else "anonymous"
        elif fields[0] == "Rss:":
            resident[name] = resident.get(name, 0) + int(fields[1])
    return sorted(resident.items(), key=lambda item: -item[1])


@dataclasses.dataclass(frozen=True)
class Row:
    """One program's figures, as the table shows them."""

    desk: str
    program: str
    wakeups: int
    resident: int  # KiB
    proportional: int  # KiB


def table(rows, seconds):
    lines = [f"| Desk | Program | Wake-ups in {seconds} s | Resident | Proportional |", "|---|---|---|---|---|"]
    lines += [f"| {r.desk} | {r.program} | {r.wakeups:,} | {r.resident:,} KiB | {r.proportional:,} KiB |" for r in rows]
    return "\n".join(lines)


def read_table(text):
    """The seconds and the rows of a table that table() wrote."""
    seconds = int(re.search(r"^\| Desk \| Program \| Wake-ups in (\d+) s \|", text, re.MULTILINE).group(1))
    rows = [Row(desk, program, int(wakeups.replace(",", "")), int(resident.replace(",", "")),
                int(proportional.replace(",", "")))
            for desk, program, wakeups, resident, proportional in re.findall(
                r"^\| (\w+) \| ([^|]+?) \| ([\d,]+) \| ([\d,]+) KiB \| ([\d,]+) KiB \|$", text, re.MULTILINE)]
    return seconds, rows


def against(mine, theirs, whose):
    """How one figure in KiB stands against another's, in words and both figures."""
    if mine == theirs:
        return f"{mine:,} KiB, as much as {whose}"
    side = "less" if mine < theirs else "more"
    return f"{mine:,} KiB, {abs(mine - theirs):,} KiB {side} than {whose}'s {theirs:,} KiB"


def comparison(rows, seconds):
    """The sentences that compare the watcher with the other programs of its desk: made from
    the figures alone, so that they say what this run measured and nothing else."""
    sentences = []
    for desk in dict.fromkeys(row.desk for row in rows):
        on_desk = {row.program: row for row in rows if row.desk == desk}
        mine = on_desk.get("lumitrox-idle")
        others = [row for name, row in on_desk.items() if name not in ("lumitrox-idle", FLOOR)]
        if mine is None or not others:
            continue
        tool = others[0]
        woke = f"lumitrox-idle woke {mine.wakeups:,} times in the {seconds} s, {tool.program} {tool.wakeups:,}"
        if FLOOR in on_desk:
            woke += f" and `sleep` {on_desk[FLOOR].wakeups:,}"
        sentences.append(f"On {desk} {woke}. Its resident memory was "
                         f"{against(mine.resident, tool.resident, tool.program)}, and its proportional "
                         f"memory {against(mine.proportional, tool.proportional, tool.program)}.")
    return " ".join(sentences)


def measured(rows, seconds, when, machine, load_before, load_after, missing):
    """The section's figures: when and where, the table, what was not measured, the comparison."""
    head = (f"Measured on {when} by `bench/idle_bench.py` on {machine}: {seconds} s of waiting for ten "
            f"minutes of idle time, all side by side, with a load average of {load_before:.1f} at the "
            f"start and {load_after:.1f} at the end.")
    parts = [head, table(rows, seconds)] + list(missing) + [comparison(rows, seconds)]
    return "\n\n".join(part for part in parts if part)


class Contender:
    def __init__(self, desk, name, program):
        self.desk, self.name, self.program = desk, name, program

    def start_reading(self):
        self.first = wakeups(self.program.proc.pid)

    def end_reading(self):
        if not self.program.running():
            raise RuntimeError(f"{self.name} on {self.desk} ended during the measurement:\n{self.program.output()}")
        self.wakeups = wakeups(self.program.proc.pid) - self.first
        self.resident, self.proportional = memory(self.program.proc.pid)
        self.mappings = mappings(self.program.proc.pid)

    def row(self):
        return Row(self.desk, self.name, self.wakeups, self.resident, self.proportional)


def x_desk(stack, out):
    display = stack.enter_context(VirtualDisplay(1024, 768, window_manager=False, logs=out))
    bus = SessionBus(out)
    stack.callback(bus.stop)
    env = {**display.env, "DBUS_SESSION_BUS_ADDRESS": bus.address}

    def spawn(name, args):
        program = harness.Program(args, env, out / f"x-{name.split(':')[0]}.log")
        stack.callback(program.stop)
        return Contender("Xvfb", name, program)

    return [spawn("lumitrox-idle", [str(LINUX / "lumitrox-idle"), *WAIT]),
            spawn("xautolock", ["xautolock", "-time", "10", "-locker", "true"]),
            spawn(FLOOR, ["sleep", "3600"])]


def sway_desk(stack, out):
    from wayland_desks import SWAY_USER, Sway  # the tests' headless sway, run by a user made for them
    os.environ.setdefault("LUMITROX_WAYLAND_INPUT", str(LINUX / "tests/e2e/wayland_input"))
    sway = Sway(out, harness.system_user(SWAY_USER), {"lumitrox-idle": LINUX / "lumitrox-idle"}, session_bus=True)
    stack.callback(sway.stop)

    def spawn(name, args):
        return Contender("sway", name, sway.spawn(args, name.split(":")[0]))

    return [spawn("lumitrox-idle", ["lumitrox-idle", *WAIT]),
            spawn("swayidle", ["swayidle", "-w", "timeout", "600", "true"]),
            spawn(FLOOR, ["sleep", "3600"])]


def main():
    global LINUX
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--seconds", type=int, default=60, help="length of the stretch of waiting")
    parser.add_argument("--mappings", action="store_true", help="also each one's resident memory by mapped file")
    parser.add_argument("--build", type=Path, default=LINUX, help="the Linux build to measure")
    parser.add_argument("--docs", action="store_true", help="write the figures into docs/linux-desktops.md")
    options = parser.parse_args()
    LINUX = options.build.resolve()
    out = Path(tempfile.mkdtemp(prefix="lumitrox-idle-bench-"))
    harness.CONFIG = harness.Config(LINUX / "lumitrox", LINUX / "tests/e2e/x_probe", out)
    missing = []
    with ExitStack() as stack:
        contenders = x_desk(stack, out)
        if os.geteuid() == 0:
            contenders += sway_desk(stack, out)
        else:
            missing.append("sway: not measured (only root can make the user that runs sway).")
        time.sleep(SETTLE)  # a measurement's bounds, not a wait for an event
        load_before = os.getloadavg()[0]
        for contender in contenders:
            contender.start_reading()
        time.sleep(options.seconds)
        for contender in contenders:
            contender.end_reading()
        load_after = os.getloadavg()[0]
    shutil.rmtree(out, ignore_errors=True)
    text = measured([c.row() for c in contenders], options.seconds, datetime.date.today().isoformat(), processors(),
                    load_before, load_after, missing)
    print(text)
    if options.docs:
        replace_marked(DOCS, BEGIN, END, text)
    if options.mappings:
        for c in contenders:
            print(f"\n{c.name} on {c.desk}:")
            for name, size in c.mappings:
                print(f"  {size:6,} KiB  {name}")


if __name__ == "__main__":
    sys.exit(main())
