"""What the benchmark and recording scripts share when they write their figures into the
project's documents: the text between a pair of marker comments, and the machine they ran on."""

import os
import platform
from pathlib import Path


def replace_marked(path: Path, begin: str, end: str, text: str) -> None:
    """Puts text between the markers begin and end in the file, in place of what stood there."""
    document = path.read_text()
    if begin not in document or end not in document:
        raise RuntimeError(f"{path} lacks the markers {begin} and {end}")
    head, rest = document.split(begin, 1)
    _, tail = rest.split(end, 1)
    path.write_text(f"{head}{begin}\n{text}\n{end}{tail}")


def processors() -> str:
    """The number of processors and their model, as "2 processors, AMD EPYC"."""
    with open("/proc/cpuinfo") as info:
        model = next((line.split(":", 1)[1].strip() for line in info if line.startswith("model name")),
                     platform.machine())
    return f"{os.cpu_count()} processors, {model}"
