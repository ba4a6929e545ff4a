#!/usr/bin/env python3
"""check.sh's report, run on a small tree of its own: every step runs whatever failed before it,
the summary has one line a step with its tests, the closing line counts the tests over every
preset, and the status is a failure if any step failed."""

import json
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]

# A project whose behaviour each preset picks: tests that pass, fail or skip, or a configure
# that fails.
PROJECT = """cmake_minimum_required(VERSION 3.25)
project(fake NONE)
enable_testing()
if(MODE STREQUAL "broken")
  message(FATAL_ERROR "this preset does not configure")
endif()
add_test(NAME passes COMMAND true)
add_test(NAME passes_too COMMAND true)
add_test(NAME skips COMMAND sh -c "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
if(MODE STREQUAL "failing")
  add_test(NAME fails COMMAND false)
endif()
"""

FORMATTED = "int main() { return 0; }\n"
UNFORMATTED = "int   main( ) {return 0;}\n"


def presets(modes: dict[str, str]) -> str:
    """CMakePresets.json with one workflow a preset, in the order given."""
    names = list(modes)
    return json.dumps({
        "version": 6,
        "configurePresets": [{"name": n, "generator": "Ninja", "binaryDir": f"${{sourceDir}}/build/{n}",
                              "cacheVariables": {"MODE": modes[n]}} for n in names],
        "buildPresets": [{"name": n, "configurePreset": n} for n in names],
        "testPresets": [{"name": n, "configurePreset": n} for n in names],
        "workflowPresets": [{"name": n, "steps": [{"type": t, "name": n} for t in ("configure", "build", "test")]}
                            for n in names],
    }, indent=2)


def write(path: Path, text: str, executable: bool = False) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    if executable:
        path.chmod(0o755)


def summary(output: str) -> list[tuple[str, str, str]]:
    """(step, passed or failed, its tests) of each line under the summary's heading."""
    assert "=== summary\n" in output, "no summary"
    lines = output.split("=== summary\n", 1)[1].splitlines()
    rows = []
    for line in lines[:-1]:
        match = re.fullmatch(r"(\S+)\s+(passed|failed)\s+(.*?)\s+\d+\.\d min", line)
        assert match, f"not a summary line: {line!r}"
        rows.append(match.groups())
    return rows


# (case, the presets and their modes, the C++ file, whether the 32-bit runner's setup fails, the
#  summary expected, the closing line, status)
CASES = [
    ("a failing test, a failing configure and a failing setup hide nothing after them",
     {"first": "failing", "second": "broken", "third": "passing"}, FORMATTED, True,
     [("format", "passed", ""), ("i386-runner", "failed", ""),
      ("first", "failed", "2 passed, 1 failed, 1 skipped"),
      ("second", "failed", "0 passed, 1 failed, 0 skipped"), ("third", "passed", "2 passed, 0 failed, 1 skipped"),
      ("zip", "passed", "")],
     "4 passed, 3 failed", 1),
    ("a clean run", {"first": "passing", "second": "passing"}, FORMATTED, False,
     [("format", "passed", ""), ("i386-runner", "passed", ""),
      ("first", "passed", "2 passed, 0 failed, 1 skipped"),
      ("second", "passed", "2 passed, 0 failed, 1 skipped"), ("zip", "passed", "")],
     "4 passed, 0 failed", 0),
    ("a file out of format is a failure, and the presets still run", {"first": "passing"}, UNFORMATTED, False,
     [("format", "failed", ""), ("i386-runner", "passed", ""),
      ("first", "passed", "2 passed, 0 failed, 1 skipped"), ("zip", "passed", "")],
     "2 passed, 1 failed", 1),
]


class CheckReport(unittest.TestCase):
    def run_check(self, modes: dict[str, str], cpp: str, runner_fails: bool) -> subprocess.CompletedProcess:
        tree = Path(tempfile.mkdtemp(prefix="lumitrox-check-"))
        self.addCleanup(shutil.rmtree, tree, ignore_errors=True)
        shutil.copy(SOURCE / "check.sh", tree / "check.sh")
        shutil.copy(SOURCE / ".clang-format", tree / ".clang-format")
        write(tree / "tools" / "install-deps.sh", f'#!/bin/sh\n[ "$1" = i386-runner ] && exit {int(runner_fails)}\nexit 0\n',
              executable=True)
        write(tree / "dist" / "windows_zip.py", "#!/bin/sh\necho build/fake.zip\n", executable=True)
        write(tree / "dist" / "tests" / "test_windows_zip.py", "")
        write(tree / "CMakeLists.txt", PROJECT)
        write(tree / "CMakePresets.json", presets(modes))
        write(tree / "main.cpp", cpp)
        subprocess.run(["git", "init", "-q", str(tree)], check=True, timeout=60)
        return subprocess.run(["bash", "check.sh"], cwd=tree, capture_output=True, text=True, timeout=600)

    def test_the_report_names_every_step_and_counts_every_preset(self):
        for case, modes, cpp, runner_fails, steps, closing, status in CASES:
            with self.subTest(case):
                result = self.run_check(modes, cpp, runner_fails)
                output = result.stdout
                self.assertEqual(summary(output), steps, output[-3000:] + result.stderr[-3000:])
                self.assertEqual(output.splitlines()[-1], closing)
                self.assertEqual(result.returncode, status, output[-3000:])


if __name__ == "__main__":
    unittest.main()
