"""Start-to-exit time under Wine of "lumitrox.scr /P" beside a minimal Win32 program that makes
a window and ends, for the i686 module (on Wine's 32-bit loader, through qemu's emulator) and
for its x86-64 twin. A measurement to report, not a test: nothing is asserted.

    PYTHONPATH=scripts tests/windows/measure_startup.py I686-BUILD-DIR X64-BUILD-DIR [RUNS]

The build directories are those of the windows-i686 and windows-x64 presets after their tests
ran (they make the Wine prefixes). Each build is measured on its own, in its own prefix with its
wineserver and Wine's desktop process kept up: one warm-up run of each program, then RUNS rounds
(default 15) in which the two run back to back, the module first in one round and the minimal
program first in the next. The medians are printed, each module beside the minimal program of
its build; for the x86-64 twin also the instructions each executes, counted by callgrind.

Wine's desktop process (explorer.exe /desktop) ends a second after the last program of its
prefix, and the next program starts a new one: some 200 million instructions, a quarter of a
second on a quiet machine. Keeping the wineserver up does not keep the desktop; rounds that took
turns with the other build's prefix left each prefix idle for longer than that, and the module,
always first in its prefix, paid for a new desktop every time, the minimal program never. A
program that stays open in the prefix (Notepad) now keeps the desktop up, as a session's
explorer is on Windows, and the order swaps every round.

Instructions are counted for the twin only: under callgrind the i686 module's count would be
that of qemu translating and emulating it, not of the program.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from wine_session import LOADERS, Display, Wine, wait_until

METHOD = ("one prefix, its wineserver and desktop kept up, the two back to back with the order swapped "
          "each round")
NOTEPAD_TITLE = "Untitled - Notepad"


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


def instructions(wine, command):
    """Instructions that the program's own process executes from exec until it asks Wine to end
    it (callgrind follows the loader into the program and writes its count when
    NtTerminateProcess is first called); the wineserver and the desktop are not counted. The
    count is taken there because, slowed down by callgrind, a process can be killed by the
    wineserver on its way out before it writes a count at its exit."""
    with tempfile.TemporaryDirectory(prefix="lumitrox-callgrind-") as folder:
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={folder}/out.%p",
                        "--dump-before=NtTerminateProcess", "--trace-children=yes", wine.loader, *command],
                       env=wine.env, check=False, timeout=600, capture_output=True)
        dumps = [path.read_text(errors="replace") for path in Path(folder).iterdir()]
    if any("explorer.exe" in dump for dump in dumps):
        raise RuntimeError("Wine started a new desktop during the count; it would be counted too")
    counts = [int(re.search(r"^summary: (\d+)", dump, re.MULTILINE).group(1)) for dump in dumps
              if re.search(r"^part: 1$", dump, re.MULTILINE)]
    if len(counts) != 1:
        raise RuntimeError(f"callgrind gave {len(counts)} counts up to NtTerminateProcess for {command}")
    return counts[0]


def hold_desktop(wine, display):
    """Notepad, open in the prefix until `wine.stop`, keeps Wine's desktop process up."""
    notepad = wine.start("notepad")
    if not wait_until(lambda: display.windows_named(NOTEPAD_TITLE), timeout=120):
        raise RuntimeError("Notepad did not open")
    return notepad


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
            wine.keep_server()
            notepad = None
            try:
                notepad = hold_desktop(wine, display)
                programs = programs_of(build, machine)
                report(measure(wine, programs, runs), runs)
                if machine == "amd64":
                    for label, command in programs.items():
                        print(f"{label:22} instructions {instructions(wine, command)}", flush=True)
            finally:
                wine.stop()
                if notepad:
                    notepad.wait(timeout=60)
    finally:
        display.stop()


if __name__ == "__main__":
    main()
