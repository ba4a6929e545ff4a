"""Hostile command lines for the x86-64 module under Wine, where the command line arrives as
UTF-16: the corpus of the Linux tests (tests/e2e/command_corpus.py) as command-line tails,
lone surrogates and random code units among them. Every run ends with status 0 and shows no
window. (Wine keeps a flag set without writing the user profile in the setting process alone,
so the flag is checked through the relay trace in test_under_wine.py, not from here.)

The runs go through command-runner.exe, which starts them one after another inside one Wine
session. Windows takes command lines of at most 32,767 code units, so the 100 KB entries are
cut to 32,000 here.

Run by ctest with LUMITROX_MODULE, LUMITROX_COMMAND_RUNNER, LUMITROX_WINE_PREFIX and
LUMITROX_ARTIFACTS.
"""
import os
import subprocess
import unittest
from pathlib import Path

import command_corpus
from wine_session import WINE, Display, Wine

MODULE = Path(os.environ["LUMITROX_MODULE"])
RUNNER = Path(os.environ["LUMITROX_COMMAND_RUNNER"])
PREFIX = Path(os.environ["LUMITROX_WINE_PREFIX"])
ARTIFACTS = Path(os.environ["LUMITROX_ARTIFACTS"])
# The 64-bit loader by its own path: "wine" may be the 32-bit one.
LOADER = "/usr/lib/wine/wine64" if os.access("/usr/lib/wine/wine64", os.X_OK) else WINE

LONGEST = 32000

# Beyond the shared corpus: what only UTF-16 can carry.
UTF16_ONLY = [
    ("a lone high surrogate", "\ud800"),
    ("a lone low surrogate between slash and S", "/\udc00S"),
    ("a lone high surrogate before the switch", "\udbff/S"),
    ("a reversed surrogate pair", "\udc00\ud800"),
    ("a noncharacter after the slash", "/\ufffe"),
]


def corpus():
    cases = [(label, " ".join(arguments)) for label, arguments in command_corpus.FIXED]
    cases += UTF16_ONLY + command_corpus.random_utf16_cases()
    # Windows skips the blanks ahead of the arguments: " /S" is the show there.
    return [(label, tail[:LONGEST]) for label, tail in cases if not command_corpus.opens_a_window(tail.lstrip(" \t"))]


class HostileCommandLines(unittest.TestCase):
    def test_every_command_line_without_a_window_switch_ends_at_once_without_a_window(self):
        cases = corpus()
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        corpus_file = ARTIFACTS / "command-lines.utf16"
        corpus_file.write_bytes(b"".join(tail.encode("utf-16-le", "surrogatepass") + b"\0\0" for _, tail in cases))
        display = Display().start()
        try:
            wine = Wine(PREFIX, display)
            result = subprocess.run([LOADER, str(RUNNER), f"Z:{MODULE}", f"Z:{corpus_file}"], env=wine.env,
                                    capture_output=True, text=True, timeout=900)
            wine.stop()
        finally:
            display.stop()
        (ARTIFACTS / "command-lines.log").write_text(result.stdout + result.stderr)
        outcomes = dict(line.split(" ", 1) for line in result.stdout.splitlines() if line[:1].isdigit())
        for index, (label, _) in enumerate(cases):
            with self.subTest(label):
                self.assertEqual(outcomes.get(str(index)), "exit 0 windows 0")


if __name__ == "__main__":
    unittest.main()
