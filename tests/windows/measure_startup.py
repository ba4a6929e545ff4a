"""Start-to-exit time under Wine of "lumitrox.scr /P" beside a minimal Win32 program that makes
a window and ends, for the i686 module (on Wine's 32-bit loader, through qemu's emulator) and
for its x86-64 twin. A measurement to report, not a test: nothing is asserted.

    measure_startup.py I686-BUILD-DIR X64-BUILD-DIR [RUNS]

The build directories are those of the windows-i686 and windows-x64 presets after their tests
ran (they make the Wine prefixes). The programs take turns, RUNS times each (default 15) after
a warm-up round; the medians are printed, each module beside the minimal program of its build.
"""
import statistics
import subprocess
import sys
import time
from pathlib import Path

from wine_session import LOADERS, Display, Wine


def time_run(wine, command):
    started = time.perf_counter()
    subprocess.run([wine.loader, *command], env=wine.env, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def measure(programs, runs):
    """Seconds per run of each program. The programs take turns, so that a change in the
    machine's load falls on all alike; one warm-up round goes first."""
    times = {label: [] for label in programs}
    for round_number in range(runs + 1):
        for label, (wine, command) in programs.items():
            elapsed = time_run(wine, command)
            if round_number > 0:
                times[label].append(elapsed)
    return times


def programs_of(build, machine, display):
    """The module's /P and the minimal program of one build, in that build's Wine prefix."""
    wine = Wine(build / "wine-prefix", display, LOADERS[machine])
    return wine, {f"{machine} lumitrox.scr /P": (wine, [str(build / "lumitrox.scr"), "/P"]),
                  f"{machine} minimal window": (wine, [str(build / "tests" / "windows" / "minimal-window.exe")])}


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    builds = {"i386": Path(sys.argv[1]).resolve(), "amd64": Path(sys.argv[2]).resolve()}
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 15
    display = Display().start()
    wines, programs = [], {}
    try:
        for machine, build in builds.items():
            wine, own = programs_of(build, machine, display)
            wines.append(wine)
            programs.update(own)
        # The wineservers and Wine's desktop processes stay up between runs, as a session's
        # services and explorer do on Windows; the runs of one prefix then do not pay for the
        # start of a server that ended while the other prefix's programs ran.
        for wine in wines:
            wine.keep_server()
        times = measure(programs, runs)
        medians = {label: statistics.median(values) for label, values in times.items()}
        for label, values in times.items():
            floor = label.replace("lumitrox.scr /P", "minimal window")
            ratio = f"  {medians[label] / medians[floor]:.2f} x its floor" if floor != label else ""
            print(f"{label:22} median {medians[label] * 1000:7.1f} ms  min {min(values) * 1000:7.1f} ms  "
                  f"max {max(values) * 1000:7.1f} ms  ({runs} runs){ratio}")
    finally:
        for wine in wines:
            wine.stop()
        display.stop()


if __name__ == "__main__":
    main()
