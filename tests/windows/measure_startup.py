"""Start-to-exit time under Wine of "lumitrox.scr /P" beside a minimal Win32 program that makes
a window and ends. A measurement to report, not a test: nothing is asserted.

    measure_startup.py BUILD-DIR [RUNS]

BUILD-DIR is the windows-x64 build directory after its tests ran (they make the Wine prefix).
The programs take turns, RUNS times each (default 15) after a warm-up round; the medians
are printed.
"""
import statistics
import subprocess
import sys
import time
from pathlib import Path

from wine_session import WINE, Display, Wine


def time_run(wine, command):
    started = time.perf_counter()
    subprocess.run([WINE, *command], env=wine.env, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def measure(wine, programs, runs):
    """Seconds per run of each program. The programs take turns, so that a change in the
    machine's load falls on both alike; one warm-up round goes first."""
    times = {label: [] for label in programs}
    for round_number in range(runs + 1):
        for label, command in programs.items():
            elapsed = time_run(wine, command)
            if round_number > 0:
                times[label].append(elapsed)
    return times


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = Path(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 15
    display = Display().start()
    wine = Wine(build / "wine-prefix", display)
    try:
        # Wine's desktop process stays up between runs, as a session's explorer does on Windows.
        programs = {"lumitrox.scr /P": [str(build / "lumitrox.scr"), "/P"],
                    "minimal window": [str(build / "tests" / "windows" / "minimal-window.exe")]}
        for label, times in measure(wine, programs, runs).items():
            print(f"{label:16} median {statistics.median(times) * 1000:7.1f} ms  "
                  f"min {min(times) * 1000:7.1f} ms  max {max(times) * 1000:7.1f} ms  ({runs} runs)")
    finally:
        wine.stop()
        display.stop()


if __name__ == "__main__":
    main()
