"""Start-to-exit time under Wine of "lumitrox.scr /P" beside a minimal Win32 program that makes
a window and ends. A measurement to report, not a test: nothing is asserted.

    measure_startup.py BUILD-DIR [RUNS]

BUILD-DIR is the windows-x64 build directory after its tests ran (they make the Wine prefix).
Each program runs RUNS times (default 15) after one warm-up run; the medians are printed.
"""
import statistics
import subprocess
import sys
import time
from pathlib import Path

from wine_session import WINE, Display, Wine


def run_times(wine, command, runs):
    times = []
    for _ in range(runs + 1):  # the first run only warms Wine's caches
        started = time.perf_counter()
        subprocess.run([WINE, *command], env=wine.env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - started)
    return times[1:]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = Path(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 15
    display = Display().start()
    wine = Wine(build / "wine-prefix", display)
    try:
        # Wine's desktop process stays up between runs, as a session's explorer does on Windows.
        for label, command in (("lumitrox.scr /P", [str(build / "lumitrox.scr"), "/P"]),
                               ("minimal window", [str(build / "tests" / "windows" / "minimal-window.exe")])):
            times = run_times(wine, command, runs)
            print(f"{label:16} median {statistics.median(times) * 1000:7.1f} ms  "
                  f"min {min(times) * 1000:7.1f} ms  max {max(times) * 1000:7.1f} ms  ({runs} runs)")
    finally:
        wine.stop()
        display.stop()


if __name__ == "__main__":
    main()
