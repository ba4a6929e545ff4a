"""Prints the desktop entries that a menu shows, one path a line, as MATE's own menu library
reads the menu (its default flags: no hidden, excluded or NoDisplay entries).

    menu_entries.py MENU-FILE

The library looks for the menu file and the entries where the environment says
(XDG_CONFIG_DIRS, XDG_DATA_DIRS, XDG_CURRENT_DESKTOP), so the caller sets those.
"""

import sys

import gi

gi.require_version("MateMenu", "2.0")
from gi.repository import MateMenu  # noqa: E402


def entries(directory):
    found = []
    items = directory.iter()
    kind = items.next()
    while kind != MateMenu.TreeItemType.INVALID:
        if kind == MateMenu.TreeItemType.ENTRY:
            found.append(items.get_entry().get_desktop_file_path())
        elif kind == MateMenu.TreeItemType.DIRECTORY:
            found += entries(items.get_directory())
        kind = items.next()
    return found


def main():
    tree = MateMenu.Tree(menu_basename=sys.argv[1], flags=MateMenu.TreeFlags.NONE)
    if not tree.load_sync():
        sys.exit(f"cannot read the menu {sys.argv[1]}")
    root = tree.get_root_directory()
    print("\n".join(entries(root) if root is not None else []))


if __name__ == "__main__":
    main()
