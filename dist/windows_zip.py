#!/usr/bin/env python3
"""Builds both Windows modules and packs them for Windows users into one zip:

    dist/windows_zip.py            -> build/lumitrox-VERSION-windows.zip

The zip holds "32-bit Windows/lumitrox.scr" (the windows-i686 preset), "64-bit
Windows/lumitrox.scr" (the windows-x64 preset) and "How to install.txt". Entries carry a
fixed date, so the same modules always give the same zip.
"""

import subprocess
import sys
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
FOLDERS = {"windows-i686": "32-bit Windows", "windows-x64": "64-bit Windows"}
DATE = (2026, 1, 1, 0, 0, 0)


def version():
    """The version as people read it, from the build's one source of it."""
    return subprocess.run(["cmake", "-P", "cmake/version.cmake"], cwd=SOURCE, check=True, capture_output=True,
                          text=True).stdout.strip()


def build(preset):
    for command in (["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset,
                                                    "--target", "lumitrox-module"]):
        subprocess.run(command, cwd=SOURCE, check=True, stdout=subprocess.DEVNULL)
    return SOURCE / "build" / preset / "lumitrox.scr"


def add(archive, name, data):
    entry = zipfile.ZipInfo(name, date_time=DATE)
    entry.compress_type = zipfile.ZIP_DEFLATED
    entry.external_attr = 0o644 << 16
    archive.writestr(entry, data)


def main():
    modules = {folder: build(preset) for preset, folder in FOLDERS.items()}
    # Windows' own editors expect CR LF line ends.
    text = (SOURCE / "dist" / "windows-install.txt").read_text(encoding="utf-8")
    zip_path = SOURCE / "build" / f"lumitrox-{version()}-windows.zip"
    zip_path.parent.mkdir(exist_ok=True)
    partial = zip_path.with_suffix(".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for folder, module in modules.items():
            add(archive, f"{folder}/lumitrox.scr", module.read_bytes())
        add(archive, "How to install.txt", text.replace("\n", "\r\n").encode("utf-8"))
    partial.replace(zip_path)
    print(zip_path)


if __name__ == "__main__":
    sys.exit(main())
