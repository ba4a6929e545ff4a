"""Start-to-exit time under Wine of "lumitrox.scr /P" beside a minimal Win32 program that makes
a window and ends, for the i686 module (on Wine's 32-bit loader, through qemu's emulator) and
for its x86-64 twin. A measurement to report, not a test: nothing is asserted.

    measure_startup.py I686-BUILD-DIR X64-BUILD-DIR [RUNS]

The build directories are those of the windows-i686 and windows-x64 presets after their tests
ran (they make the Wine prefixes). Each build is measured on its own, in its own prefix with its
wineserver kept up: one warm-up run of each program, then RUNS rounds (default 15) in which the
two run back to back, the module first in one round and the minimal program first in the next.
The medians are printed, each module beside the minimal program of its build.

The order matters more than either program: whichever runs first after the prefix has been
idle for a moment takes far longer than the one right after it (measured at 1.8 s against
0.7 s for either program, on a loaded machine). Always putting the module first, as rounds that
also took turns with the other build's prefix did, gave the module that cost every time.
"""
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

from wine_session import LOADERS, Display, Wine

METHOD = "one prefix, its server kept up, the two back to back with the order swapped each round"


def time_run(wine, command):
    started = time.perf_counter()
    subprocess.run([wine.loader, *command], env=wine.env, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def measure(wine, programs, runs):
    """Seconds per run of each program of one prefix, after one warm-up run of each; the order
    swaps every round, so that each program is first as often as the other."""
    for command in programs.values():
        time_run(wine, command)
    times = {label: [] for label in programs}
    labels = list(programs)
    for round_number in range(runs):
        for label in labels if round_number % 2 == 0 else reversed(labels):
            times[label].append(time_run(wine, programs[label]))
    return times


def programs_of(build, machine):
    """The module's /P and the minimal program of one build."""
    return {f"{machine} lumitrox.scr /P": [str(build / "lumitrox.scr"), "/P"],
            f"{machine} minimal window": [str(build / "tests" / "windows" / "minimal-window.exe")]}


def report(times, runs):
    medians = {label: statistics.median(values) for label, values in times.items()}
    for label, values in times.items():
        floor = label.replace("lumitrox.scr /P", "minimal window")
        ratio = f"  {medians[label] / medians[floor]:.2f} x its floor" if floor != label else ""
        print(f"{label:22} median {medians[label] * 1000:7.1f} ms  min {min(values) * 1000:7.1f} ms  "
              f"max {max(values) * 1000:7.1f} ms  ({runs} runs){ratio}", flush=True)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    builds = {"i386": Path(sys.argv[1]).resolve(), "amd64": Path(sys.argv[2]).resolve()}
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 15
    print(f"method: {METHOD}", flush=True)
    display = Display().start()
    try:
        for machine, build in builds.items():
            if not os.access(LOADERS[machine], os.X_OK) or not (build / "wine-prefix").is_dir():
                print(f"{machine}: not measured, for want of {LOADERS[machine]} or of the prefix its tests make",
                      flush=True)
                continue
            wine = Wine(build / "wine-prefix", display, LOADERS[machine])
            # The wineserver and Wine's desktop process stay up between runs, as a session's
            # services and explorer do on Windows.
            wine.keep_server()
            try:
                report(measure(wine, programs_of(build, machine), runs), runs)
            finally:
                wine.stop()
    finally:
        display.stop()


if __name__ == "__main__":
    main()
