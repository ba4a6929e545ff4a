#!/usr/bin/python3
"""A stand-in for systemd-logind on a system bus of a test's own: one user session, whose
LockedHint and Active the test sets by a line on standard input ("lock", "unlock", "inactive",
"active"), with PropertiesChanged as logind sends it. GetSession("auto") and GetSessionByPID
(light-locker's question) name that session. ActivateSession of the greeter's session ("c1", as
LightDM's switch to its greeter asks through the display manager's stand-in) leaves the user's
session inactive, as a switch of VT does; ActivateSession("31") makes it active again.

It prints "ready" once it owns org.freedesktop.login1, and "ok" after each line it has acted on.
"""

from __future__ import annotations

import sys
from typing import Any

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SESSION_ID = "31"
SESSION_PATH = "/org/freedesktop/login1/session/_31"
SESSION = "org.freedesktop.login1.Session"
GREETER_ID = "c1"
# What each line sets: the property and its value.
COMMANDS = {"lock": ("LockedHint", True), "unlock": ("LockedHint", False), "inactive": ("Active", False),
            "active": ("Active", True)}


class Session(dbus.service.Object):
    def __init__(self, bus: dbus.Bus) -> None:
        super().__init__(bus, SESSION_PATH)
        self.properties = {"LockedHint": False, "Active": True}

    def set(self, name: str, value: bool) -> None:
        self.properties[name] = value
        self.PropertiesChanged(SESSION, {name: dbus.Boolean(value)}, dbus.Array([], signature="s"))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface: str, name: str) -> Any:
        if interface != SESSION or name not in self.properties:
            raise dbus.exceptions.DBusException(f"no property {name}", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Boolean(self.properties[name])

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface: str, changed: dict, invalidated: list) -> None:
        pass


class Manager(dbus.service.Object):
    def __init__(self, bus: dbus.Bus, session: Session) -> None:
        super().__init__(bus, "/org/freedesktop/login1")
        self.session = session

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s", out_signature="o")
    def GetSession(self, session_id: str) -> str:
        return SESSION_PATH

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid: int) -> str:
        return SESSION_PATH

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s")
    def ActivateSession(self, session_id: str) -> None:
        if session_id not in (SESSION_ID, GREETER_ID):
            raise dbus.exceptions.DBusException(f"no session {session_id}",
                                                name="org.freedesktop.login1.NoSuchSession")
        self.session.set("Active", session_id == SESSION_ID)


def main() -> None:
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    session = Session(bus)
    manager = Manager(bus, session)
    owned = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
    print("ready", flush=True)

    def command(source: Any, _condition: Any) -> bool:
        line = source.readline().strip()
        if not line:
            loop.quit()
            return False
        session.set(*COMMANDS[line])
        print("ok", flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop.run()
    del manager, owned


if __name__ == "__main__":
    main()
