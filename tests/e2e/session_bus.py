"""A private session bus with a stand-in idle-inhibition service, for the end-to-end tests.

    bus = SessionBus(out)                  # a dbus-daemon of its own, in the case's folder
    service = bus.start_service("gnome")   # or "freedesktop"; records every call
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    ...
    service.events()                       # the calls so far, oldest first
    bus.stop()                             # ends the service and the daemon
"""

from __future__ import annotations

import json
import select
import subprocess
from pathlib import Path
from typing import Any, Optional

from virtual_display import stop_process

SERVICE = Path(__file__).with_name("screensaver_service.py")


def read_line(proc: subprocess.Popen, timeout: float) -> str:
    assert proc.stdout is not None
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    return proc.stdout.readline().decode().strip() if ready else ""


class Service:
    """The stand-in service, running on the bus; its log holds one JSON object a line."""

    def __init__(self, kind: str, address: str, out: Path) -> None:
        self.kind = kind
        self.log = out / f"{kind}-service.jsonl"
        self.log.write_text("")
        env = {"DBUS_SESSION_BUS_ADDRESS": address, "PATH": "/usr/bin:/bin"}
        self._errors = open(out / f"{kind}-service.err", "wb")
        # Debian's own Python: the service needs its python3-dbus and python3-gi.
        self.proc = subprocess.Popen(["/usr/bin/python3", str(SERVICE), "--kind", kind, "--log", str(self.log)], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._errors)
        if read_line(self.proc, 20) != "ready":
            self.stop()
            raise RuntimeError(f"the {kind} stand-in did not start; see {out}")

    def events(self, kind: Optional[str] = None) -> list[dict[str, Any]]:
        lines = [json.loads(line) for line in self.log.read_text().splitlines() if line.strip()]
        return [event for event in lines if kind is None or event["event"] == kind]

    def held(self) -> set[int]:
        """The cookies of the inhibitions it holds now."""
        cookies = {event["cookie"] for event in self.events("inhibit")}
        for event in self.events():
            if event["event"] == "dropped" or (event["event"] == "uninhibit" and event["known"]):
                cookies.discard(event["cookie"])
        return cookies

    def stop(self) -> None:
        stop_process(self.proc, grace=10)
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        self._errors.close()


class SessionBus:
    """A dbus-daemon --session of its own, on a socket of its own choosing (an abstract one on
    Linux: a test's folder is too deep for a socket's path)."""

    def __init__(self, out: Path, every_user: bool = False) -> None:
        """every_user: open to programs of every user (a player that will not run as root), as a
        session bus is not otherwise."""
        self.out = out
        self.services: list[Service] = []
        self._errors = open(out / "dbus-daemon.err", "wb")
        kind = ["--session"]
        if every_user:
            config = out / "session-bus.conf"
            config.write_text(SYSTEM_BUS_CONFIG.replace("<type>system</type>", "<type>session</type>"))
            kind = [f"--config-file={config}"]
        self.proc = subprocess.Popen(["dbus-daemon", *kind, "--nofork", "--nopidfile", "--print-address",
                                      "--address=unix:tmpdir=/tmp"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._errors)
        self.address = read_line(self.proc, 20)
        if not self.address.startswith("unix:"):
            self.stop()
            raise RuntimeError(f"dbus-daemon did not start; see {out / 'dbus-daemon.err'}")
        print(f"session bus at {self.address}", flush=True)

    def start_service(self, kind: str) -> Service:
        service = Service(kind, self.address, self.out)
        self.services.append(service)
        return service

    def stop(self) -> None:
        for service in self.services:
            service.stop()
        stop_process(self.proc, grace=10)
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        self._errors.close()



SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
"""


class SystemBus:
    """A system bus of its own, open to everyone, for the desktop services a desk needs there
    (a display manager's stand-in, upowerd): the machine's own is left alone."""

    def __init__(self, out: Path) -> None:
        self.out = out
        config = out / "system-bus.conf"
        config.write_text(SYSTEM_BUS_CONFIG)
        self._errors = open(out / "system-bus.err", "wb")
        self._services: list[tuple[subprocess.Popen, object]] = []
        self.proc = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"],
                                     env={"PATH": "/usr/bin:/bin"}, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=self._errors)
        self.address = read_line(self.proc, 20)
        if not self.address.startswith("unix:"):
            self.stop()
            raise RuntimeError(f"the system bus did not start; see {out / 'system-bus.err'}")

    def start(self, name: str, args: list[str], ready: Optional[str] = None) -> subprocess.Popen:
        """A service on this bus, its output in NAME.log; with `ready`, once it prints that line."""
        log = open(self.out / f"{name}.log", "wb")
        service = subprocess.Popen(args, env={"PATH": "/usr/bin:/bin", "DBUS_SYSTEM_BUS_ADDRESS": self.address},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE if ready else log, stderr=log)
        self._services.append((service, log))
        if ready is not None and read_line(service, 20) != ready:
            raise RuntimeError(f"{name} did not start on the system bus; see {self.out / (name + '.log')}")
        return service

    def stop(self) -> None:
        for service, log in reversed(self._services):
            stop_process(service, grace=10)
            if service.stdout is not None:
                service.stdout.close()
            log.close()  # type: ignore[attr-defined]
        stop_process(self.proc, grace=10)
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        self._errors.close()
