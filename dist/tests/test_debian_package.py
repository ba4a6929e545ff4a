"""The Debian package that "cpack -G DEB" makes from the linux build: its fields, its files,
and a round trip of installing it, running it from the path and removing it.

    test_debian_package.py --build BUILD-DIR [unittest options]

The round trip uses a throwaway root with its own copy of this system's package database,
so the package's dependencies count as present (as they are, on this machine), while the
system's own database and files are never touched. The program then runs with this system's
libraries, as it would after a real install.
"""

import argparse
import gzip
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

ARGS = None
WORK = None
DEB = None

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PACKAGE_FILES = {
    "usr/bin/lumitrox",
    "usr/bin/lumitrox-idle",
    "usr/bin/lumitrox-settings",
    "usr/libexec/xscreensaver/lumitrox",
    "usr/share/applications/screensavers/lumitrox.desktop",
    "usr/share/applications/lumitrox-settings.desktop",
    *(f"usr/share/icons/hicolor/{size}x{size}/apps/lumitrox.png" for size in ICON_SIZES),
    "usr/share/icons/hicolor/scalable/apps/lumitrox.svg",
    "usr/share/metainfo/org.example.lumitrox.metainfo.xml",
    "usr/share/xscreensaver/config/lumitrox.xml",
    "usr/share/man/man6/lumitrox.6.gz",
    "usr/share/man/man1/lumitrox-idle.1.gz",
    "usr/share/man/man1/lumitrox-settings.1.gz",
    "usr/share/doc/lumitrox/copyright",
    "usr/share/doc/lumitrox/changelog.gz",
}
PROGRAMS = ("usr/bin/lumitrox", "usr/bin/lumitrox-idle", "usr/bin/lumitrox-settings")


def setUpModule():
    global WORK, DEB
    WORK = Path(tempfile.mkdtemp(prefix="lumitrox-deb-"))
    subprocess.run(["cpack", "-G", "DEB", "--config", str(ARGS.build / "CPackConfig.cmake"),
                    "-B", str(WORK / "out")], check=True, stdout=subprocess.DEVNULL)
    debs = list((WORK / "out").glob("*.deb"))
    if len(debs) != 1:
        raise RuntimeError(f"cpack made {len(debs)} packages, expected one")
    DEB = debs[0]


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def as_root(command):
    return command if os.geteuid() == 0 else ["fakeroot", *command]


def field(name):
    return subprocess.run(["dpkg-deb", "-f", str(DEB), name], check=True, capture_output=True,
                          text=True).stdout.strip()


def package_listing():
    """Each entry of the package that is not a folder: its path, and where it links to or None."""
    listing = subprocess.run(["dpkg-deb", "-c", str(DEB)], check=True, capture_output=True,
                             text=True).stdout
    entries = {}
    for line in listing.splitlines():
        if line.startswith("d"):
            continue
        name = line.split(None, 5)[-1]
        path, _, target = name.partition(" -> ")
        entries[path.removeprefix("./")] = target or None
    return entries


def package_files():
    return set(package_listing())


def faces_in(package):
    """The font families that an installed package's font files carry."""
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    fonts = [path for path in files if path.endswith((".ttf", ".otf", ".ttc"))]
    families = set()
    for font in fonts:
        scanned = subprocess.run(["fc-scan", "--format", "%{family}\\n", font], check=True,
                                 capture_output=True, text=True).stdout
        families.update(name for line in scanned.splitlines() for name in line.split(","))
    return families


def needed_libraries(program):
    dynamic = subprocess.run(["readelf", "-d", str(program)], check=True, capture_output=True,
                             text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)


def package_of(library):
    """The installed package that holds a shared library of this machine's own architecture."""
    cache = subprocess.run(["ldconfig", "-p"], check=True, capture_output=True, text=True).stdout
    path = re.search(rf"^\s+{re.escape(library)} \(libc6,x86-64\) => (\S+)$", cache, re.MULTILINE)
    if path is None:
        raise RuntimeError(f"{library} is not in the linker's cache")
    # With merged /usr a package may list the file under /lib rather than /usr/lib.
    for candidate in (path.group(1), os.path.realpath(path.group(1))):
        for name in (candidate, candidate.removeprefix("/usr")):
            owner = subprocess.run(["dpkg", "-S", name], capture_output=True, text=True)
            if owner.returncode == 0:
                return owner.stdout.split(":")[0]
    raise RuntimeError(f"no installed package holds {library}")


class Xvfb:
    """A private X server; the display number is the one the server reports once it listens."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()  # blocks until the server listens or dies
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait(timeout=30)


class PackageFields(unittest.TestCase):
    def test_names_version_maintainer_and_description(self):
        self.assertEqual(field("Package"), "lumitrox")
        self.assertEqual(field("Version"), "1.00")
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        description = field("Description").splitlines()
        self.assertIn("screen saver", description[0])
        self.assertTrue(any("flash" in line for line in description[1:]),
                        "the long description carries the photosensitivity warning")

    def test_depends_on_the_package_of_every_library_the_programs_link(self):
        depends = {item.split()[0] for item in field("Depends").split(", ") if item}
        for program in ("lumitrox", "lumitrox-idle", "lumitrox-settings"):
            for library in needed_libraries(ARGS.build / program):
                with self.subTest(program=program, library=library):
                    self.assertIn(package_of(library), depends)

    def test_depends_on_the_x_libraries_that_the_idle_watcher_loads_on_an_x_desktop(self):
        depends = {item.split()[0] for item in field("Depends").split(", ") if item}
        loaded = re.findall(rb"libxcb[\w-]*\.so\.\d+", (ARGS.build / "lumitrox-idle").read_bytes())
        self.assertEqual(sorted(set(loaded)), [b"libxcb-screensaver.so.0", b"libxcb-xinput.so.0", b"libxcb.so.1"])
        for library in loaded:
            with self.subTest(library=library):
                self.assertIn(package_of(library.decode()), depends)

    def test_only_the_watcher_uses_the_session_bus_library(self):
        """The show asks nothing of the session bus and does not link libsystemd; the idle
        watcher links it, and the package depends on it for the watcher."""
        depends = {item.split()[0] for item in field("Depends").split(", ") if item}
        self.assertNotIn(b"libsystemd.so", (ARGS.build / "lumitrox").read_bytes(), "the show links or loads it")
        self.assertIn("libsystemd.so.0", needed_libraries(ARGS.build / "lumitrox-idle"))
        self.assertIn("libsystemd0", depends)

    def test_carries_the_installed_files(self):
        self.assertEqual(package_files(), PACKAGE_FILES)

    def test_the_hosts_folder_holds_a_link_to_the_program(self):
        self.assertEqual(package_listing()["usr/libexec/xscreensaver/lumitrox"], "../../bin/lumitrox")

    def test_recommends_the_japanese_gothic_faces_the_windows_ask_for(self):
        recommends = {item.split()[0] for item in field("Recommends").split(", ") if item}
        self.assertIn("fonts-ipafont-gothic", recommends)
        # The faces that the windows' Japanese designs are drawn with.
        self.assertLessEqual({"IPAGothic", "IPAPGothic"}, faces_in("fonts-ipafont-gothic"))

    def test_file_name_and_newest_change_log_entry_carry_the_version(self):
        version = field("Version")
        self.assertEqual(DEB.name, f"lumitrox_{version}_{field('Architecture')}.deb")
        tree = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(DEB)], check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tree)) as archive:
            changelog = archive.extractfile("./usr/share/doc/lumitrox/changelog.gz").read()
        newest = gzip.decompress(changelog).decode().split(maxsplit=2)[:2]
        self.assertEqual(newest, ["lumitrox", f"({version})"])


def sanitized_build():
    """Whether the build under test is a sanitizer build, which turns fortified calls off."""
    cache = (ARGS.build / "CMakeCache.txt").read_text()
    setting = re.search(r"^LUMITROX_SANITIZERS:STRING=(.*)$", cache, re.MULTILINE)
    return setting is not None and setting.group(1).strip() != ""


def unpacked(folder):
    """The package's files laid out under folder, as dpkg-deb unpacks them."""
    subprocess.run(["dpkg-deb", "-x", str(DEB), str(folder)], check=True)
    return folder


class DebianChecks(unittest.TestCase):
    """The package as Debian's own tools judge it."""

    def test_lintian_finds_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", str(DEB)],
                                capture_output=True, text=True, timeout=600)
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual((result.returncode, tags), (0, []), result.stdout)

    def test_every_program_is_hardened_and_carries_no_compiler_notes(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = unpacked(Path(folder))
            for program in PROGRAMS:
                with self.subTest(program=program):
                    # Debian 12's own start files carry no control-flow marks, so that no program
                    # linked there has them (its own /usr/bin/ls neither); its hardening does
                    # not ask for them.
                    options = ["--nocfprotection"]
                    # The show's copies all have sizes that the compiler proves safe, so that none
                    # is left to be checked at run time: hardening-check then finds no checked
                    # call, and the build's fortify flag is checked for instead.
                    # A sanitizer build has no fortified calls at all; the shipped build has them.
                    if program == "usr/bin/lumitrox" or sanitized_build():
                        options.append("--nofortify")
                    result = subprocess.run(["hardening-check", *options, str(tree / program)],
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    sections = subprocess.run(["readelf", "-S", "-W", str(tree / program)], check=True,
                                              capture_output=True, text=True).stdout
                    self.assertNotIn(" .comment ", sections)

    def test_the_show_is_built_with_fortified_calls(self):
        if sanitized_build():
            self.skipTest("a sanitizer build turns fortified calls off; the shipped build is checked")
        commands = (ARGS.build / "build.ninja").read_text()
        show = re.search(r"^build saver/CMakeFiles/lumitrox\.dir/main\.cpp\.o: .*\n(?:  .*\n)*", commands, re.MULTILINE)
        self.assertIsNotNone(show, "the show's object is not in the build")
        self.assertRegex(show.group(0), r"-D_FORTIFY_SOURCE=[23]\b")

    def test_appstream_validates_the_metainfo(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = unpacked(Path(folder))
            metainfo = tree / "usr/share/metainfo/org.example.lumitrox.metainfo.xml"
            # No network here: the screenshots' addresses are checked for their form only.
            result = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", str(metainfo)],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("lumitrox-settings.desktop", metainfo.read_text())
            self.assertTrue((tree / "usr/share/applications/lumitrox-settings.desktop").is_file())

    def test_debians_catalogue_generator_makes_one_component_with_no_hints(self):
        """appstream-generator, as Debian makes the software centres' catalogue, over a one-package
        archive of its own. Without a network it downloads no screenshot (noDownloads): the
        catalogue then names their addresses without thumbnails."""
        with tempfile.TemporaryDirectory() as folder:
            archive, work = Path(folder) / "archive", Path(folder) / "work"
            pool = archive / "pool/main/l/lumitrox"
            pool.mkdir(parents=True)
            shutil.copy(DEB, pool)
            index = archive / "dists/bookworm/main/binary-amd64"
            index.mkdir(parents=True)
            packages = subprocess.run(["dpkg-scanpackages", "pool", "/dev/null"], cwd=archive, check=True,
                                      capture_output=True).stdout
            (index / "Packages.gz").write_bytes(gzip.compress(packages))
            work.mkdir()
            (work / "asgen-config.json").write_text(json.dumps({
                "ProjectName": "Lumitrox", "ArchiveRoot": str(archive), "Backend": "debian",
                "Suites": {"bookworm": {"sections": ["main"], "architectures": ["amd64"]}},
                "Features": {"validateMetainfo": True, "noDownloads": True}}))
            result = subprocess.run(["appstream-generator", "process", "bookworm"], cwd=work, capture_output=True,
                                    text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            export = work / "export"
            catalogue = gzip.decompress((export / "data/bookworm/main/Components-amd64.yml.gz").read_bytes()).decode()
            hints = json.loads(gzip.decompress((export / "hints/bookworm/main/Hints-amd64.json.gz").read_bytes()))
        self.assertEqual(hints, [])
        components = [part for part in catalogue.split("\n---\n")[1:]]
        self.assertEqual(len(components), 1, catalogue)
        self.assertIn("\nID: org.example.lumitrox\n", "\n" + components[0])
        self.assertIn("\n  - lumitrox-settings.desktop\n", components[0])
        self.assertIn("\n  stock: lumitrox\n", components[0])

    def test_icons_at_every_size_with_transparent_corners(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = unpacked(Path(folder))
            for size in ICON_SIZES:
                with self.subTest(size=size):
                    path = tree / f"usr/share/icons/hicolor/{size}x{size}/apps/lumitrox.png"
                    described = subprocess.run(["identify", "-format", "%w %h %A", str(path)], check=True,
                                               capture_output=True, text=True).stdout.split()
                    self.assertEqual(described[:2], [str(size), str(size)])
                    self.assertIn(described[2].lower(), ("blend", "true"), "no alpha channel")
                    corners = subprocess.run(["convert", str(path), "-format",
                                              "%[fx:p{0,0}.a] %[fx:p{w-1,0}.a] %[fx:p{0,h-1}.a] %[fx:p{w-1,h-1}.a]",
                                              "info:"], check=True, capture_output=True, text=True).stdout.split()
                    self.assertEqual(corners, ["0", "0", "0", "0"])


class InstallRunRemove(unittest.TestCase):
    def setUp(self):
        self.root = WORK / "root"
        admin = self.root / "var/lib/dpkg"
        for folder in ("info", "updates", "triggers"):
            (admin / folder).mkdir(parents=True, exist_ok=True)
        shutil.copy("/var/lib/dpkg/status", admin / "status")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def dpkg(self, *arguments):
        return subprocess.run(as_root(["dpkg", f"--root={self.root}", "--no-triggers", *arguments]),
                              capture_output=True, text=True)

    def test_installs_runs_from_the_path_and_removes_every_file(self):
        installed = self.dpkg("-i", str(DEB))
        self.assertEqual(installed.returncode, 0, installed.stderr)
        for path in PACKAGE_FILES:
            with self.subTest(installed=path):
                self.assertTrue((self.root / path).is_file())
        entry = (self.root / "usr/share/applications/screensavers/lumitrox.desktop").read_text()
        self.assertIn("\nExec=/usr/libexec/xscreensaver/lumitrox /S\n", entry)

        with Xvfb() as server:
            environment = {"PATH": f"{self.root}/usr/bin:/usr/bin:/bin", "DISPLAY": server.display}
            ran = subprocess.run(["lumitrox", "/P"], env=environment, capture_output=True,
                                 text=True, timeout=60)
            watcher = subprocess.run(["lumitrox-idle", "--version"], env=environment, capture_output=True,
                                     text=True, timeout=60)
        self.assertEqual((ran.returncode, ran.stderr), (0, ""))
        self.assertEqual((watcher.returncode, watcher.stdout), (0, f"lumitrox-idle {field('Version')}\n"))

        # A user turns the watcher on: its autostart entry stays in the user's home after the
        # removal, and names the program that desktops look for before they start it. (No display
        # and no session bus: no watcher starts now.)
        config = WORK / "config"
        enabled = subprocess.run(["lumitrox-idle", "--enable"], capture_output=True, text=True, timeout=60,
                                 env={"PATH": f"{self.root}/usr/bin:/usr/bin:/bin", "XDG_CONFIG_HOME": str(config),
                                      "XDG_RUNTIME_DIR": str(WORK), "DBUS_SESSION_BUS_ADDRESS": f"unix:path={WORK}/no"})
        self.assertEqual(enabled.returncode, 0, enabled.stderr)
        autostart = (config / "autostart/lumitrox-idle.desktop").read_text()
        try_exec = re.search(r"^TryExec=(.+)$", autostart, re.MULTILINE)
        self.assertIsNotNone(try_exec, autostart)
        self.assertEqual(Path(try_exec.group(1)), self.root / "usr/bin/lumitrox-idle")

        removed = self.dpkg("-r", "lumitrox")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(Path(try_exec.group(1)).exists(), "desktops would still start the watcher at login")
        for path in PACKAGE_FILES:
            with self.subTest(removed=path):
                self.assertFalse((self.root / path).exists() or (self.root / path).is_symlink())
        left = [p for p in (self.root / "usr").rglob("*") if not p.is_dir()]
        self.assertEqual(left, [])
        status = self.dpkg("-s", "lumitrox")
        self.assertNotIn("Status: install ok installed", status.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
