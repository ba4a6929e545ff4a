#!/usr/bin/env python3
"""Runs every benchmark of the project and prints one table of figures, each beside its floor:

    bench/figures.py [--readme] [--runs N]

It builds the three presets first (the Linux program with its benchmarks, both Windows
modules), then measures on a private 1920 x 1080 Xvfb: start-up of "lumitrox /P" beside an
FLTK program that only opens the display and one that also builds a window; one drawn change
beside an Xlib fill; SubWait's time ratios beside its pass counts and the show's rhythm; the
show's peak, resident, proportional and private memory; the module sizes; and start-up under
Wine beside a minimal Win32 program. With --readme it also writes the table, with the date and the
machine, into README.md between the figures markers.
"""

import argparse
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from contextlib import ExitStack
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE / "scripts"))

from marked_text import processors, replace_marked  # noqa: E402

LINUX = SOURCE / "build" / "linux"
WIN32 = SOURCE / "build" / "windows-i686"
WIN64 = SOURCE / "build" / "windows-x64"
README = SOURCE / "README.md"
# The Wine helpers take the shared private display from scripts/.
WINE_HELPERS = {**os.environ, "PYTHONPATH": str(SOURCE / "scripts")}
BEGIN = "<!-- figures: written by bench/figures.py -->"
END = "<!-- end of figures -->"
# The show's waits in passes of SubWait: (wt + 1) squared.
POSE, HOLD, FLASH = 501 ** 2, 601 ** 2, 11 ** 2
CYCLE = 12 * POSE + HOLD + 100 * FLASH


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def build():
    for preset in ("linux", "windows-i686", "windows-x64"):
        print(f"building {preset}", file=sys.stderr)
        run(["cmake", "--preset", preset], cwd=SOURCE)
        run(["cmake", "--build", "--preset", preset], cwd=SOURCE)


def find(pattern, text, what):
    match = re.search(pattern, text, re.MULTILINE)
    if match is None:
        raise RuntimeError(f"no {what} in the benchmark's output:\n{text}")
    return float(match.group(1))


class Xvfb:
    def __init__(self, stack):
        read_end, write_end = os.pipe()
        process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                    "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stack.callback(lambda: (process.terminate(), process.wait()))
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = {**os.environ, "DISPLAY": f":{number}"}


def startup(env, runs, floor):
    """Medians in ms of lumitrox /P and a floor run in turn: {"wall": (program, floor),
    "processor": (program, floor)}, processor time being user and system time together."""
    out = run([str(LINUX / "bench/lumitrox-bench-startup"), str(runs), str(LINUX / "lumitrox"), "/P",
               "--", str(LINUX / "bench" / floor)], env=env)
    lines = {"program": r"^lumitrox /P ", "floor": r"^floor.*?"}
    # Each line holds the wall-clock median first, then the processor median.
    return {kind: tuple(find(rf"{start}{field} +([\d.]+) ms", out, f"{name} {kind} median")
                        for name, start in lines.items())
            for kind, field in (("wall", " +median"), ("processor", ".* processor median"))}


def instructions(env, command):
    """Instructions the command executes from exec to exit, counted by callgrind: a figure that
    the machine's load does not move."""
    with tempfile.TemporaryDirectory(prefix="lumitrox-callgrind-") as folder:
        out = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={folder}/out", *command],
                             env=env, check=True, capture_output=True, text=True).stderr
    return find(r"Collected : (\d+)", out, "instruction count")


def startup_instructions(env):
    return {"program": instructions(env, [str(LINUX / "lumitrox"), "/P"]),
            "floor": instructions(env, [str(LINUX / "bench/lumitrox-bench-startup-floor")]),
            "window floor": instructions(env, [str(LINUX / "bench/lumitrox-bench-startup-window-floor")])}


def drawn_changes(env):
    out = run([str(LINUX / "bench/lumitrox-bench-draw"), "300"], env=env)
    return {"floor": find(r"floor: Xlib fills the screen +([\d.]+) ms", out, "Xlib floor"),
            "colour": find(r"window colour \(setBackColor\) +([\d.]+) ms", out, "colour change"),
            "picture": find(r"box picture \(setPicture\) +([\d.]+) ms", out, "picture change"),
            "place": find(r"box place \(setLeft\) +([\d.]+) ms", out, "place change")}


def sub_wait():
    """Median seconds of SubWait(10), (500) and (600), from the benchmark's JSON report."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        run([str(LINUX / "bench/lumitrox-bench-subwait"), f"--benchmark_out={report.name}",
             "--benchmark_out_format=json"])
        results = json.load(open(report.name))["benchmarks"]
    medians = {}
    for result in results:
        if result.get("aggregate_name") == "median":
            wt = int(result["run_name"].split("/")[1])
            medians[wt] = result["real_time"] / 1000  # reported in milliseconds
    return medians


def memory_fields(path, names):
    """KiB values of the named fields of a /proc file such as status or smaps_rollup."""
    values = {}
    for line in Path(path).read_text().splitlines():
        name, _, rest = line.partition(":")
        if name in names:
            values[name] = int(rest.split()[0])
    return values


def show_memory(env, seconds):
    """The show's memory in KiB after it has played for `seconds` (more than a cycle), read
    from its own /proc files while it runs: the peak resident size (VmHWM) and, from
    smaps_rollup, the resident, proportional (shared pages divided among their users) and
    private sizes. The rusage of the ended child would not do: its peak carries the resident
    size of this Python process, which it was before its exec."""
    show = subprocess.Popen([str(LINUX / "lumitrox"), "/S"], env=env)
    try:
        time.sleep(seconds)  # a measurement's length, not a wait for an event
        status = memory_fields(f"/proc/{show.pid}/status", {"VmHWM"})
        rollup = memory_fields(f"/proc/{show.pid}/smaps_rollup", {"Rss", "Pss", "Private_Clean", "Private_Dirty"})
        run(["xdotool", "key", "space"], env=env)
        show.wait(timeout=60)
    finally:
        if show.poll() is None:
            show.kill()
            show.wait()
    return {"peak": status["VmHWM"], "resident": rollup["Rss"], "proportional": rollup["Pss"],
            "private": rollup["Private_Clean"] + rollup["Private_Dirty"]}


def wine_startup(runs):
    """Each module's /P and the minimal program of its build, by machine (i386 and amd64), in ms;
    None for a machine whose Wine loader is not installed. Also the method, in words."""
    for build, machine in ((WIN32, "i386"), (WIN64, "amd64")):
        prefix = build / "wine-prefix"
        if not prefix.is_dir():
            run([sys.executable, str(SOURCE / "tests/windows/wine_session.py"), "prepare", str(prefix)],
                env={**WINE_HELPERS, "LUMITROX_MACHINE": machine})
    out = run([sys.executable, str(SOURCE / "tests/windows/measure_startup.py"), str(WIN32), str(WIN64), str(runs)],
              env=WINE_HELPERS)
    figures = {"method": re.search(r"^method: (.*)$", out, re.MULTILINE).group(1), "runs": runs}
    for machine in ("i386", "amd64"):
        measured = re.search(rf"^{machine} lumitrox.scr /P ", out, re.MULTILINE)
        figures[machine] = (find(rf"^{machine} lumitrox.scr /P +median +([\d.]+) ms", out, f"{machine} module start-up"),
                            find(rf"^{machine} minimal window +median +([\d.]+) ms", out, f"{machine} minimal window")
                            ) if measured else None
    counted = re.search(r"^amd64 lumitrox.scr /P +instructions (\d+)", out, re.MULTILINE)
    figures["amd64 instructions"] = (int(counted.group(1)),
                                     int(find(r"^amd64 minimal window +instructions (\d+)", out, "amd64 floor count"))
                                     ) if counted else None
    return figures


def kib(size):
    return f"{size / 1024:,.0f} KiB"


def millions(count):
    return f"{count / 1e6:.1f} M"


def table(f):
    def ms(value):
        return f"{value:.3f} ms" if value < 1 else f"{value:.1f} ms"

    sub = f["subwait"]
    pass_time = sub[500] / (501 ** 2)
    rows = [
        ("What", "Lumitrox", "Floor", "Ratio"),
    ]
    for key, label in (("start", "FLTK opens the display"), ("start_window", "FLTK opens the display and builds a window")):
        for kind, what in (("wall", "start-up to exit"), ("processor", "processor time to exit")):
            program, floor = f[key][kind]
            rows.append((f"{what}, `lumitrox /P` (interleaved)", ms(program), f"{ms(floor)}: {label}",
                         f"{program / floor:.2f}"))
    counts = f["instructions"]
    for floor, label in (("floor", "FLTK opens the display"),
                         ("window floor", "FLTK opens the display and builds a window")):
        rows.append(("instructions to exit, `lumitrox /P` (callgrind)", millions(counts["program"]),
                     f"{millions(counts[floor])}: {label}", f"{counts['program'] / counts[floor]:.2f}"))
    wine = f["wine"]
    for machine, label in (("amd64", "x86-64"), ("i386", "i686, through the i386 emulator")):
        what = f"start-up to exit under Wine, `lumitrox.scr /P` ({label}; {wine['method']}, {wine['runs']} runs each)"
        floor_text = ("a Win32 program of the same build registers a class, creates one window and destroys it "
                      "(`tests/windows/minimal_window.cpp`)")
        if wine[machine] is None:
            rows.append((what, "not measured: no Wine loader or prefix for it here", floor_text, ""))
            continue
        module, floor = wine[machine]
        rows.append((what, ms(module), f"{ms(floor)}: {floor_text}", f"{module / floor:.2f}"))
        if machine == "amd64" and wine["amd64 instructions"]:
            module, floor = wine["amd64 instructions"]
            rows.append(("instructions under Wine until the process asks to end, `lumitrox.scr /P` (x86-64; "
                         "callgrind, the program's process only)", millions(module),
                         f"{millions(floor)}: the same minimal program", f"{module / floor:.2f}"))
    draw = f["draw"]
    for key, label in (("colour", "the window's colour"), ("picture", "the box's picture"),
                       ("place", "the box's place")):
        rows.append((f"one drawn change of {label}", ms(draw[key]),
                     f"{ms(draw['floor'])}: Xlib fills the screen", f"{draw[key] / draw['floor']:.2f}"))
    rows += [
        ("`SubWait` time ratio 600 / 500", f"{sub[600] / sub[500]:.3f}",
         f"{HOLD / POSE:.3f}: ratio of pass counts", f"{(sub[600] / sub[500]) / (HOLD / POSE):.3f}"),
        ("`SubWait` time ratio 500 / 10", f"{sub[500] / sub[10]:,.0f}",
         f"{POSE / FLASH:,.0f}: ratio of pass counts", f"{(sub[500] / sub[10]) / (POSE / FLASH):.3f}"),
        ("one pass of `SubWait`", f"{pass_time * 1e9:.0f} ns", "", ""),
        (f"an idle pose, {POSE:,} passes", f"{sub[500]:.2f} s", "", ""),
        (f"the hold, {HOLD:,} passes", f"{sub[600]:.2f} s", "", ""),
        (f"the flash phase, 100 × {FLASH} passes", f"{100 * sub[10] * 1000:.0f} ms (waits only)", "", ""),
        (f"a whole cycle, {CYCLE:,} passes", f"{CYCLE * pass_time:.1f} s (waits only)", "", ""),
        (f"peak resident memory of the show in its first {f['show_seconds']} s (`VmHWM`)",
         kib(f["memory"]["peak"] * 1024), "", ""),
        (f"the show's memory at {f['show_seconds']} s (`smaps_rollup`): resident, proportional, private",
         " / ".join(kib(f["memory"][key] * 1024) for key in ("resident", "proportional", "private")), "", ""),
        ("Linux program `build/linux/lumitrox`", kib(f["sizes"]["linux"]), "", ""),
        ("`build/windows-i686/lumitrox.scr`", kib(f["sizes"]["i686"]), "", ""),
        ("`build/windows-x64/lumitrox.scr`", kib(f["sizes"]["x64"]), "", ""),
    ]
    lines = ["| " + " | ".join(rows[0]) + " |", "|---|---|---|---|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows[1:]]
    return "\n".join(lines)


def machine():
    return f"{processors()}, load average {os.getloadavg()[0]:.1f} at the end"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--readme", action="store_true", help="write the table into README.md")
    parser.add_argument("--runs", type=int, default=30, help="start-up runs of each program")
    parser.add_argument("--show-seconds", type=int, default=10, help="length of the show for memory")
    options = parser.parse_args()
    build()
    figures = {"show_seconds": options.show_seconds}
    with ExitStack() as stack:
        env = Xvfb(stack).env
        print("start-up", file=sys.stderr)
        figures["start"] = startup(env, options.runs, "lumitrox-bench-startup-floor")
        figures["start_window"] = startup(env, options.runs, "lumitrox-bench-startup-window-floor")
        print("instructions", file=sys.stderr)
        figures["instructions"] = startup_instructions(env)
        print("drawn changes", file=sys.stderr)
        figures["draw"] = drawn_changes(env)
        print("memory", file=sys.stderr)
        figures["memory"] = show_memory(env, options.show_seconds)
    print("SubWait", file=sys.stderr)
    figures["subwait"] = sub_wait()
    print("start-up under Wine", file=sys.stderr)
    figures["wine"] = wine_startup(max(options.runs // 2, 5))
    figures["sizes"] = {"linux": (LINUX / "lumitrox").stat().st_size,
                        "i686": (WIN32 / "lumitrox.scr").stat().st_size,
                        "x64": (WIN64 / "lumitrox.scr").stat().st_size}
    date = datetime.date.today().isoformat()
    text = (f"Measured on {date} by `bench/figures.py` on {machine()}; Xvfb at 1920 × 1080. "
            f"Times are medians.\n\n{table(figures)}")
    print(text)
    if options.readme:
        replace_marked(README, BEGIN, END, text)


if __name__ == "__main__":
    sys.exit(main())
