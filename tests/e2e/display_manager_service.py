#!/usr/bin/python3
"""A stand-in for LightDM's org.freedesktop.DisplayManager on a system bus of a test's own: the
session and seat that light-locker hands the lock over to (its XDG_SESSION_PATH and
XDG_SEAT_PATH). Switching to the greeter cannot run here; the stand-in prints one line for each
call it gets instead, "Session.Lock" or "Seat.Lock", and "ready" once it owns its name. Session.Lock
also asks logind (the stand-in logind_service.py on the same bus) to activate the greeter's
session, as LightDM's switch to its greeter does: the user's session is then no longer active.
"""

from __future__ import annotations

from typing import Any

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SESSION_PATH = "/org/freedesktop/DisplayManager/Session0"
SEAT_PATH = "/org/freedesktop/DisplayManager/Seat0"
SESSION = "org.freedesktop.DisplayManager.Session"
SEAT = "org.freedesktop.DisplayManager.Seat"
# logind's id of the greeter's session.
GREETER_SESSION = "c1"


def told(line: str) -> None:
    print(line, flush=True)


class Session(dbus.service.Object):
    def __init__(self, bus: dbus.Bus, path: str) -> None:
        super().__init__(bus, path)
        self.bus = bus

    @dbus.service.method(SESSION)
    def Lock(self) -> None:
        logind = self.bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        logind.ActivateSession(GREETER_SESSION, dbus_interface="org.freedesktop.login1.Manager")
        told("Session.Lock")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface: str, name: str) -> Any:
        if (interface, name) != (SESSION, "Seat"):
            raise dbus.exceptions.DBusException(f"no property {name}", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.ObjectPath(SEAT_PATH)


class Seat(dbus.service.Object):
    @dbus.service.method(SEAT)
    def Lock(self) -> None:
        told("Seat.Lock")

    @dbus.service.method(SEAT)
    def SwitchToGreeter(self) -> None:
        told("Seat.SwitchToGreeter")


def main() -> None:
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    objects = [Session(bus, SESSION_PATH), Seat(bus, SEAT_PATH)]
    owned = dbus.service.BusName("org.freedesktop.DisplayManager", bus, do_not_queue=True)
    told("ready")
    GLib.MainLoop().run()
    del objects, owned


if __name__ == "__main__":
    main()
