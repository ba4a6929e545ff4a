#!/usr/bin/python3
"""A client of a GNOME session's bus, for the end-to-end tests: a user's keyboard and pointer
through Mutter's remote desktop, Mutter's idle time, and a program's idle inhibition through
GNOME's session manager (inhibit_client.py takes them through org.freedesktop.ScreenSaver).

    gnome_client.py     (DBUS_SESSION_BUS_ADDRESS names the session's bus)

It reads one command a line and answers each with one line once the call has returned:

    key                  a press and release of the space bar  -> "done"
    move [DX DY]         the pointer moved by that many pixels (a few unless told) -> "done"
    place X Y            the pointer put at that place of the primary monitor, as a tablet or a
                         remote desktop's absolute pointer puts it -> "done"
    idletime             Mutter's idle time in milliseconds    -> "1234"
    monitors N           Mutter's first N monitors, each below the one before it, as GNOME's display
                         settings arrange them (DisplayConfig.ApplyMonitorsConfig), the rest off -> "done"
    inhibit              org.gnome.SessionManager.Inhibit with the idle flag (8) -> "held COOKIE"
    release              gives back the inhibition taken       -> "released"

A call that fails answers "error NAME: MESSAGE". The remote-desktop session is made at the
first key or move and belongs to this client's connection: Mutter ends it when the client goes.
An absolute pointer moves over a screen-cast stream of a monitor, which Mutter makes only with
PipeWire running: the first place makes a session of its own with a stream of the primary
monitor, so that keys and relative moves need no PipeWire.
"""

from __future__ import annotations

import sys
from typing import Callable, Optional

import dbus

SPACE = 0x20  # the keysym of the space bar
IDLE_FLAG = 8  # org.gnome.SessionManager's "idle" inhibition

MUTTER = "org.gnome.Mutter"


class Client:
    def __init__(self) -> None:
        self.bus = dbus.SessionBus()
        self.session: Optional[dbus.Interface] = None
        self.tablet: Optional[tuple[dbus.Interface, dbus.ObjectPath]] = None
        self.cookie: Optional[int] = None

    def new_session(self) -> tuple[dbus.Interface, dbus.ObjectPath]:
        """A remote-desktop session, not started yet, and its object's path."""
        desktop = dbus.Interface(self.bus.get_object(f"{MUTTER}.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                                 f"{MUTTER}.RemoteDesktop")
        path = desktop.CreateSession()
        return dbus.Interface(self.bus.get_object(f"{MUTTER}.RemoteDesktop", path),
                              f"{MUTTER}.RemoteDesktop.Session"), path

    def remote(self) -> dbus.Interface:
        if self.session is None:
            session, _ = self.new_session()
            session.Start()
            self.session = session
        return self.session

    def absolute(self) -> tuple[dbus.Interface, dbus.ObjectPath]:
        """A started session with a screen-cast stream of the primary monitor (connector "")."""
        if self.tablet is None:
            session, path = self.new_session()
            properties = dbus.Interface(self.bus.get_object(f"{MUTTER}.RemoteDesktop", path),
                                        "org.freedesktop.DBus.Properties")
            session_id = properties.Get(f"{MUTTER}.RemoteDesktop.Session", "SessionId")
            cast = dbus.Interface(self.bus.get_object(f"{MUTTER}.ScreenCast", "/org/gnome/Mutter/ScreenCast"),
                                  f"{MUTTER}.ScreenCast")
            cast_path = cast.CreateSession({"remote-desktop-session-id": session_id})
            cast_session = dbus.Interface(self.bus.get_object(f"{MUTTER}.ScreenCast", cast_path),
                                          f"{MUTTER}.ScreenCast.Session")
            stream = cast_session.RecordMonitor("", dbus.Dictionary({}, signature="sv"))
            session.Start()
            self.tablet = session, stream
        return self.tablet

    def key(self) -> str:
        self.remote().NotifyKeyboardKeysym(dbus.UInt32(SPACE), True)
        self.remote().NotifyKeyboardKeysym(dbus.UInt32(SPACE), False)
        return "done"

    def move(self, dx: str = "7", dy: str = "5") -> str:
        self.remote().NotifyPointerMotionRelative(dbus.Double(float(dx)), dbus.Double(float(dy)))
        return "done"

    def place(self, x: str, y: str) -> str:
        session, stream = self.absolute()
        session.NotifyPointerMotionAbsolute(stream, dbus.Double(float(x)), dbus.Double(float(y)))
        return "done"

    def idletime(self) -> str:
        monitor = self.bus.get_object(f"{MUTTER}.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core")
        return str(int(dbus.Interface(monitor, f"{MUTTER}.IdleMonitor").GetIdletime()))

    def monitors(self, count: str) -> str:
        config = dbus.Interface(self.bus.get_object(f"{MUTTER}.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
                                f"{MUTTER}.DisplayConfig")
        serial, monitors, _, _ = config.GetCurrentState()
        logical, top = [], 0
        for monitor in monitors[:int(count)]:
            connector, mode = monitor[0][0], monitor[1][0]  # a virtual monitor has the one mode of its size
            logical.append(dbus.Struct((0, top, 1.0, dbus.UInt32(0), top == 0,
                                        [dbus.Struct((connector, mode[0], {}), signature="ssa{sv}")]),
                                       signature="iiduba(ssa{sv})"))
            top += int(mode[2])
        config.ApplyMonitorsConfig(dbus.UInt32(serial), dbus.UInt32(1), logical, {})  # 1: for this session
        return "done"

    def session_manager(self) -> dbus.Interface:
        manager = self.bus.get_object("org.gnome.SessionManager", "/org/gnome/SessionManager", introspect=False)
        return dbus.Interface(manager, "org.gnome.SessionManager")

    def inhibit(self) -> str:
        self.cookie = int(self.session_manager().Inhibit("player", dbus.UInt32(0), "playing a video",
                                                         dbus.UInt32(IDLE_FLAG)))
        return f"held {self.cookie}"

    def release(self) -> str:
        assert self.cookie is not None, "nothing is held"
        self.session_manager().Uninhibit(dbus.UInt32(self.cookie))
        self.cookie = None
        return "released"


def main() -> None:
    client = Client()
    commands: dict[str, Callable[..., str]] = {
        "key": client.key,
        "move": client.move,
        "place": client.place,
        "idletime": client.idletime,
        "monitors": client.monitors,
        "inhibit": client.inhibit,
        "release": client.release,
    }
    for line in sys.stdin:
        name, *arguments = line.split()
        try:
            answer = commands[name](*arguments)
        except dbus.DBusException as error:
            answer = f"error {error.get_dbus_name()}: {error.get_dbus_message()}"
        print(answer, flush=True)


if __name__ == "__main__":
    sys.exit(main())
