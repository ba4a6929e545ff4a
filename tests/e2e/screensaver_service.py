#!/usr/bin/python3
"""A stand-in for the desktop's idle-inhibition service, for the end-to-end tests.

    screensaver_service.py --kind freedesktop|gnome|gnome-settings --log FILE

Owns org.freedesktop.ScreenSaver (Inhibit(application, reason), UnInhibit(cookie)) or
org.gnome.SessionManager (Inhibit(app_id, toplevel_xid, reason, flags), Uninhibit(cookie)) on
the session bus named by DBUS_SESSION_BUS_ADDRESS, and writes one JSON line to FILE for each call,
and for each inhibition it drops because its holder left the bus, as the real services do:

    {"event": "inhibit", "sender": ":1.4", "args": [...], "cookie": 1}
    {"event": "uninhibit", "sender": ":1.4", "cookie": 1, "known": true}
    {"event": "dropped", "sender": ":1.4", "cookie": 1}

The session manager also tells, as GNOME's does, the union of the flags held in its property
InhibitedActions (with PropertiesChanged at each change; Mutter's idle monitor reads it). The
kind gnome-settings owns org.freedesktop.ScreenSaver as GNOME's settings daemon does on a GNOME
desktop: it holds nothing itself but passes each inhibition on to the session manager (which
must run) with the idle flag, and gives it back when its holder does or leaves the bus.

It prints "ready" once it owns its name, and runs until it is terminated.
"""

from __future__ import annotations

import argparse
import itertools
import json
import sys
from typing import Any, Callable, Optional

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


class Inhibitions:
    """The inhibitions held, by cookie, each with its holder; dropped when the holder leaves."""

    def __init__(self, bus: dbus.Bus, log: Callable[..., None]) -> None:
        self.bus = bus
        self.log = log
        self.held: dict[int, str] = {}
        self.flags: dict[int, int] = {}
        self.cookies = itertools.count(1)
        self.watched: dict[str, Any] = {}
        # Told after each change of what is held.
        self.changed: Callable[[], None] = lambda: None
        # Told of each inhibition given back or dropped, by cookie.
        self.released: Callable[[int], None] = lambda cookie: None

    def actions(self) -> int:
        """The union of the flags of the inhibitions held."""
        union = 0
        for cookie in self.held:
            union |= self.flags.get(cookie, 0)
        return union

    def inhibit(self, sender: str, args: list[Any], reply: Callable[[int], None], flags: int = 0,
                cookie: Optional[int] = None) -> None:
        cookie = next(self.cookies) if cookie is None else cookie
        self.held[cookie] = sender
        self.flags[cookie] = flags
        # Answered before it is logged: a test that acts on the log acts after the answer left.
        reply(cookie)
        self.log(event="inhibit", sender=sender, args=args, cookie=cookie)
        if sender not in self.watched:
            self.watched[sender] = self.bus.watch_name_owner(sender, lambda owner, sender=sender: self._owner(sender, owner))
        self.changed()

    def uninhibit(self, sender: str, cookie: int) -> None:
        known = self.held.get(cookie) == sender
        if known:
            del self.held[cookie]
        self.log(event="uninhibit", sender=sender, cookie=cookie, known=known)
        if known:
            self.released(cookie)
            self.changed()

    def _owner(self, sender: str, owner: str) -> None:
        if owner:
            return
        for cookie in [cookie for cookie, holder in self.held.items() if holder == sender]:
            del self.held[cookie]
            self.log(event="dropped", sender=sender, cookie=cookie)
            self.released(cookie)
        self.watched.pop(sender).cancel()
        self.changed()


class FreedesktopScreenSaver(dbus.service.Object):
    def __init__(self, bus: dbus.Bus, inhibitions: Inhibitions) -> None:
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.inhibitions = inhibitions

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, application: str, reason: str, sender: str = "", reply: Any = None, error: Any = None) -> None:
        self.inhibitions.inhibit(sender, [str(application), str(reason)], reply)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", sender_keyword="sender")
    def UnInhibit(self, cookie: int, sender: str = "") -> None:
        self.inhibitions.uninhibit(sender, int(cookie))


class GnomeSessionManager(dbus.service.Object):
    def __init__(self, bus: dbus.Bus, inhibitions: Inhibitions) -> None:
        super().__init__(bus, "/org/gnome/SessionManager")
        self.inhibitions = inhibitions
        self.told = 0
        inhibitions.changed = self._changed

    def _changed(self) -> None:
        actions = self.inhibitions.actions()
        if actions != self.told:
            self.told = actions
            self.PropertiesChanged("org.gnome.SessionManager", {"InhibitedActions": dbus.UInt32(actions)}, [])

    @dbus.service.method("org.gnome.SessionManager", in_signature="susu", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, app_id: str, toplevel_xid: int, reason: str, flags: int, sender: str = "", reply: Any = None,
                error: Any = None) -> None:
        self.inhibitions.inhibit(sender, [str(app_id), int(toplevel_xid), str(reason), int(flags)], reply, int(flags))

    @dbus.service.method("org.gnome.SessionManager", in_signature="u", out_signature="b")
    def IsInhibited(self, flags: int) -> bool:
        return bool(self.inhibitions.actions() & int(flags))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface: str, name: str) -> Any:
        if interface != "org.gnome.SessionManager" or name != "InhibitedActions":
            raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.UInt32(self.inhibitions.actions())

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface: str) -> dict[str, Any]:
        if interface != "org.gnome.SessionManager":
            return dbus.Dictionary({}, signature="sv")
        return dbus.Dictionary({"InhibitedActions": dbus.UInt32(self.inhibitions.actions())}, signature="sv")

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface: str, changed: dict[str, Any], invalidated: list[str]) -> None:
        pass

    @dbus.service.method("org.gnome.SessionManager", in_signature="u", sender_keyword="sender")
    def Uninhibit(self, cookie: int, sender: str = "") -> None:
        self.inhibitions.uninhibit(sender, int(cookie))


class GnomeSettingsScreenSaver(FreedesktopScreenSaver):
    """org.freedesktop.ScreenSaver as GNOME's settings daemon serves it: each inhibition is the
    session manager's, with the idle flag, under the session manager's cookie."""

    IDLE = 8

    def __init__(self, bus: dbus.Bus, inhibitions: Inhibitions) -> None:
        super().__init__(bus, inhibitions)
        manager = bus.get_object("org.gnome.SessionManager", "/org/gnome/SessionManager", introspect=False)
        self.manager = dbus.Interface(manager, "org.gnome.SessionManager")
        inhibitions.released = lambda cookie: self.manager.Uninhibit(dbus.UInt32(cookie))

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, application: str, reason: str, sender: str = "", reply: Any = None, error: Any = None) -> None:
        cookie = int(self.manager.Inhibit(application, dbus.UInt32(0), reason, dbus.UInt32(self.IDLE)))
        self.inhibitions.inhibit(sender, [str(application), str(reason)], reply, self.IDLE, cookie)


SERVICES = {
    "freedesktop": ("org.freedesktop.ScreenSaver", FreedesktopScreenSaver),
    "gnome": ("org.gnome.SessionManager", GnomeSessionManager),
    "gnome-settings": ("org.freedesktop.ScreenSaver", GnomeSettingsScreenSaver),
}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--kind", choices=sorted(SERVICES), required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log_file = open(options.log, "a", buffering=1)

    def log(**fields: Any) -> None:
        log_file.write(json.dumps(fields) + "\n")

    name, service = SERVICES[options.kind]
    objects = service(bus, Inhibitions(bus, log))
    owned = dbus.service.BusName(name, bus, do_not_queue=True)
    print("ready", flush=True)
    try:
        GLib.MainLoop().run()
    finally:
        del objects, owned


if __name__ == "__main__":
    sys.exit(main())
