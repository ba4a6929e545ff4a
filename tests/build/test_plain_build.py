"""A plain CMake build, as a distribution's packaging runs it: no preset and no options. The
toolkit then follows the system the build is for, and a toolkit named on the command line wins.

    test_plain_build.py --cmake CMAKE --source SOURCE

Each case configures in a folder of its own that it removes afterwards."""

import argparse
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CMAKE = "cmake"
SOURCE = Path(__file__).resolve().parents[2]


def configure(build: Path, *options: str) -> subprocess.CompletedProcess:
    return subprocess.run([CMAKE, "-S", str(SOURCE), "-B", str(build), *options], capture_output=True, text=True,
                          timeout=600)


def cached(build: Path, name: str) -> str:
    """A variable's value in the build's cache, "" if it is not there."""
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(f"{name}:"):
            return line.partition("=")[2]
    return ""


class PlainBuildTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="lumitrox-plain-")
        self.addCleanup(folder.cleanup)
        self.build = Path(folder.name)

    def test_plain_configure_builds_the_linux_program_with_warnings_left_as_warnings(self):
        result = configure(self.build)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(cached(self.build, "LUMITROX_PLATFORM"), "fltk")
        self.assertEqual(cached(self.build, "LUMITROX_WERROR"), "OFF")
        built = subprocess.run([CMAKE, "--build", str(self.build), "--target", "lumitrox", "-j2"],
                               capture_output=True, text=True, timeout=1200)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        program = self.build / "lumitrox"
        self.assertTrue(program.is_file(), f"{program} was not built")

    def test_a_build_for_windows_takes_the_win32_toolkit(self):
        result = configure(self.build, f"-DCMAKE_TOOLCHAIN_FILE={SOURCE / 'cmake' / 'mingw-i686.cmake'}")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(cached(self.build, "LUMITROX_PLATFORM"), "win32")

    def test_a_toolkit_named_on_the_command_line_wins(self):
        result = configure(self.build, "-DLUMITROX_PLATFORM=cocoa")
        self.assertNotEqual(result.returncode, 0, "a toolkit that does not exist was accepted")
        self.assertIn('LUMITROX_PLATFORM must be fltk or win32, not "cocoa"', result.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", type=Path, required=True)
    arguments, rest = parser.parse_known_args()
    CMAKE, SOURCE = arguments.cmake, arguments.source
    unittest.main(argv=[sys.argv[0], "-v", *rest])
