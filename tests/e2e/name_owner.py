#!/usr/bin/python3
"""A desktop's screen saver as far as its name goes, for the end-to-end tests: it owns
org.freedesktop.ScreenSaver on the session bus named by DBUS_SESSION_BUS_ADDRESS, answers
GetActive with false, as a screen saver that is not locking, and GetActiveTime with a time no
show of the watcher's could have (so that a test tells its answers from the watcher's), and
runs until it is terminated.

    name_owner.py [--replace]   # --replace: asks to take the name from its owner

It prints "owner" once it owns the name, "refused" when the bus refused it.
"""

from __future__ import annotations

import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.ScreenSaver"
OWN_ACTIVE_TIME = 4242


class ScreenSaver(dbus.service.Object):
    @dbus.service.method(NAME, out_signature="b")
    def GetActive(self) -> bool:
        return False

    @dbus.service.method(NAME, out_signature="u")
    def GetActiveTime(self) -> int:
        return OWN_ACTIVE_TIME


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--replace", action="store_true")
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    objects = [ScreenSaver(bus, path) for path in ("/org/freedesktop/ScreenSaver", "/ScreenSaver")]
    flags = dbus.bus.NAME_FLAG_DO_NOT_QUEUE | (dbus.bus.NAME_FLAG_REPLACE_EXISTING if options.replace else 0)
    owned = bus.request_name(NAME, flags) == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER
    print("owner" if owned else "refused", flush=True)
    GLib.MainLoop().run()
    del objects


if __name__ == "__main__":
    main()
