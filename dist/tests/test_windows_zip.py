"""The zip for Windows users that dist/windows_zip.py makes: each module in the folder named
for the Windows it fits, and the install text readable on Windows.

    test_windows_zip.py ZIP SOURCE-DIR [unittest options]
"""

import re
import struct
import sys
import unittest
import zipfile
from pathlib import Path

ZIP = None
SOURCE = None

I386 = 0x014C
AMD64 = 0x8664
MODULES = {"32-bit Windows/lumitrox.scr": ("windows-i686", I386),
           "64-bit Windows/lumitrox.scr": ("windows-x64", AMD64)}
TEXT = "How to install.txt"


def pe_machine(module):
    """The machine field of a Windows module's file header."""
    if module[:2] != b"MZ":
        raise ValueError("not a Windows module")
    header = struct.unpack_from("<I", module, 0x3C)[0]
    if module[header:header + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    return struct.unpack_from("<H", module, header + 4)[0]


class WindowsZip(unittest.TestCase):
    def setUp(self):
        self.archive = zipfile.ZipFile(ZIP)
        self.addCleanup(self.archive.close)

    def test_holds_the_two_modules_and_the_install_text(self):
        self.assertEqual(sorted(self.archive.namelist()), sorted([*MODULES, TEXT]))
        self.assertIsNone(self.archive.testzip())

    def test_each_folder_holds_the_module_for_its_windows(self):
        for name, (preset, machine) in MODULES.items():
            with self.subTest(module=name):
                module = self.archive.read(name)
                self.assertEqual(pe_machine(module), machine)
                self.assertEqual(module, (SOURCE / "build" / preset / "lumitrox.scr").read_bytes())

    def test_install_text_tells_how_to_install_and_choose_it(self):
        data = self.archive.read(TEXT)
        self.assertNotRegex(data, rb"(?<!\r)\n", "every line ends in CR LF")
        text = data.decode("ascii")
        for step in ("Install", r"C:\Windows\System32", "Screen saver", '"lumitrox"',
                     "PHOTOSENSITIVITY WARNING"):
            with self.subTest(step=step):
                self.assertIn(step, text)
        for folder in ("32-bit Windows", "64-bit Windows"):
            with self.subTest(folder=folder):
                self.assertRegex(text, re.escape(folder) + r"\\lumitrox\.scr +for " + re.escape(folder))


if __name__ == "__main__":
    ZIP = Path(sys.argv[1])
    SOURCE = Path(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
