"""A client of org.freedesktop.ScreenSaver on the session bus, as a player or a browser is,
driven one line at a time on standard input; it answers each line with one JSON line.

    inhibit [APP]          -> {"cookie": N} or {"error": "org.freedesktop.DBus.Error..."}
                              (no APP: an empty name, as a portal passes a sandboxed app's hold)
    uninhibit N            -> {"ok": true} or {"error": ...}
    flood COUNT            -> {"cookies": K, "errors": {"name": count, ...}}   (COUNT Inhibit calls)
    callers COUNT          -> {"cookies": K, "errors": {...}}   (COUNT more connections of its
                              own to the bus, each a caller of its own name that calls Inhibit once)
    leave COUNT            -> {"left": [name, ...]}   (the first COUNT of those connections close)
    wrong                  -> {"error": ...}   (Inhibit with a cookie where the two texts belong)
    unknown                -> {"error": ...}   (a method the service does not have)
    call PATH METHOD [SIG VALUE]
                           -> {"value": ...} or {"error": ...}   (any method of the interface on
                              that object path, with one argument of type SIG: b, s or u)

Run with Debian's own python3 (python3-dbus). It holds what it got until it is told to release
it or ends; the bus then tells the service that it left.
"""

import json
import os
import sys

import dbus

NAME = "org.freedesktop.ScreenSaver"
PATH = "/org/freedesktop/ScreenSaver"


def answer(value) -> None:
    print(json.dumps(value), flush=True)


def screen_saver(bus: dbus.bus.BusConnection) -> dbus.Interface:
    return dbus.Interface(bus.get_object(NAME, PATH, introspect=False), NAME)


def count_error(errors: dict[str, int], error: dbus.DBusException) -> None:
    errors[error.get_dbus_name()] = errors.get(error.get_dbus_name(), 0) + 1


ARGUMENTS = {"b": lambda text: dbus.Boolean(text == "true"), "s": dbus.String, "u": lambda text: dbus.UInt32(int(text))}


def call(bus: dbus.bus.BusConnection, path: str, method: str, argument: list[str]):
    """The method's answer as JSON takes it: a flag, a number, or None for none."""
    target = bus.get_object(NAME, path, introspect=False).get_dbus_method(method, NAME)
    value = target(ARGUMENTS[argument[0]](argument[1]), signature=argument[0]) if argument else target()
    if isinstance(value, dbus.Boolean):
        return bool(value)
    return None if value is None else int(value)


def main() -> None:
    bus = dbus.SessionBus()
    service = screen_saver(bus)
    others: list[dbus.bus.BusConnection] = []  # held open until "leave" or the end
    answer({"ready": bus.get_unique_name()})
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "inhibit":
                application = words[1] if len(words) > 1 else ""
                answer({"cookie": int(service.Inhibit(application, "playing a video"))})
            elif words[0] == "uninhibit":
                service.UnInhibit(dbus.UInt32(int(words[1])))
                answer({"ok": True})
            elif words[0] == "flood":
                cookies, errors = 0, {}
                for _ in range(int(words[1])):
                    try:
                        service.Inhibit("flood", "many at once")
                        cookies += 1
                    except dbus.DBusException as error:
                        count_error(errors, error)
                answer({"cookies": cookies, "errors": errors})
            elif words[0] == "callers":
                cookies, errors = 0, {}
                for _ in range(int(words[1])):
                    others.append(dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"]))
                    try:
                        screen_saver(others[-1]).Inhibit("caller", "one of many")
                        cookies += 1
                    except dbus.DBusException as error:
                        count_error(errors, error)
                answer({"cookies": cookies, "errors": errors})
            elif words[0] == "leave":
                leaving = others[: int(words[1])]
                del others[: len(leaving)]
                names = [str(connection.get_unique_name()) for connection in leaving]
                for connection in leaving:
                    connection.close()
                answer({"left": names})
            elif words[0] == "wrong":
                service.Inhibit(dbus.UInt32(7), signature="u")
                answer({"ok": True})
            elif words[0] == "unknown":
                service.get_dbus_method("Frobnicate")()
                answer({"ok": True})
            elif words[0] == "call":
                answer({"value": call(bus, words[1], words[2], words[3:])})
        except dbus.DBusException as error:
            answer({"error": error.get_dbus_name()})


main()
