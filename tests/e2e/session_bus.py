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

    def __init__(self, out: Path) -> None:
        self.out = out
        self.services: list[Service] = []
        self._errors = open(out / "dbus-daemon.err", "wb")
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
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

