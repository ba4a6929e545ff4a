#!/usr/bin/python3
"""A stand-in for the desktop's idle-inhibition service, for the end-to-end tests.

    screensaver_service.py --kind freedesktop|gnome --log FILE

Owns org.freedesktop.ScreenSaver (Inhibit(application, reason), UnInhibit(cookie)) or
org.gnome.SessionManager (Inhibit(app_id, toplevel_xid, reason, flags), Uninhibit(cookie)) on
the session bus named by DBUS_SESSION_BUS_ADDRESS, and writes one JSON line to FILE for each call,
and for each inhibition it drops because its holder left the bus, as the real services do:

    {"event": "inhibit", "sender": ":1.4", "args": [...], "cookie": 1}
    {"event": "uninhibit", "sender": ":1.4", "cookie": 1, "known": true}
    {"event": "dropped", "sender": ":1.4", "cookie": 1}

It prints "ready" once it owns its name, and runs until it is terminated.
"""

from __future__ import annotations

import argparse
import itertools
import json
import sys
from typing import Any, Callable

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
        self.cookies = itertools.count(1)
        self.watched: dict[str, Any] = {}

    def inhibit(self, sender: str, args: list[Any], reply: Callable[[int], None]) -> None:
        cookie = next(self.cookies)
        self.held[cookie] = sender
        # Answered before it is logged: a test that acts on the log acts after the answer left.
        reply(cookie)
        self.log(event="inhibit", sender=sender, args=args, cookie=cookie)
        if sender not in self.watched:
            self.watched[sender] = self.bus.watch_name_owner(sender, lambda owner, sender=sender: self._owner(sender, owner))

    def uninhibit(self, sender: str, cookie: int) -> None:
        known = self.held.get(cookie) == sender
        if known:
            del self.held[cookie]
        self.log(event="uninhibit", sender=sender, cookie=cookie, known=known)

    def _owner(self, sender: str, owner: str) -> None:
        if owner:
            return
        for cookie in [cookie for cookie, holder in self.held.items() if holder == sender]:
            del self.held[cookie]
            self.log(event="dropped", sender=sender, cookie=cookie)
        self.watched.pop(sender).cancel()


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

    @dbus.service.method("org.gnome.SessionManager", in_signature="susu", out_signature="u", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, app_id: str, toplevel_xid: int, reason: str, flags: int, sender: str = "", reply: Any = None,
                error: Any = None) -> None:
        self.inhibitions.inhibit(sender, [str(app_id), int(toplevel_xid), str(reason), int(flags)], reply)

    @dbus.service.method("org.gnome.SessionManager", in_signature="u", sender_keyword="sender")
    def Uninhibit(self, cookie: int, sender: str = "") -> None:
        self.inhibitions.uninhibit(sender, int(cookie))


SERVICES = {
    "freedesktop": ("org.freedesktop.ScreenSaver", FreedesktopScreenSaver),
    "gnome": ("org.gnome.SessionManager", GnomeSessionManager),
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
