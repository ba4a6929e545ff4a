#!/usr/bin/python3
"""A desktop's screen saver as the idle watcher hears of it on a bus, for the end-to-end tests;
and a stranger that says the same without owning the name.

    locker_service.py owner NAME PATH INTERFACE [PROPERTY]
        owns NAME and tells, as the desktop's screen saver does, whether it is active: with
        ActiveChanged(b) and GetActive on INTERFACE, or, given PROPERTY, with that property of
        INTERFACE (a flag; PowerSaveMode, Mutter's, an integer that is 3 while the screens are
        off) and its PropertiesChanged
    locker_service.py stranger NAME PATH INTERFACE [PROPERTY] --watcher PID
        owns nothing and sends the same signal on the same path, once to everyone and once to
        the connection of the process PID alone, the latter after a NameOwnerChanged of its own
        making that names it the owner; then asks that connection for a ping, so that when it
        prints "ok" the watcher has read them all

Each reads "active" and "inactive" lines on standard input and prints "ok" once it has acted on
one; it prints "ready" first, once it owns its name or knows the watcher's connection. The bus is
the session bus, or the system bus with --system.
"""

from __future__ import annotations

import argparse
import sys
from typing import Any, Optional

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

POWER_SAVE_MODE = "PowerSaveMode"


def value_of(active: bool, prop: Optional[str]) -> Any:
    if prop == POWER_SAVE_MODE:
        return dbus.Int32(3 if active else 0)
    return dbus.Boolean(active)


def signal_message(options: argparse.Namespace, active: bool) -> dbus.lowlevel.SignalMessage:
    if options.property is None:
        message = dbus.lowlevel.SignalMessage(options.path, options.interface, "ActiveChanged")
        message.append(dbus.Boolean(active))
    else:
        message = dbus.lowlevel.SignalMessage(options.path, dbus.PROPERTIES_IFACE, "PropertiesChanged")
        message.append(options.interface, dbus.Dictionary({options.property: value_of(active, options.property)},
                                                          signature="sv"), dbus.Array([], signature="s"))
    return message


def teller(bus: dbus.Bus, options: argparse.Namespace) -> dbus.service.Object:
    """What the owner answers: GetActive on its interface, or Properties.Get of its property."""

    class Teller(dbus.service.Object):
        active = False

        @dbus.service.method(options.interface, in_signature="", out_signature="b")
        def GetActive(self) -> bool:
            return self.active

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, interface: str, name: str) -> Any:
            if (interface, name) != (options.interface, options.property):
                raise dbus.exceptions.DBusException(f"no property {name}",
                                                    name="org.freedesktop.DBus.Error.UnknownProperty")
            return value_of(self.active, name)

    return Teller(bus, options.path)


def connection_of(bus: dbus.Bus, pid: int) -> str:
    """The unique name of the process's connection to the bus."""
    daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus")
    for name in daemon.ListNames():
        if name.startswith(":") and int(daemon.GetConnectionUnixProcessID(name)) == pid:
            return str(name)
    raise RuntimeError(f"process {pid} has no connection to the bus")


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("role", choices=["owner", "stranger"])
    parser.add_argument("name")
    parser.add_argument("path")
    parser.add_argument("interface")
    parser.add_argument("property", nargs="?")
    parser.add_argument("--watcher", type=int)
    parser.add_argument("--system", action="store_true")
    options = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus() if options.system else dbus.SessionBus()
    held: list[Any] = []
    if options.role == "owner":
        owner = teller(bus, options)
        held += [owner, dbus.service.BusName(options.name, bus, do_not_queue=True)]
    else:
        watcher = connection_of(bus, options.watcher)
    print("ready", flush=True)

    def command(source: Any, _condition: Any) -> bool:
        line = source.readline().strip()
        if not line:
            loop.quit()
            return False
        active = line == "active"
        if options.role == "owner":
            owner.active = active
            bus.send_message(signal_message(options, active))
        else:
            bus.send_message(signal_message(options, active))
            claim = dbus.lowlevel.SignalMessage("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged")
            claim.append(options.name, "", bus.get_unique_name())
            claim.set_destination(watcher)
            bus.send_message(claim)
            directed = signal_message(options, active)
            directed.set_destination(watcher)
            bus.send_message(directed)
            bus.call_blocking(watcher, "/", "org.freedesktop.DBus.Peer", "Ping", "", (), timeout=30)
        print("ok", flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop.run()
    del held


if __name__ == "__main__":
    main()
