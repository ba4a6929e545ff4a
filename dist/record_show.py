#!/usr/bin/env python3
"""Records the show and the configuration window for people to see before they run it:

    dist/record_show.py [--seconds N]

Under a private Xvfb at 800 x 600 it records "lumitrox /S" with ffmpeg's screen grabber
(x11grab, 50 frames a second) until two flash phases have passed, cuts one whole cycle out of
the recording (from the placement after the first flash phase to the end of the second), and
writes into docs/:

    show.mp4         that cycle as a video (flashing: link it, never embed it)
    show-stills.png  a contact sheet of stills from the cycle, flashes included
    dialog.png       the configuration window ("lumitrox /C") in its openbox frame
    dialog-200.png   the same on a desktop scaled to 200 % (Xft.dpi 192)
    settings.png     the idle watcher's settings window (lumitrox-settings), the show turned on

and rewrites the README's caption of the stills with the cycle's length and the machine's load.
The show's pace follows the processor, so a busy machine would record a slow show: it first
waits (at most --wait minutes) until the one-minute load average is at most --max-load per
processor, and gives up if it stays higher, unless --any-load says to record anyway.

It builds the program with the linux preset and installs ffmpeg and what else it needs with
apt first, if they are missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
from contextlib import ExitStack
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE / "scripts"))

from marked_text import replace_marked  # noqa: E402

DOCS = SOURCE / "docs"
README = SOURCE / "README.md"
CAPTION_BEGIN = "<!-- stills caption: written by dist/record_show.py -->"
CAPTION_END = "<!-- end of stills caption -->"
PROGRAM = SOURCE / "build" / "linux" / "lumitrox"
IDLE = PROGRAM.with_name("lumitrox-idle")
SETTINGS = PROGRAM.with_name("lumitrox-settings")
SIZE = (800, 600)
RATE = 50
# Frames are classified on a small copy: 40 x 30 cells of 20 x 20 pixels.
CELLS = (40, 30)
PACKAGES = ["ffmpeg", "imagemagick", "xvfb", "xauth", "xdotool", "openbox", "x11-xserver-utils"]


def install_missing():
    missing = [p for p in PACKAGES if subprocess.run(
        ["dpkg-query", "-W", "-f=${Status}", p], capture_output=True, text=True).stdout
        != "install ok installed"]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run([*sudo, "apt-get", "update", "-qq"], check=True)
        subprocess.run([*sudo, "apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing],
                       check=True, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})


def build():
    subprocess.run(["cmake", "--preset", "linux"], cwd=SOURCE, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "linux", "--target", "lumitrox"], cwd=SOURCE,
                   check=True, stdout=subprocess.DEVNULL)


def load_per_processor():
    return os.getloadavg()[0] / os.cpu_count()


def wait_for_quiet(max_load, minutes, any_load):
    """Waits until the one-minute load average per processor is at most max_load; returns the
    load average at that point (or at the end of the wait, with any_load)."""
    deadline = time.monotonic() + 60 * minutes
    while load_per_processor() > max_load and time.monotonic() < deadline:
        print(f"waiting for a quiet machine: load average {os.getloadavg()[0]:.2f} on {os.cpu_count()} "
              f"processors, more than {max_load} each", file=sys.stderr, flush=True)
        time.sleep(min(30.0, max(0.0, deadline - time.monotonic())))
    load = os.getloadavg()[0]
    if load_per_processor() > max_load and not any_load:
        raise SystemExit(f"the load average stayed at {load:.2f} on {os.cpu_count()} processors for "
                         f"{minutes} minutes: record on a quieter machine, or pass --any-load")
    return load


def write_caption(load, cycle_seconds):
    """The README's sentence under the stills: how long the recorded cycle took, and on what."""
    caption = (f"Stills from one cycle of the show, recorded at {SIZE[0]} × {SIZE[1]}, with the time since the "
               f"cycle began under each. The show's pace follows the processor: this cycle took "
               f"{cycle_seconds:.1f} s on {os.cpu_count()} processors with a load average of {load:.2f} "
               "when the recording began.")
    replace_marked(README, CAPTION_BEGIN, CAPTION_END, textwrap.fill(caption, 96))


def wait_for(condition, what, limit=30.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise RuntimeError(f"gave up waiting for {what}")


def start(stack, command, **options):
    """Starts a process that is stopped, by its own id, when the stack closes."""
    process = subprocess.Popen(command, **options)

    def stop():
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    stack.callback(stop)
    return process


def start_display(stack):
    read_end, write_end = os.pipe()
    start(stack, ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SIZE[0]}x{SIZE[1]}x24",
                  "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return {**os.environ, "DISPLAY": f":{number}"}


def window_of(env, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                           env=env, capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def frames(video):
    """Each frame of the video as CELLS of RGB bytes."""
    width, height = CELLS
    size = width * height * 3
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", str(video), "-vf",
                           f"scale={width}:{height}:flags=area", "-fps_mode", "passthrough",
                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True,
                          capture_output=True).stdout
    return [data[at:at + size] for at in range(0, len(data) - size + 1, size)]


def is_flash(frame):
    """"red" or "blue" when most of the screen has that colour, else None."""
    half = len(frame) // 6
    pixels = [frame[i:i + 3] for i in range(0, len(frame), 3)]
    if sum(1 for r, g, b in pixels if r > 200 and g < 60 and b < 60) > half:
        return "red"
    if sum(1 for r, g, b in pixels if b > 200 and r < 60 and g < 60) > half:
        return "blue"
    return None


def flash_runs(flags):
    """(first, last) frame indices of each run of flash frames."""
    runs = []
    for index, flag in enumerate(flags):
        if flag and (not runs or runs[-1][1] != index - 1):
            runs.append([index, index])
        elif flag:
            runs[-1][1] = index
    return [tuple(run) for run in runs]


def record_show(env, work, seconds):
    """Records the show until two flash phases have passed (or `seconds` at most); returns
    the recording and the frame range of one whole cycle."""
    raw = work / "show.mkv"
    width, height = CELLS
    with ExitStack() as stack:
        saver = start(stack, [str(PROGRAM), "/S"], env=env)
        # One output keeps every frame losslessly; the other, a small copy of each frame on
        # stdout, tells when the second flash phase is over.
        grabber = start(stack, ["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", str(RATE),
                                "-video_size", f"{SIZE[0]}x{SIZE[1]}", "-draw_mouse", "0",
                                "-i", env["DISPLAY"], "-t", str(seconds),
                                "-map", "0", "-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0",
                                str(raw),
                                "-map", "0", "-vf", f"scale={width}:{height}:flags=area",
                                "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                "pipe:1"],
                        env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        flags = []
        while len(flash_runs(flags)) < 2 or flags[-1]:
            frame = grabber.stdout.read(width * height * 3)
            if len(frame) < width * height * 3:
                break  # the time limit ended the recording
            flags.append(is_flash(frame))
        grabber.communicate(b"q", timeout=120)  # ffmpeg ends the file properly on "q"
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        saver.wait(timeout=60)
    flags = [is_flash(frame) for frame in frames(raw)]
    runs = flash_runs(flags)
    if len(runs) < 2:
        raise RuntimeError(f"{len(runs)} flash phase(s) in {seconds} s of recording: "
                           "try a longer --seconds")
    return raw, runs[0][1] + 1, runs[1][1]


def timestamps(video):
    """The time of each stored frame, in seconds."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                          "frame=best_effort_timestamp_time", "-of", "csv=p=0", str(video)],
                         check=True, capture_output=True, text=True).stdout
    return [float(line.split(",")[0]) for line in out.split()]


def write_video(raw, first, last):
    # The frames keep their recorded times; gaps the grabber left are filled by repeats.
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", str(raw), "-vf",
                    f"select='between(n\\,{first}\\,{last})',setpts=PTS-STARTPTS",
                    "-r", str(RATE), "-c:v", "libx264", "-preset", "veryslow", "-crf", "30",
                    "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-an",
                    str(DOCS / "show.mp4")], check=True)


def dark_cells(frame):
    """Cells that are not bright: on a flash frame, where Lumi stands."""
    return sum(1 for i in range(0, len(frame), 3) if max(frame[i:i + 3]) < 200)


def pick_stills(small, flags, first, last, count=12):
    """Frame indices for the contact sheet: a red and a blue flash frame of the cycle, those
    that show the most of Lumi, and evenly spaced frames of the rest."""
    flashes = [max((i for i in range(first, last + 1) if flags[i] == colour),
                   key=lambda i: (dark_cells(small[i]), -i)) for colour in ("red", "blue")]
    calm = [i for i in range(first, last + 1) if not flags[i]]
    wanted = count - len(flashes)
    spaced = [calm[round(k * (len(calm) - 1) / (wanted - 1))] for k in range(wanted)]
    return sorted(set(spaced) | set(flashes))


def write_contact_sheet(raw, first, last, work, load):
    small = frames(raw)
    flags = [is_flash(frame) for frame in small]
    times = timestamps(raw)
    chosen = pick_stills(small, flags, first, last)
    wanted = "+".join(f"eq(n\\,{index})" for index in chosen)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", str(raw), "-vf", f"select='{wanted}'",
                    "-fps_mode", "passthrough", str(work / "still-%02d.png")], check=True)
    stills = []
    for number, index in enumerate(chosen, start=1):
        stills += ["-label", f"{times[index] - times[first]:.2f} s", str(work / f"still-{number:02d}.png")]
    cycle = times[last] - times[first]
    title = f"one cycle: {cycle:.1f} s; load average {load:.2f} on {os.cpu_count()} processors"
    subprocess.run(["montage", *stills, "-tile", "4x", "-geometry", "200x150+4+4", "-title", title,
                    "-background", "#202020", "-fill", "white", "-pointsize", "12",
                    "-depth", "8", "-colors", "64", str(DOCS / "show-stills.png")], check=True)
    return cycle


def framed(env, window):
    """Whether the window manager has put the window into its frame (reparented it)."""
    tree = subprocess.run(["xwininfo", "-children", "-id", window], env=env, capture_output=True,
                          text=True).stdout
    return "Parent window id:" in tree and "(the root window)" not in tree.split("Parent window id:")[1].splitlines()[0]


def write_window_screenshot(env, command, caption, name, dots_per_inch=96):
    """A window on a desktop that tells X programs its density as a scaled desktop does."""
    subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dots_per_inch}\n", text=True, env=env,
                   check=True)
    with ExitStack() as stack:
        start(stack, ["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL)
        start(stack, command, env=env)
        window = wait_for(lambda: window_of(env, caption), f"the window {caption}")
        wait_for(lambda: framed(env, window), "the window manager's frame")
        subprocess.run(["import", "-frame", "-window", window, str(DOCS / name)], env=env, check=True)
        # The stack ends the window's process, by its id, as it closes.


def write_settings_screenshot(env, name):
    """The settings window as it opens once the show is on after ten minutes: the login entry
    written and a watcher running in the session, both by lumitrox-idle --enable, which a
    --disable ends again. The session is the private display alone: no desktop's bus, no
    user's autostart folder."""
    with tempfile.TemporaryDirectory(prefix="lumitrox-config-") as config:
        env = {key: value for key, value in env.items() if key not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY")}
        env["XDG_CONFIG_HOME"] = config
        subprocess.run([str(IDLE), "--enable", "--after", "10m"], env=env, check=True, stdout=subprocess.DEVNULL)
        try:
            write_window_screenshot(env, [str(SETTINGS)], "Lumitrox Screen Saver", name)
        finally:
            subprocess.run([str(IDLE), "--disable"], env=env, check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--seconds", type=int, default=180, help="longest recording (default 180)")
    parser.add_argument("--max-load", type=float, default=0.25,
                        help="highest one-minute load average per processor to record at (default 0.25)")
    parser.add_argument("--wait", type=float, default=20, help="longest wait for that load, in minutes (default 20)")
    parser.add_argument("--any-load", action="store_true", help="record after the wait whatever the load")
    options = parser.parse_args()
    install_missing()
    build()
    load = wait_for_quiet(options.max_load, options.wait, options.any_load)
    with tempfile.TemporaryDirectory(prefix="lumitrox-record-") as folder, ExitStack() as stack:
        work = Path(folder)
        env = start_display(stack)
        raw, first, last = record_show(env, work, options.seconds)
        write_video(raw, first, last)
        cycle = write_contact_sheet(raw, first, last, work, load)
    write_caption(load, cycle)
    for name, dots_per_inch in (("dialog.png", 96), ("dialog-200.png", 192)):
        with ExitStack() as stack:
            write_window_screenshot(start_display(stack), [str(PROGRAM), "/C"], "Quorvix", name, dots_per_inch)
    with ExitStack() as stack:
        write_settings_screenshot(start_display(stack), "settings.png")
    for name in ("show.mp4", "show-stills.png", "dialog.png", "dialog-200.png", "settings.png"):
        print(DOCS / name, (DOCS / name).stat().st_size, "bytes")


if __name__ == "__main__":
    sys.exit(main())
