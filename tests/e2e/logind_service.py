#!/usr/bin/python3
"""A stand-in for systemd-logind on a system bus of a test's own: one session, whose LockedHint
the test sets by a line on standard input ("lock", "unlock"), with PropertiesChanged as logind
sends it. GetSession("auto") and GetSessionByPID (light-locker's question) name that session.

It prints "ready" once it owns org.freedesktop.login1, and "ok" after each line it has acted on.
"""

from __future__ import annotations

import sys
from typing import Any

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SESSION_PATH = "/org/freedesktop/login1/session/_31"
SESSION = "org.freedesktop.login1.Session"


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s", out_signature="o")
    def GetSession(self, session_id: str) -> str:
        return SESSION_PATH

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid: int) -> str:
        return SESSION_PATH


class Session(dbus.service.Object):
    def __init__(self, bus: dbus.Bus) -> None:
        super().__init__(bus, SESSION_PATH)
        self.locked = False

    def set_locked(self, locked: bool) -> None:
        self.locked = locked
        self.PropertiesChanged(SESSION, {"LockedHint": dbus.Boolean(locked)}, dbus.Array([], signature="s"))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface: str, name: str) -> Any:
        if (interface, name) != (SESSION, "LockedHint"):
            raise dbus.exceptions.DBusException(f"no property {name}", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Boolean(self.locked)

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface: str, changed: dict, invalidated: list) -> None:
        pass


def main() -> None:
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    manager = Manager(bus, "/org/freedesktop/login1")
    session = Session(bus)
    owned = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
    print("ready", flush=True)

    def command(source: Any, _condition: Any) -> bool:
        line = source.readline().strip()
        if not line:
            loop.quit()
            return False
        session.set_locked(line == "lock")
        print("ok", flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop.run()
    del manager, owned


if __name__ == "__main__":
    main()
