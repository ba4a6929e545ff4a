"""The tree that "cmake --install" lays out for the linux preset, checked file by file.

    test_install_tree.py --build BUILD-DIR --source SOURCE-DIR [unittest options]

The tree is installed once into a temporary prefix; each case reads what it needs from it.
"""

import argparse
import configparser
import gzip
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ARGS = None
PREFIX = None

EXPECTED_FILES = {
    "bin/lumitrox",
    "bin/lumitrox-idle",
    "bin/lumitrox-settings",
    "libexec/xscreensaver/lumitrox",
    "share/applications/screensavers/lumitrox.desktop",
    "share/applications/lumitrox-settings.desktop",
    *(f"share/icons/hicolor/{size}x{size}/apps/lumitrox.png" for size in (16, 24, 32, 48, 64, 128, 256)),
    "share/icons/hicolor/scalable/apps/lumitrox.svg",
    "share/metainfo/org.example.lumitrox.metainfo.xml",
    "share/xscreensaver/config/lumitrox.xml",
    "share/man/man6/lumitrox.6.gz",
    "share/man/man1/lumitrox-idle.1.gz",
    "share/man/man1/lumitrox-settings.1.gz",
    "share/doc/lumitrox/copyright",
    "share/doc/lumitrox/changelog.gz",
}


def setUpModule():
    global PREFIX
    PREFIX = Path(tempfile.mkdtemp(prefix="lumitrox-install-"))
    subprocess.run(["cmake", "--install", str(ARGS.build), "--prefix", str(PREFIX)],
                   check=True, stdout=subprocess.DEVNULL)


def tearDownModule():
    shutil.rmtree(PREFIX, ignore_errors=True)


def rgb_pixels(path):
    """The pixels of a picture as 8-bit RGB bytes, decoded by ImageMagick (not by our code)."""
    return subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


class InstallTree(unittest.TestCase):
    def test_installs_exactly_the_program_and_its_files(self):
        installed = {str(p.relative_to(PREFIX)) for p in PREFIX.rglob("*") if not p.is_dir()}
        self.assertEqual(installed, EXPECTED_FILES)

    def test_the_hosts_folder_links_to_the_program_without_a_second_copy(self):
        link = PREFIX / "libexec/xscreensaver/lumitrox"
        self.assertTrue(link.is_symlink(), "not a link")
        # Relative, so that the tree still holds together when it is moved or packaged.
        self.assertFalse(Path(link.readlink()).is_absolute(), link.readlink())
        self.assertEqual(link.resolve(), (PREFIX / "bin/lumitrox").resolve())

    def test_program_runs_and_says_when_it_finds_no_display(self):
        program = PREFIX / "bin" / "lumitrox"
        result = subprocess.run([str(program), "/P"], env={"PATH": "/usr/bin:/bin"},
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot open the X display", result.stderr)

    def test_idle_watcher_runs_and_says_when_it_finds_no_idle_source(self):
        watcher = PREFIX / "bin" / "lumitrox-idle"
        with tempfile.TemporaryDirectory() as runtime:
            result = subprocess.run([str(watcher)], capture_output=True, text=True, timeout=30,
                                    env={"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": runtime,
                                         "DBUS_SESSION_BUS_ADDRESS": f"unix:path={runtime}/none"})
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^lumitrox-idle: no idle source: [^\n]+\n$")


class DesktopEntry(unittest.TestCase):
    def entry(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str  # keys are case-sensitive
        parser.read(PREFIX / "share/applications/screensavers/lumitrox.desktop", encoding="utf-8")
        return parser["Desktop Entry"]

    def test_names_the_saver_and_starts_the_show(self):
        entry = self.entry()
        for key, value in {"Type": "Application", "Name": "Quorvix",
                           "Comment": "Don't look at a display for long time.",
                           "Icon": "lumitrox"}.items():
            with self.subTest(key=key):
                self.assertEqual(entry.get(key), value)
        self.assertIn("Screensaver", entry["Categories"].split(";"))
        self.assertIn("MATE", entry["OnlyShowIn"].split(";"))
        # MATE's daemon reads its themes without the entries that are hidden or kept from menus.
        for key in ("Hidden", "NoDisplay"):
            with self.subTest(absent=key):
                self.assertNotIn(key, entry)

    def test_names_the_program_in_the_hosts_folder_under_the_prefix(self):
        entry = self.entry()
        program = str(PREFIX / "libexec/xscreensaver/lumitrox")
        self.assertEqual(entry["Exec"], f"{program} /S")
        self.assertEqual(entry["TryExec"], program)

    def test_passes_desktop_file_validate(self):
        result = subprocess.run(["desktop-file-validate",
                                 str(PREFIX / "share/applications/screensavers/lumitrox.desktop")],
                                capture_output=True, text=True)
        # Hints are advice: a screen saver has no main menu category, and needs none.
        complaints = [line for line in (result.stdout + result.stderr).splitlines()
                      if ": hint: " not in line]
        self.assertEqual((result.returncode, complaints), (0, []))


class SettingsEntry(unittest.TestCase):
    """The settings window's entry, which the menus list."""

    PATH = "share/applications/lumitrox-settings.desktop"

    def test_passes_desktop_file_validate_without_even_a_hint(self):
        result = subprocess.run(["desktop-file-validate", str(PREFIX / self.PATH)], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_opens_the_settings_window_with_the_icon_in_a_settings_category(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(PREFIX / self.PATH, encoding="utf-8")
        entry = parser["Desktop Entry"]
        for key, value in {"Type": "Application", "Name": "Lumitrox Screen Saver", "Icon": "lumitrox",
                           "Exec": "lumitrox-settings", "TryExec": "lumitrox-settings"}.items():
            with self.subTest(key=key):
                self.assertEqual(entry.get(key), value)
        self.assertIn("Settings", entry["Categories"].split(";"))
        for key in ("Hidden", "NoDisplay"):
            with self.subTest(absent=key):
                self.assertNotIn(key, entry)


def menu_environment(desktop, home):
    """The installed tree's entries beside the system's, read as the desktop would, with the tree's
    programs on the PATH as an installed one's are: a menu leaves out an entry whose TryExec it
    cannot find. The user's own folders are empty ones under home."""
    return {"PATH": f"{PREFIX / 'bin'}:/usr/bin:/bin", "XDG_CURRENT_DESKTOP": desktop, "HOME": str(home),
            "XDG_DATA_DIRS": f"{PREFIX / 'share'}:/usr/share", "XDG_CONFIG_DIRS": "/etc/xdg",
            "XDG_DATA_HOME": str(home / "data"), "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_CACHE_HOME": str(home / "cache")}


class Menus(unittest.TestCase):
    """MATE's menus, read by MATE's menu library over the installed tree and the system's
    entries: the screen savers' menu, which MATE's daemon and its preferences read, lists the
    saver; no application menu does, so that no menu starts the flashing show by accident. The
    settings menu lists the settings window instead."""

    def shown_in(self, menu):
        with tempfile.TemporaryDirectory() as home:
            # MATE's menu library comes to Python through gi, which apt installs for Debian's Python.
            listed = subprocess.run(["/usr/bin/python3", str(Path(__file__).with_name("menu_entries.py")), menu],
                                    env=menu_environment("MATE", Path(home)), capture_output=True, text=True,
                                    check=True).stdout
        return [Path(line) for line in listed.splitlines()]

    def test_the_screen_savers_menu_lists_it(self):
        self.assertIn(PREFIX / "share/applications/screensavers/lumitrox.desktop",
                      self.shown_in("mate-screensavers.menu"))

    def test_no_application_menu_lists_it_and_the_settings_menu_lists_the_settings_window(self):
        settings = PREFIX / "share/applications/lumitrox-settings.desktop"
        for menu, ours in [("mate-applications.menu", []), ("mate-settings.menu", [settings])]:
            with self.subTest(menu=menu):
                shown = self.shown_in(menu)
                self.assertTrue(shown, "the menu lists nothing at all: not read")
                self.assertEqual([entry for entry in shown if entry.is_relative_to(PREFIX)], ours)


class OtherDesktopsMenus(unittest.TestCase):
    """The application menus of the other desktops, each read by its own library where Debian
    has one (desktop_menus.py): none lists the show's entry, which would start the flashing show
    at a click, and each lists the settings window, whose Preview sits beside its warning."""

    DESKTOPS = [("xfce", "XFCE"), ("lxqt", "LXQt"), ("lxde", "LXDE"), ("kde", "KDE"), ("gnome", "GNOME")]

    def test_lists_the_settings_window_and_never_the_show(self):
        for reader, desktop in self.DESKTOPS:
            with self.subTest(desktop=desktop), tempfile.TemporaryDirectory() as home:
                listed = subprocess.run(
                    ["/usr/bin/python3", str(Path(__file__).with_name("desktop_menus.py")), reader],
                    env=menu_environment(desktop, Path(home)), capture_output=True, text=True, timeout=180)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                ours = sorted(entry for entry in listed.stdout.splitlines() if "lumitrox" in entry)
                self.assertEqual(ours, ["lumitrox-settings.desktop"])


def rgba_pixels(path, size=None):
    """The pixels of a picture as 8-bit RGBA bytes, decoded by ImageMagick, not by our code; with
    size, an SVG drawn at that size."""
    if size is None:
        return subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    # librsvg, which GNOME's and GTK's icon loaders draw SVG icons with, draws the scalable one.
    drawn = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), str(path)], check=True,
                           capture_output=True).stdout
    return subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=drawn, check=True,
                          capture_output=True).stdout


class ThemeIcon(unittest.TestCase):
    THEME = "share/icons/hicolor"

    def icon(self, size):
        return PREFIX / self.THEME / f"{size}x{size}/apps/lumitrox.png"

    def test_shows_the_program_icons_face_on_a_transparent_ground(self):
        theme = rgba_pixels(self.icon(32))
        icon = rgb_pixels(ARGS.source / "resources" / "lumitrox.ico")
        self.assertEqual(len(theme), 32 * 32 * 4)
        opaque = [i for i in range(32 * 32) if theme[4 * i + 3] == 255]
        clear = [i for i in range(32 * 32) if theme[4 * i + 3] == 0]
        self.assertEqual(len(opaque) + len(clear), 32 * 32, "a pixel half transparent")
        for i in opaque:
            self.assertEqual(theme[4 * i:4 * i + 3], icon[3 * i:3 * i + 3], f"pixel {i % 32}, {i // 32}")
        # The ground around the face is the program icon's white, now transparent: the corners.
        for corner in (0, 31, 32 * 31, 32 * 32 - 1):
            self.assertIn(corner, clear)
            self.assertEqual(icon[3 * corner:3 * corner + 3], b"\xff\xff\xff")

    def test_whole_multiples_show_each_pixel_as_a_square_block(self):
        art = rgba_pixels(self.icon(32))
        for scale in (2, 4, 8):
            with self.subTest(size=32 * scale):
                big = rgba_pixels(self.icon(32 * scale))
                side = 32 * scale
                blocks = bytes(b for row in range(side) for col in range(side)
                               for b in art[4 * (32 * (row // scale) + col // scale):][:4])
                self.assertEqual(big, blocks)

    def test_the_scalable_icon_draws_the_same_pixel_art(self):
        for size in (32, 64):
            with self.subTest(size=size):
                self.assertEqual(rgba_pixels(PREFIX / self.THEME / "scalable/apps/lumitrox.svg", size),
                                 rgba_pixels(self.icon(size)))


class XscreensaverDescription(unittest.TestCase):
    def test_names_the_program_and_gives_its_one_line_description(self):
        root = ElementTree.parse(PREFIX / "share/xscreensaver/config/lumitrox.xml").getroot()
        self.assertEqual(root.tag, "screensaver")
        # xscreensaver matches the file to the programs line by this name.
        self.assertEqual(root.get("name"), "lumitrox")
        self.assertEqual(root.get("_label"), "Quorvix")
        description = root.find("_description")
        self.assertIsNotNone(description)
        self.assertEqual(description.text.strip().splitlines()[0],
                         "Don't look at a display for long time.")


class ManualPage(unittest.TestCase):
    def render(self, page):
        return subprocess.run(["man", "--warnings", "-l", str(page)],
                              env={"MANWIDTH": "80", "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"},
                              capture_output=True, text=True, check=True)

    def test_renders_without_warnings(self):
        for page in (ARGS.build / "dist" / "lumitrox.6", PREFIX / "share/man/man6/lumitrox.6.gz",
                     ARGS.build / "dist" / "lumitrox-idle.1", PREFIX / "share/man/man1/lumitrox-idle.1.gz",
                     ARGS.build / "dist" / "lumitrox-settings.1", PREFIX / "share/man/man1/lumitrox-settings.1.gz"):
            with self.subTest(page=page.name):
                self.assertEqual(self.render(page).stderr, "")

    PAGES = ("man6/lumitrox.6", "man1/lumitrox-idle.1", "man1/lumitrox-settings.1")

    def test_installed_page_is_the_built_page(self):
        for page in self.PAGES:
            with self.subTest(page=page):
                installed = gzip.decompress((PREFIX / "share/man" / f"{page}.gz").read_bytes())
                self.assertEqual(installed, (ARGS.build / "dist" / Path(page).name).read_bytes())

    def test_header_names_the_version(self):
        version = subprocess.run(["cmake", "-P", str(ARGS.source / "cmake" / "version.cmake")], check=True,
                                 capture_output=True, text=True).stdout.strip()
        self.assertRegex(version, r"^\d+\.\d\d$")
        for page in self.PAGES:
            with self.subTest(page=page):
                header = (ARGS.build / "dist" / Path(page).name).read_text(encoding="utf-8").splitlines()[0]
                self.assertIn(f'"lumitrox {version}"', header)

    def test_covers_switches_environment_warning_and_exit_status(self):
        text = self.render(ARGS.build / "dist" / "lumitrox.6").stdout
        for heading in ("SYNOPSIS", "WARNING", "OPTIONS", "ENVIRONMENT", "EXIT STATUS"):
            with self.subTest(heading=heading):
                self.assertRegex(text, rf"(?m)^{heading}$")
        for word in ("/S", "/C", "/P", "/A", "DISPLAY", "XSCREENSAVER_WINDOW", "flashes"):
            with self.subTest(word=word):
                self.assertIn(word, text)

    def test_the_settings_windows_page_covers_its_buttons_and_warning(self):
        text = self.render(ARGS.build / "dist" / "lumitrox-settings.1").stdout
        for heading in ("SYNOPSIS", "WARNING", "DESCRIPTION", "EXIT STATUS", "FILES", "SEE ALSO"):
            with self.subTest(heading=heading):
                self.assertRegex(text, rf"(?m)^{heading}$")
        for word in ("Preview", "About", "OK", "Cancel", "lumitrox-idle(1)", "autostart/lumitrox-idle.desktop",
                     "flashes"):
            with self.subTest(word=word):
                self.assertIn(word, text)

    def test_each_page_points_to_the_other_two(self):
        for page, others in [("lumitrox.6", ("lumitrox-idle(1)", "lumitrox-settings(1)")),
                             ("lumitrox-idle.1", ("lumitrox(6)", "lumitrox-settings(1)")),
                             ("lumitrox-settings.1", ("lumitrox(6)", "lumitrox-idle(1)"))]:
            see_also = self.render(ARGS.build / "dist" / page).stdout.split("\nSEE ALSO\n", 1)
            for other in others:
                with self.subTest(page=page, other=other):
                    self.assertEqual(len(see_also), 2, "no SEE ALSO")
                    self.assertIn(other, " ".join(see_also[1].split()))

    def test_idle_watchers_page_covers_its_options_sources_and_exit_status(self):
        text = self.render(ARGS.build / "dist" / "lumitrox-idle.1").stdout
        for heading in ("SYNOPSIS", "WARNING", "OPTIONS", "EXIT STATUS", "FILES"):
            with self.subTest(heading=heading):
                self.assertRegex(text, rf"(?m)^{heading}$")
        for word in ("--after", "--enable", "--disable", "--verbose", "ext-idle-notify-v1", "org_kde_kwin_idle",
                     "org.gnome.Mutter.IdleMonitor", "MIT-SCREEN-SAVER", "org.freedesktop.ScreenSaver",
                     "exec lumitrox-idle", "autostart/lumitrox-idle.desktop", "flashes"):
            with self.subTest(word=word):
                self.assertIn(word, text)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--source", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
