#!/usr/bin/python3
"""An X display that is a test's X server with DPMS added: Xvfb has no DPMS, and a test cannot
turn a real monitor off. Clients of the proxy's display reach the server through it unchanged,
but for the DPMS extension, which the proxy answers itself with the screens' state that the test
sets, as an X server with DPMS 1.2 would:

    dpms_proxy.py DISPLAY [--off]     (DISPLAY: the server's, such as :7)

QueryExtension("DPMS") says the extension is there; DPMSInfo tells whether the screens are on
(off from the start with --off), DPMSSelectInput selects its InfoNotify event, which goes to each
client that selected it at each change; its other requests do nothing (and those that would
have a reply get none: nothing here asks them). A line on standard input, "on", "off", "standby" or
"suspend", sets the screens' power level; "ok" answers it once every client that selected the
event has it. It prints "ready :N" with its own display once it listens, and ends when its
standard input closes.

The server keeps counting the requests: each one the proxy answers is sent on as a request with
the same sequence number (GetInputFocus, whose reply the proxy writes over, or NoOperation).
"""

from __future__ import annotations

import os
import selectors
import signal
import socket
import struct
import sys
from pathlib import Path

SOCKETS = Path("/tmp/.X11-unix")
OPCODE = 200  # the major opcode the proxy gives DPMS: no extension of Xvfb's uses it
QUERY_EXTENSION, GET_INPUT_FOCUS, NO_OPERATION = 98, 43, 127
DPMS_GET_VERSION, DPMS_INFO, DPMS_SELECT_INPUT = 0, 7, 8
GENERIC_EVENT = 35
LEVELS = {"on": 0, "standby": 1, "suspend": 2, "off": 3}


class Client:
    """One client's connection, and the server connection made for it."""

    def __init__(self, proxy: "Proxy", client: socket.socket) -> None:
        self.proxy = proxy
        self.client = client
        self.server = connect_to_server(proxy.server_display)
        self.from_client = b""
        self.from_server = b""
        self.set_up = False  # the setup request has gone
        self.server_set_up = False  # the setup reply has come
        self.requests = 0
        self.last_sequence = 0  # of the server's last message to the client
        self.answers: dict[int, str] = {}  # sequence -> what the reply becomes
        self.selected = False

    # Client to server.

    def client_readable(self) -> bool:
        data = self.client.recv(65536)
        if not data:
            return False
        self.from_client += data
        self.forward_requests()
        return True

    def forward_requests(self) -> None:
        out = bytearray()
        while True:
            if not self.set_up:
                if len(self.from_client) < 12:
                    break
                names, data = struct.unpack_from("<HH", self.from_client, 6)
                size = 12 + pad(names) + pad(data)
                if len(self.from_client) < size:
                    break
                out += self.from_client[:size]
                self.from_client = self.from_client[size:]
                self.set_up = True
                continue
            if len(self.from_client) < 4:
                break
            length = struct.unpack_from("<H", self.from_client, 2)[0] * 4
            if length == 0:  # BIG-REQUESTS: the length follows
                if len(self.from_client) < 8:
                    break
                length = struct.unpack_from("<I", self.from_client, 4)[0] * 4
            if len(self.from_client) < length:
                break
            request = bytearray(self.from_client[:length])
            self.from_client = self.from_client[length:]
            self.requests += 1
            out += self.rewrite(request, self.requests & 0xFFFF)
        if out:
            self.server.sendall(out)

    def rewrite(self, request: bytearray, sequence: int) -> bytes:
        major = request[0]
        if major == QUERY_EXTENSION:
            size = struct.unpack_from("<H", request, 4)[0]
            if bytes(request[8:8 + size]) == b"DPMS":
                self.answers[sequence] = "extension"
                return struct.pack("<BBH", GET_INPUT_FOCUS, 0, 1)
        elif major == OPCODE:
            minor = request[1]
            if minor in (DPMS_GET_VERSION, DPMS_INFO):
                self.answers[sequence] = "info" if minor == DPMS_INFO else "version"
                return struct.pack("<BBH", GET_INPUT_FOCUS, 0, 1)
            if minor == DPMS_SELECT_INPUT:
                self.selected = bool(struct.unpack_from("<I", request, 4)[0] & 1)
            request[0] = NO_OPERATION
        return bytes(request)

    # Server to client.

    def server_readable(self) -> bool:
        data = self.server.recv(65536)
        if not data:
            return False
        self.from_server += data
        out = bytearray()
        while True:
            if not self.server_set_up:
                if len(self.from_server) < 8:
                    break
                size = 8 + struct.unpack_from("<H", self.from_server, 6)[0] * 4
                if len(self.from_server) < size:
                    break
                out += self.from_server[:size]
                self.from_server = self.from_server[size:]
                self.server_set_up = True
                continue
            if len(self.from_server) < 32:
                break
            kind = self.from_server[0] & 0x7F
            size = 32
            if kind in (1, GENERIC_EVENT):
                size += struct.unpack_from("<I", self.from_server, 4)[0] * 4
            if len(self.from_server) < size:
                break
            message = bytearray(self.from_server[:size])
            self.from_server = self.from_server[size:]
            self.last_sequence = struct.unpack_from("<H", message, 2)[0]
            if kind == 1:
                message = self.answer(message)
            out += message
        if out:
            self.client.sendall(out)
        return True

    def answer(self, reply: bytearray) -> bytearray:
        what = self.answers.pop(self.last_sequence, None)
        if what is None:
            return reply
        answer = bytearray(32)
        struct.pack_into("<BBHI", answer, 0, 1, 0, self.last_sequence, 0)
        if what == "extension":
            struct.pack_into("<BBBB", answer, 8, 1, OPCODE, 0, 0)  # present, opcode, no events, no errors
        elif what == "info":
            struct.pack_into("<HB", answer, 8, self.proxy.level, 1)  # the level, DPMS enabled
        else:
            struct.pack_into("<HH", answer, 8, 1, 2)  # DPMS 1.2
        return answer

    def tell_level(self) -> None:
        if not self.selected or not self.server_set_up:
            return
        event = bytearray(32)
        struct.pack_into("<BBHIHHIHB", event, 0, GENERIC_EVENT, OPCODE, self.last_sequence, 0, 0, 0, 0,
                         self.proxy.level, 1)
        self.client.sendall(event)

    def close(self) -> None:
        for end in (self.client, self.server):
            end.close()


def connect_to_server(display: int) -> socket.socket:
    """The server's socket in the abstract namespace, as xcb finds it first, else its file."""
    path = str(SOCKETS / f"X{display}")
    for address in ("\0" + path, path):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect(address)
            return server
        except OSError:
            server.close()
    raise OSError(f"the X server {display} does not answer")


def pad(size: int) -> int:
    return (size + 3) & ~3


class Proxy:
    def __init__(self, server_display: int, level: int) -> None:
        self.server_display = server_display
        self.level = level
        self.selector = selectors.DefaultSelector()
        self.listener, self.display = self.listen()

    def listen(self) -> tuple[socket.socket, int]:
        """A display number of its own: the first free one from 200 on, taken by its lock file."""
        for number in range(200, 400):
            try:
                lock = os.open(f"/tmp/.X{number}-lock", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(lock, f"{os.getpid():10d}\n".encode())
            os.close(lock)
            self.lock = Path(f"/tmp/.X{number}-lock")
            self.path = SOCKETS / f"X{number}"
            self.path.unlink(missing_ok=True)
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(str(self.path))
            listener.listen(16)
            return listener, number
        raise RuntimeError("no free display number")

    def run(self) -> None:
        self.selector.register(self.listener, selectors.EVENT_READ, "accept")
        self.selector.register(sys.stdin, selectors.EVENT_READ, "command")
        print(f"ready :{self.display}", flush=True)
        try:
            while self.step():
                pass
        finally:
            self.path.unlink(missing_ok=True)
            self.lock.unlink(missing_ok=True)

    def step(self) -> bool:
        for key, _ in self.selector.select():
            if key.data == "accept":
                connection, _ = self.listener.accept()
                try:
                    client = Client(self, connection)
                except OSError:
                    connection.close()  # the client sees its server gone, as it would be
                    continue
                self.selector.register(connection, selectors.EVENT_READ, ("client", client))
                self.selector.register(client.server, selectors.EVENT_READ, ("server", client))
            elif key.data == "command":
                line = sys.stdin.readline().strip()
                if not line:
                    return False
                self.level = LEVELS[line]
                for client in set(self.clients_now()):
                    client.tell_level()
                print("ok", flush=True)
            else:
                side, client = key.data
                try:
                    alive = client.client_readable() if side == "client" else client.server_readable()
                except OSError:
                    alive = False
                if not alive:
                    self.drop(client)
        return True

    def clients_now(self) -> list[Client]:
        return [key.data[1] for key in self.selector.get_map().values()
                if isinstance(key.data, tuple) and key.data[0] == "client"]

    def drop(self, client: Client) -> None:
        for end in (client.client, client.server):
            if end.fileno() >= 0 and end in self.selector.get_map():
                self.selector.unregister(end)
        client.close()


def main() -> None:
    # Ended by a signal, it still gives its display number back.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server = sys.argv[1]
    off = "--off" in sys.argv[2:]
    Proxy(int(server.lstrip(":").split(".")[0]), LEVELS["off"] if off else LEVELS["on"]).run()


if __name__ == "__main__":
    main()
