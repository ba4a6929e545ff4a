#!/usr/bin/python3
"""Runs every benchmark from build/linux (built by the linux preset; this builds nothing) on a
private 1920 x 1080 Xvfb and prints their figures.

    bench/run.py [STARTUP_RUNS]      # default 40 runs of each program at start-up
"""

import os
import platform
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "scripts"))
from virtual_display import VirtualDisplay  # noqa: E402

BUILD = ROOT / "build" / "linux"
BENCHMARK_TIMEOUT = 1800  # seconds; a benchmark that takes longer is stuck, not slow
PROGRAMS = ["lumitrox", "bench/lumitrox-bench-startup", "bench/lumitrox-bench-startup-floor",
            "bench/lumitrox-bench-subwait", "bench/lumitrox-bench-draw"]


def built(name: str) -> str:
    return str(BUILD / name)


def processor() -> str:
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.partition(":")[2].strip()
    return platform.processor()


def main() -> int:
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and not sys.argv[1].isdigit()):
        sys.exit(__doc__)
    runs = sys.argv[1] if len(sys.argv) == 2 else "40"
    missing = [name for name in PROGRAMS if not os.access(BUILD / name, os.X_OK)]
    if missing:
        sys.exit(f"missing in {BUILD}: {', '.join(missing)}; build the linux preset first")

    benchmarks = [
        ("start-up", [built("bench/lumitrox-bench-startup"), runs, built("lumitrox"), "/P", "--",
                      built("bench/lumitrox-bench-startup-floor")]),
        ("SubWait", [built("bench/lumitrox-bench-subwait")]),
        ("one drawn change", [built("bench/lumitrox-bench-draw"), "300"]),
    ]
    with VirtualDisplay(1920, 1080) as display:
        print(f"Xvfb 1920x1080 on {display.display}; {os.cpu_count()} processors: {processor()}", flush=True)
        for title, command in benchmarks:
            print(f"\n=== {title}", flush=True)
            subprocess.run(command, env=display.env, check=True, timeout=BENCHMARK_TIMEOUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
