"""Where tools/install-deps.sh finds Debian for bookworm-backports: the machine's own apt
source for bookworm, in either of apt's two formats, never a fixed address."""

import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "install-deps.sh"

DEB822_MAIN = """Types: deb
# http://snapshot.example/archive/debian/20250520T000000Z
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""
DEB822_SECURITY = """Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main
"""

# (case, {file under the apt folder: text}, the address expected; "" for none)
CASES = [
    ("deb822 source", {"sources.list.d/debian.sources": DEB822_MAIN}, "http://mirror.example/debian"),
    ("deb822 security stanza before the archive",
     {"sources.list.d/debian.sources": DEB822_SECURITY + "\n" + DEB822_MAIN}, "http://mirror.example/debian"),
    ("deb822 stanza switched off",
     {"sources.list.d/a.sources": "Enabled: no\n" + DEB822_MAIN.replace("mirror.", "off."),
      "sources.list.d/b.sources": DEB822_MAIN}, "http://mirror.example/debian"),
    ("deb822 sources only", {"sources.list.d/src.sources": DEB822_MAIN.replace("Types: deb", "Types: deb-src")}, ""),
    ("deb822 several addresses",
     {"sources.list.d/debian.sources": DEB822_MAIN.replace("URIs: http://mirror.example/debian",
                                                           "URIs: http://proxy.example:3142/debian http://b.example")},
     "http://proxy.example:3142/debian"),
    ("one-line list with options and comments",
     {"sources.list": "# deb http://old.example/debian bookworm main\n"
                      "deb-src http://src.example/debian bookworm main\n"
                      "deb http://security.example/debian-security bookworm-security main\n"
                      "deb [arch=amd64 signed-by=/usr/share/keyrings/x.gpg] http://mirror.example/debian bookworm main\n"},
     "http://mirror.example/debian"),
    ("one-line list before deb822",
     {"sources.list": "deb http://list.example/debian bookworm main contrib\n",
      "sources.list.d/debian.sources": DEB822_MAIN}, "http://list.example/debian"),
    ("security only", {"sources.list.d/debian.sources": DEB822_SECURITY}, ""),
    ("no sources at all", {}, ""),
]


def debian_mirror(apt: Path) -> str:
    result = subprocess.run(["bash", "-c", 'source "$1" && debian_mirror "$2"', "bash", str(SCRIPT), str(apt)],
                            capture_output=True, text=True, timeout=30, check=True)
    return result.stdout.strip()


class DebianMirror(unittest.TestCase):
    def test_takes_the_address_of_the_machine_own_bookworm_source(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                apt = Path(folder)
                (apt / "sources.list.d").mkdir()
                for path, text in files.items():
                    (apt / path).write_text(text, encoding="utf-8")
                self.assertEqual(debian_mirror(apt), expected)


if __name__ == "__main__":
    unittest.main()
