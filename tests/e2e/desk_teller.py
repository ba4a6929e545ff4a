#!/usr/bin/python3
"""A stand-in for what a desktop says on a bus about its lock, its screens and its holds, for the
end-to-end tests of lumitrox-idle; or a stranger on the same bus who says the same words without
owning the name they belong to.

    desk_teller.py TELLER [--away] [--stranger]

TELLER is one of TELLERS below. As the teller it owns the teller's name on the bus that
DBUS_SESSION_BUS_ADDRESS (or, for logind, DBUS_SYSTEM_BUS_ADDRESS) names, answers the question
that tells its state now (away from the start with --away) and, at each line "away" or "back" on
standard input, changes its state and sends the signal that tells it, as the desktop does. As a
stranger (--stranger) it owns nothing and answers nothing: at each line "away" or "back" it sends
the same signal from its own connection, to everyone, and with "away PID" or "back PID" to the
connection of that process alone, where a signal needs no match rule to arrive. The stranger's
"gone PID" and "mine PID" are the bus's own words, NameOwnerChanged, as if the teller's name had
lost its owner or passed to the stranger.

It prints "ready NAME" (its unique name) once it is set up, and "ok" after each line it has acted
on; it ends when its standard input closes.
"""

from __future__ import annotations

import argparse
import dataclasses
import sys
from typing import Any, Optional

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PROPERTIES = "org.freedesktop.DBus.Properties"


@dataclasses.dataclass(frozen=True)
class Teller:
    name: str
    path: str
    interface: str
    # "active": ActiveChanged(b) and GetActive; "property": PropertiesChanged and Get of
    # `property`; "policy": InhibitionsChanged and HasInhibition(u), KDE's policy agent's.
    kind: str
    property: str = ""
    system_bus: bool = False

    def value(self, away: bool) -> Any:
        if self.property == "PowerSaveMode":
            return dbus.Int32(3 if away else 0)  # Mutter's power-save mode: 3 is off
        return dbus.Boolean(away)


TELLERS = {
    "shield": Teller("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "active"),
    "screensaver": Teller("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                          "active"),
    "power-save": Teller("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                         "org.gnome.Mutter.DisplayConfig", "property", "PowerSaveMode"),
    "logind": Teller("org.freedesktop.login1", "/org/freedesktop/login1/session/_31", "org.freedesktop.login1.Session",
                     "property", "LockedHint", system_bus=True),
    "policy-agent": Teller("org.kde.Solid.PowerManagement.PolicyAgent", "/org/kde/Solid/PowerManagement/PolicyAgent",
                           "org.kde.Solid.PowerManagement.PolicyAgent", "policy"),
}


def signal_of(teller: Teller, away: bool) -> dbus.lowlevel.SignalMessage:
    if teller.kind == "active":
        message = dbus.lowlevel.SignalMessage(teller.path, teller.interface, "ActiveChanged")
        message.append(dbus.Boolean(away), signature="b")
    elif teller.kind == "property":
        message = dbus.lowlevel.SignalMessage(teller.path, PROPERTIES, "PropertiesChanged")
        message.append(teller.interface, {teller.property: teller.value(away)}, dbus.Array([], signature="s"),
                       signature="sa{sv}as")
    else:
        message = dbus.lowlevel.SignalMessage(teller.path, teller.interface, "InhibitionsChanged")
        message.append(dbus.Array([], signature="(ss)"), dbus.Array([], signature="s"), signature="a(ss)as")
    return message


def owner_change(bus: dbus.Bus, teller: Teller, word: str) -> dbus.lowlevel.SignalMessage:
    """The bus's NameOwnerChanged for the teller's name, said by whoever sends it."""
    driver = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus")
    owner = str(driver.GetNameOwner(teller.name))
    message = dbus.lowlevel.SignalMessage("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged")
    message.append(teller.name, owner, bus.get_unique_name() if word == "mine" else "", signature="sss")
    return message


def connection_of(bus: dbus.Bus, pid: int) -> Optional[str]:
    """The unique name on the bus of the process pid's connection."""
    driver = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus")
    for name in driver.ListNames():
        if name.startswith(":"):
            try:
                if int(driver.GetConnectionUnixProcessID(name)) == pid:
                    return str(name)
            except dbus.DBusException:
                continue  # it left meanwhile
    return None


class Answers:
    """The questions the teller's owner answers: its state now."""

    def __init__(self, bus: dbus.Bus, teller: Teller, away: bool) -> None:
        self.teller = teller
        self.away = away
        bus.add_message_filter(self.answer)

    def answer(self, bus: dbus.Bus, message: Any) -> Any:
        if not isinstance(message, dbus.lowlevel.MethodCallMessage) or message.get_path() != self.teller.path:
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        member, teller = message.get_member(), self.teller
        reply = dbus.lowlevel.MethodReturnMessage(message)
        if teller.kind == "active" and member == "GetActive":
            reply.append(dbus.Boolean(self.away), signature="b")
        elif teller.kind == "property" and member == "Get" and list(message.get_args_list()) == [teller.interface,
                                                                                                 teller.property]:
            reply.append(teller.value(self.away), signature="v")
        elif teller.kind == "policy" and member == "HasInhibition":
            reply.append(dbus.Boolean(self.away), signature="b")
        else:
            reply = dbus.lowlevel.ErrorMessage(message, "org.freedesktop.DBus.Error.UnknownMethod", f"no {member} here")
        bus.send_message(reply)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("teller", choices=sorted(TELLERS))
    parser.add_argument("--away", action="store_true")
    parser.add_argument("--stranger", action="store_true")
    options = parser.parse_args()
    teller = TELLERS[options.teller]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus() if teller.system_bus else dbus.SessionBus()
    answers: Optional[Answers] = None
    owned = None
    if not options.stranger:
        answers = Answers(bus, teller, options.away)
        # logind's GetSession is asked on its manager's path.
        if teller.name == "org.freedesktop.login1":
            bus.add_message_filter(lambda bus, message: manager_answer(bus, message, teller))
        owned = dbus.service.BusName(teller.name, bus, do_not_queue=True)
    print(f"ready {bus.get_unique_name()}", flush=True)

    def command(source: Any, _condition: Any) -> bool:
        line = source.readline().split()
        if not line:
            loop.quit()
            return False
        away = line[0] == "away"
        if answers is not None:
            answers.away = away
        message = owner_change(bus, teller, line[0]) if line[0] in ("gone", "mine") else signal_of(teller, away)
        if len(line) > 1:
            destination = connection_of(bus, int(line[1]))
            if destination is None:
                print(f"error no connection of process {line[1]}", flush=True)
                return True
            message.set_destination(destination)
        bus.send_message(message)
        bus.flush()
        print("ok", flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop.run()
    del owned


def manager_answer(bus: dbus.Bus, message: Any, teller: Teller) -> Any:
    if not isinstance(message, dbus.lowlevel.MethodCallMessage) or message.get_member() != "GetSession":
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    reply = dbus.lowlevel.MethodReturnMessage(message)
    reply.append(dbus.ObjectPath(teller.path), signature="o")
    bus.send_message(reply)
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


if __name__ == "__main__":
    main()
