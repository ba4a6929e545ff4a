"""Prints the desktop file IDs of the entries that a desktop's application menu shows, one a
line, read by that desktop's own library where Debian ships one:

    desktop_menus.py DESKTOP

    xfce   Xfce's menu library (garcon) over xfce-applications.menu
    lxqt   the same library over LXQt's own menu file, lxqt-applications.menu (lxqt-panel)
    lxde   the same library over LXDE's menu file, lxde-applications.menu (lxmenu-data)
    kde    KDE's menu builder (kbuildsycoca5 --menutest) over kf5-applications.menu
    gnome  GLib's list of applications, as GNOME Shell's application grid shows it

Each reads the entries where the environment says (XDG_DATA_DIRS, XDG_CONFIG_DIRS), as the
desktop named in XDG_CURRENT_DESKTOP would, so the caller sets those.
"""

import os
import subprocess
import sys

import gi

MENU_FILES = {"xfce": ("XFCE", "xfce-applications.menu"), "lxqt": ("LXQt", "lxqt-applications.menu"),
              "lxde": ("LXDE", "lxde-applications.menu")}


def menu_file(name):
    for folder in os.environ.get("XDG_CONFIG_DIRS", "/etc/xdg").split(":"):
        path = os.path.join(folder, "menus", name)
        if os.path.isfile(path):
            return path
    sys.exit(f"no menu file {name} in XDG_CONFIG_DIRS")


def garcon_entries(desktop, name):
    """The entries garcon shows: it keeps an entry's NoDisplay and OnlyShowIn for the caller
    to honour, as Xfce's menus do."""
    gi.require_version("Garcon", "1.0")
    from gi.repository import Garcon

    Garcon.set_environment(desktop)
    menu = Garcon.Menu.new_for_path(menu_file(name))
    if not menu.load(None):
        sys.exit(f"garcon cannot read {name}")

    def walk(directory):
        found = []
        for element in directory.get_elements():
            if isinstance(element, Garcon.Menu):
                found += walk(element)
            elif isinstance(element, Garcon.MenuItem) and element.get_show_in_environment() \
                    and not element.get_no_display() and not element.get_hidden():
                found.append(element.get_desktop_id())
        return found

    return walk(menu)


def kde_entries():
    """KDE's own menu builder prints each entry it puts in the menu as MENU/<TAB>ID<TAB>."""
    listing = subprocess.run(["kbuildsycoca5", "--menutest"], check=True, capture_output=True, text=True,
                             env={**os.environ, "XDG_MENU_PREFIX": "kf5-", "QT_QPA_PLATFORM": "offscreen"},
                             timeout=120).stdout
    return [line.split("\t")[1] for line in listing.splitlines() if line.count("\t") >= 1]


def gnome_entries():
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio

    return [app.get_id() for app in Gio.AppInfo.get_all() if app.should_show()]


def main():
    desktop = sys.argv[1]
    if desktop in MENU_FILES:
        entries = garcon_entries(*MENU_FILES[desktop])
    elif desktop == "kde":
        entries = kde_entries()
    elif desktop == "gnome":
        entries = gnome_entries()
    else:
        sys.exit(f"unknown desktop {desktop}")
    print("\n".join(entries))


if __name__ == "__main__":
    main()
