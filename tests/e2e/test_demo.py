#!/usr/bin/env python3
"""demo.sh with no display: it runs the saver under a virtual display of its own, stops only
what it started, and ends within a bounded time even when the saver does not end.

Each run puts a stand-in for Xvfb first on PATH: it starts the real server and, before the
real one reports its display, another server of "someone else's" that is newer than the
demo's own, so that a script finding its server by name would pick the wrong one.
Run by CTest (label e2e); see harness.py for the options.
"""

import os
import shutil
import signal
import stat
import subprocess
from pathlib import Path

import harness
from harness import DisplayTestCase, wait_until

DEMO = Path(__file__).resolve().parents[2] / "demo.sh"

XVFB_STAND_IN = r"""#!/bin/bash
state=@STATE@
echo $$ >"$state/demo-xvfb.pid"
args=()
fd=""
while [ $# -gt 0 ]; do
  if [ "$1" = -displayfd ]; then fd=$2; shift 2; else args+=("$1"); shift; fi
done
exec @REAL@ -displayfd 5 "${args[@]}" 5> >(
  read -r number
  echo "$number" >"$state/demo.display"
  @REAL@ -displayfd 6 -screen 0 64x64x24 -nolisten tcp 6>"$state/other.display" </dev/null >/dev/null 2>&1 &
  echo $! >"$state/other-xvfb.pid"
  for _ in $(seq 200); do grep -q . "$state/other.display" && break; sleep 0.05; done
  echo "$number" >&"$fd"
)
"""

# A stand-in for xdotool that presses nothing: the saver then never sees input.
SILENT_XDOTOOL = "#!/bin/sh\nexit 0\n"


def alive(pid: int) -> bool:
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def processes_on_display(display: str) -> list[int]:
    """Processes whose environment names this display."""
    found = []
    want = f"DISPLAY={display}".encode()
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if want in (entry / "environ").read_bytes().split(b"\0"):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


class DemoWithoutADisplay(DisplayTestCase):
    display_in_setup = False

    def run_demo(self, label: str, stand_ins: dict[str, str]) -> tuple[subprocess.CompletedProcess, Path]:
        state = self.out / label
        shims = state / "bin"
        shims.mkdir(parents=True)
        for name, text in stand_ins.items():
            path = shims / name
            path.write_text(text.replace("@STATE@", str(state)).replace("@REAL@", shutil.which("Xvfb") or "Xvfb"))
            path.chmod(path.stat().st_mode | stat.S_IXUSR)
        self.addCleanup(self.stop_servers, state)
        env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
        env["PATH"] = f"{shims}:{env['PATH']}"
        # Output into files, not pipes: a process the demo wrongly leaves behind holds them
        # open, and the test must not wait for it.
        with open(state / "demo.out", "w+") as out, open(state / "demo.err", "w+") as err:
            status = subprocess.run(["bash", str(DEMO)], env=env, stdout=out, stderr=err, timeout=600).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(["demo.sh"], status, out.read(), err.read()), state

    def stop_servers(self, state: Path) -> None:
        """Both servers the stand-in started, if still running: the other, and the demo's
        own should the demo have left it."""
        for name in ("other-xvfb.pid", "demo-xvfb.pid"):
            pid_file = state / name
            if pid_file.exists() and alive(pid := int(pid_file.read_text())):
                os.kill(pid, signal.SIGTERM)

    def assertOnlyItsOwnStopped(self, state: Path) -> None:
        own = int((state / "demo-xvfb.pid").read_text())
        other = int((state / "other-xvfb.pid").read_text())
        display = ":" + (state / "demo.display").read_text().strip()
        self.assertTrue(alive(other), "the demo stopped an X server it had not started")
        self.assertTrue(wait_until(lambda: not alive(own), 10), "the demo left its own X server running")
        self.assertEqual(processes_on_display(display), [], f"processes on the demo's display {display} remain")

    def test_the_demo_runs_the_saver_and_stops_only_its_own_server(self):
        result, state = self.run_demo("ordinary", {"Xvfb": XVFB_STAND_IN})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        folder = Path(result.stdout.strip().splitlines()[-1].rsplit(": ", 1)[1])
        self.assertEqual(len(list(folder.glob("show-*.png"))), 16, "screenshots missing")
        self.assertOnlyItsOwnStopped(state)

    def test_the_demo_ends_in_bounded_time_when_the_saver_does_not_end(self):
        result, state = self.run_demo("saver-never-ends", {"Xvfb": XVFB_STAND_IN, "xdotool": SILENT_XDOTOOL})
        self.assertNotEqual(result.returncode, 0, "the demo claimed success though the saver never ended")
        self.assertIn("did not end", result.stderr)
        self.assertOnlyItsOwnStopped(state)


if __name__ == "__main__":
    harness.main()
