#!/usr/bin/env python3
"""The idle watcher's figures in docs/linux-desktops.md: the sentences that compare them say
what the table beside them measured, as bench/idle_bench.py writes them from one run, and each
figure stands against the other as it is: less, more or as much."""

import sys
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "bench"))

import idle_bench  # noqa: E402
from idle_bench import FLOOR, Row  # noqa: E402


def desk(name, mine, tool, floor=None):
    """Rows of a desk: (wake-ups, resident, proportional) of the watcher and of the tool."""
    rows = [Row(name, "lumitrox-idle", *mine), Row(name, tool[0], *tool[1:])]
    return rows + ([Row(name, FLOOR, *floor)] if floor else [])


class ComparisonSaysWhatWasMeasured(unittest.TestCase):
    def test_each_figure_stands_against_the_other_as_measured(self):
        cases = [
            ("less", desk("sway", (0, 3360, 600), ("swayidle", 0, 3336, 478)),
             "On sway lumitrox-idle woke 0 times in the 60 s, swayidle 0. Its resident memory was 3,360 KiB, "
             "24 KiB more than swayidle's 3,336 KiB, and its proportional memory 600 KiB, 122 KiB more than "
             "swayidle's 478 KiB."),
            ("more and the floor", desk("Xvfb", (0, 3000, 476), ("xautolock", 199, 3068, 476), (0, 1916, 140)),
             "On Xvfb lumitrox-idle woke 0 times in the 60 s, xautolock 199 and `sleep` 0. Its resident memory "
             "was 3,000 KiB, 68 KiB less than xautolock's 3,068 KiB, and its proportional memory 476 KiB, as "
             "much as xautolock."),
        ]
        for label, rows, sentences in cases:
            with self.subTest(label):
                self.assertEqual(idle_bench.comparison(rows, 60), sentences)

    def test_a_desk_without_the_watcher_or_a_tool_beside_it_is_not_compared(self):
        alone = [Row("Xvfb", "lumitrox-idle", 0, 3000, 400), Row("Xvfb", FLOOR, 0, 1900, 140)]
        self.assertEqual(idle_bench.comparison(alone, 60), "")

    def test_the_table_reads_back_as_written(self):
        rows = desk("Xvfb", (0, 3968, 757), ("xautolock", 1199, 3068, 476), (0, 1916, 140))
        self.assertEqual(idle_bench.read_table(idle_bench.table(rows, 45)), (45, rows))


class DocsFigures(unittest.TestCase):
    def test_the_docs_compare_only_what_their_table_measured(self):
        docs = idle_bench.DOCS.read_text()
        self.assertIn(idle_bench.BEGIN, docs)
        figures = docs.split(idle_bench.BEGIN, 1)[1].split(idle_bench.END, 1)[0]
        seconds, rows = idle_bench.read_table(figures)
        self.assertTrue(any(row.program == "lumitrox-idle" for row in rows), f"no figures of the watcher:\n{figures}")
        paragraphs = figures.strip().split("\n\n")
        self.assertEqual(paragraphs[-1].replace("\n", " "), idle_bench.comparison(rows, seconds),
                         "the sentences that compare the figures are not the ones their table gives")


if __name__ == "__main__":
    unittest.main()
