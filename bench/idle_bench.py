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
so. It takes the Linux build (build/linux) as it is; run `cmake --build --preset linux` first.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from contextlib import ExitStack
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
LINUX = SOURCE / "build" / "linux"
sys.path[:0] = [str(SOURCE / "scripts"), str(SOURCE / "tests" / "e2e")]

import harness  # noqa: E402  (the end-to-end tests' helpers: processes, the sway user)
from session_bus import SessionBus  # noqa: E402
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


def x_desk(stack, out):
    display = stack.enter_context(VirtualDisplay(1024, 768, window_manager=False, logs=out))
    bus = SessionBus(out)
    stack.callback(bus.stop)
    env = {**display.env, "DBUS_SESSION_BUS_ADDRESS": bus.address}

    def spawn(name, args):
        program = harness.Program(args, env, out / f"x-{name}.log")
        stack.callback(program.stop)
        return Contender("Xvfb", name, program)

    return [spawn("lumitrox-idle", [str(LINUX / "lumitrox-idle"), *WAIT]),
            spawn("xautolock", ["xautolock", "-time", "10", "-locker", "true"]),
            spawn("floor: sleep", ["sleep", "3600"])]


def sway_desk(stack, out):
    from wayland_desks import SWAY_USER, Sway  # the tests' headless sway, run by a user made for them
    os.environ.setdefault("LUMITROX_WAYLAND_INPUT", str(LINUX / "tests/e2e/wayland_input"))
    sway = Sway(out, harness.system_user(SWAY_USER), {"lumitrox-idle": LINUX / "lumitrox-idle"}, session_bus=True)
    stack.callback(sway.stop)

    def spawn(name, args):
        return Contender("sway", name, sway.spawn(args, name.split(":")[0]))

    return [spawn("lumitrox-idle", ["lumitrox-idle", *WAIT]),
            spawn("swayidle", ["swayidle", "-w", "timeout", "600", "true"]),
            spawn("floor: sleep", ["sleep", "3600"])]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--seconds", type=int, default=60, help="length of the stretch of waiting")
    parser.add_argument("--mappings", action="store_true", help="also each one's resident memory by mapped file")
    options = parser.parse_args()
    out = Path(tempfile.mkdtemp(prefix="lumitrox-idle-bench-"))
    harness.CONFIG = harness.Config(LINUX / "lumitrox", LINUX / "tests/e2e/x_probe", out)
    missing = []
    with ExitStack() as stack:
        contenders = x_desk(stack, out)
        if os.geteuid() == 0:
            contenders += sway_desk(stack, out)
        else:
            missing.append("sway: not measured (only root can make the user that runs sway)")
        time.sleep(SETTLE)  # a measurement's bounds, not a wait for an event
        load_before = os.getloadavg()[0]
        for contender in contenders:
            contender.start_reading()
        time.sleep(options.seconds)
        for contender in contenders:
            contender.end_reading()
        load_after = os.getloadavg()[0]
    shutil.rmtree(out, ignore_errors=True)
    print(f"{options.seconds} s of waiting for ten minutes of idle time, all side by side; "
          f"load average {load_before:.2f} at the start, {load_after:.2f} at the end, {os.cpu_count()} processors\n")
    print("| Desk | Program | Wake-ups in the stretch | Resident | Proportional |")
    print("|---|---|---|---|---|")
    for c in contenders:
        print(f"| {c.desk} | {c.name} | {c.wakeups} | {c.resident:,} KiB | {c.proportional:,} KiB |")
    for line in missing:
        print(line)
    if options.mappings:
        for c in contenders:
            print(f"\n{c.name} on {c.desk}:")
            for name, size in c.mappings:
                print(f"  {size:6,} KiB  {name}")


if __name__ == "__main__":
    sys.exit(main())
