"""A relay between the program under test and the X server that holds the program's requests
after each whole-screen fill until the test has looked at the screen.

A flash lasts a fraction of a millisecond, and a sampler of the screen, however fast, sees only
the flashes it happens to hit: on a busy machine, none. Through the relay nothing is left to
chance: the program's requests reach the server up to and including the fill and no further,
so the screen keeps what the fill drew until the test has seen it.

    relay = FillRelay(x.display, x.width, x.height, look)   # look(colour) is called held
    program = x.run_program("/S", env=relay.env(x.env))
    ...
    relay.close()

The relay reads the requests as the server would (setup, then each request by its length,
BIG-REQUESTS included) and follows each graphics context's foreground, as x_probe's fill
recorder does; the bytes themselves pass unchanged both ways. A client that draws into pixels
of its own and puts them on the server (Wine's X11 driver, on a server without MIT-SHM) fills
the screen with images instead: bands of one colour, full width, one under the other from the
top; the last band that completes the screen counts as the fill. It listens on a display number of
its own, claimed with a lock file as X servers claim theirs, so that it never meets a server.

Both ends are reached as X clients reach a server on Linux: by the abstract socket name first,
then by the file in /tmp/.X11-unix. The file alone is no sure way to a server: an Xvfb that picks
its own number (-displayfd) writes no lock file, and a compositor starting its XWayland (KWin's,
for one) takes such a number for free, removes the socket file there, fails on the abstract
name and moves on, so the server runs on without a file. Its clients never notice; a relay that
connected by the file would fail there and leave its client waiting for the server's answer.
"""

from __future__ import annotations

import contextlib
import fcntl
import os
import selectors
import socket
import struct
import termios
import threading
import time
import traceback
from pathlib import Path
from typing import Callable, Optional

X_CREATE_GC = 55
X_CHANGE_GC = 56
X_COPY_GC = 57
X_POLY_FILL_RECTANGLE = 70
X_PUT_IMAGE = 72
Z_PIXMAP = 2
# Requests that draw: clearing and copying (61-63), points to images (64-72), text (74-77);
# GetImage (73) only reads. The copies name their source first, then where they draw.
DRAWING = frozenset([*range(61, 73), *range(74, 78)])
COPIES = frozenset([62, 63])
GC_FOREGROUND = 1 << 2
FIRST_DISPLAY = 1000  # far above the numbers that Xvfb -displayfd picks for itself


def _socket_path(number: int) -> str:
    return f"/tmp/.X11-unix/X{number}"


def _padded(length: int) -> int:
    return (length + 3) & ~3


def _one_colour(order: str, pixels: bytes) -> Optional[int]:
    """The colour of 32-bit pixels of depth 24 (in the client's byte order, which on one machine
    is the server's) if they all have it; the unused byte is not looked at."""
    if not pixels:
        return None
    count = len(pixels) // 4
    first = pixels[:4] if order == "<" else pixels[:4][::-1]
    # Each of the three colour bytes, at its place in every pixel.
    places = (0, 1, 2) if order == "<" else (1, 2, 3)
    if any(pixels[place::4].count(pixels[place]) != count for place in places):
        return None
    (value,) = struct.unpack("<I", first)
    return value & 0xFFFFFF


class _Requests:
    """One client's request stream, cut into whole requests as they arrive."""

    def __init__(self) -> None:
        self.pending = b""
        self.order = ""  # "<" or ">", from the setup's first byte
        self.set_up = False

    def feed(self, data: bytes) -> list[bytes]:
        self.pending += data
        whole: list[bytes] = []
        while (size := self._next_size()) is not None and len(self.pending) >= size:
            whole.append(self.pending[:size])
            self.pending = self.pending[size:]
            self.set_up = True
        return whole

    def _next_size(self) -> Optional[int]:
        if not self.set_up:
            if len(self.pending) < 12:
                return None
            self.order = "<" if self.pending[0:1] == b"l" else ">"
            name, data = struct.unpack(self.order + "HH", self.pending[6:10])
            return 12 + _padded(name) + _padded(data)
        if len(self.pending) < 4:
            return None
        (length,) = struct.unpack(self.order + "H", self.pending[2:4])
        if length != 0:
            return length * 4
        if len(self.pending) < 8:
            return None
        (length,) = struct.unpack(self.order + "I", self.pending[4:8])
        return length * 4

    def body(self, request: bytes) -> bytes:
        """The request without its header (and without a BIG-REQUESTS length)."""
        return request[8:] if request[2:4] == b"\0\0" else request[4:]


SIOCOUTQ = termios.TIOCOUTQ  # bytes a socket has sent that its peer has not read yet


def _queued(end: socket.socket, request: int) -> str:
    with contextlib.suppress(OSError, ValueError):
        (count,) = struct.unpack("i", fcntl.ioctl(end.fileno(), request, b"\0" * 4))
        return str(count)
    return "?"


class _Connection:
    def __init__(self, client: socket.socket, pid: int) -> None:
        self.client = client
        self.pid = pid
        self.server: Optional[socket.socket] = None
        self.requests = _Requests()
        self.foreground: dict[int, int] = {}
        # The screen being put in bands of one colour: that colour and the rows done so far.
        self.bands: Optional[tuple[int, int]] = None
        # What went each way, in bytes, and the last request passed on, for state().
        self.from_client = self.to_server = self.from_server = self.to_client = 0
        self.last_request: Optional[int] = None

    def state(self) -> str:
        server = (f"server sent {self.from_server}, passed to the client {self.to_client}, "
                  f"unread by the client {_queued(self.client, SIOCOUTQ)}; " if self.server else "no server connection; ")
        unread_from_server = _queued(self.server, termios.FIONREAD) if self.server else "-"
        return (f"client pid {self.pid}: {'set up' if self.requests.set_up else 'setting up'}, "
                f"sent {self.from_client}, passed to the server {self.to_server}, "
                f"held as part of a request {len(self.requests.pending)}, "
                f"unread from the client {_queued(self.client, termios.FIONREAD)}, last request {self.last_request}; "
                f"{server}unread from the server {unread_from_server}")


class FillRelay:
    """Relays the clients started with env() to the server; calls look(colour) for each
    whole-screen fill they ask for, with that client's later requests held until it returns."""

    def __init__(self, server_display: str, width: int, height: int, look: Callable[[int], None],
                 drawing: Callable[[int, int], None] = lambda opcode, drawable: None) -> None:
        self.width = width
        self.height = height
        self.look = look
        self.drawing = drawing  # called with every drawing request's opcode and drawable, before look
        self.server_path = _socket_path(int(server_display.lstrip(":").split(".")[0]))
        self.number, self.listeners, self.lock = self._claim_display()
        self.selector = selectors.DefaultSelector()
        for listener in self.listeners:
            self.selector.register(listener, selectors.EVENT_READ)
        self.connections: list[_Connection] = []
        self.failure: Optional[BaseException] = None
        self._failure_trace = ""
        self._doing = ("starting", time.monotonic())  # what the relay's thread does, since when
        self._closing = False
        self._wake_read, self._wake_write = socket.socketpair()
        self.selector.register(self._wake_read, selectors.EVENT_READ)
        self.thread = threading.Thread(target=self._serve, name="fill relay", daemon=True)
        self.thread.start()

    def env(self, base: dict[str, str]) -> dict[str, str]:
        return {**base, "DISPLAY": f":{self.number}"}

    def client_pid(self) -> int:
        """The process of the client connected last, as the kernel tells it."""
        return self.connections[-1].pid

    def state(self) -> str:
        """What the relay does and has done, for a failure message: whether its thread still
        runs and what it is inside (waiting for input, sending, look()) for how long, how it
        failed, and each connection's bytes each way, held or unread."""
        doing, since = self._doing
        lines = [f"relay :{self.number} to {self.server_path}: thread "
                 f"{'running' if self.thread.is_alive() else 'ended'}, {doing} for {time.monotonic() - since:.1f} s"]
        if self.failure is not None:
            lines.append(f"failed: {self._failure_trace.rstrip()}")
        lines += [f"  {connection.state()}" for connection in list(self.connections)] or ["  no client connected"]
        return "\n".join(lines)

    def _do(self, doing: str) -> None:
        self._doing = (doing, time.monotonic())

    def close(self) -> None:
        self._closing = True
        self._wake_write.send(b"x")
        self.thread.join(timeout=30)
        for connection in self.connections:
            connection.client.close()
            if connection.server:
                connection.server.close()
        self.selector.close()
        for listener in self.listeners:
            listener.close()
        self._wake_read.close()
        self._wake_write.close()
        Path(_socket_path(self.number)).unlink(missing_ok=True)
        self.lock.unlink(missing_ok=True)

    @staticmethod
    def _claim_display() -> tuple[int, list[socket.socket], Path]:
        """A display number that is free both ways: its abstract name, which every X server on
        Linux binds and which goes with the process that held it, and its lock file."""
        for number in range(FIRST_DISPLAY, FIRST_DISPLAY + 100):
            abstract = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                abstract.bind("\0" + _socket_path(number))
            except OSError:
                abstract.close()
                continue
            lock = Path(f"/tmp/.X{number}-lock")
            try:
                descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                abstract.close()
                continue
            with os.fdopen(descriptor, "w") as file:
                file.write(f"{os.getpid():10d}\n")
            path = Path(_socket_path(number))
            path.unlink(missing_ok=True)  # the lock is ours, so a socket left here is stale
            named = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            named.bind(str(path))
            for listener in (abstract, named):
                listener.listen()
            return number, [abstract, named], lock
        raise RuntimeError(f"no free display number from {FIRST_DISPLAY} on for the relay")

    def _connect_to_server(self) -> socket.socket:
        """A connection to the server by its abstract name, else by its socket file."""
        failures = []
        for address in ("\0" + self.server_path, self.server_path):
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect(address)
                return server
            except OSError as failure:
                server.close()
                failures.append(f"{address!r}: {failure}")
        raise ConnectionError(f"the server is not reached: {'; '.join(failures)}")

    def _serve(self) -> None:
        try:
            while not self._closing:
                self._do("waiting for input")
                for key, _ in self.selector.select():
                    if key.fileobj in self.listeners:
                        self._accept(key.fileobj)
                    elif key.fileobj is not self._wake_read:
                        self._relay(*key.data)
            self._do("closed")
        except BaseException as failure:  # reported to the test, which reads self.failure
            self._failure_trace = traceback.format_exc()
            self.failure = failure
            self._do(f"ended by {failure!r}")

    def _accept(self, listener: socket.socket) -> None:
        self._do("accepting a client")
        client, _ = listener.accept()
        credentials = client.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        connection = _Connection(client, struct.unpack("3i", credentials)[0])
        self.connections.append(connection)
        self._do(f"connecting client pid {connection.pid} to the server")
        connection.server = self._connect_to_server()
        self.selector.register(client, selectors.EVENT_READ, (connection, True))
        self.selector.register(connection.server, selectors.EVENT_READ, (connection, False))

    def _relay(self, connection: _Connection, from_client: bool) -> None:
        source, sink = (connection.client, connection.server) if from_client else (connection.server, connection.client)
        data = source.recv(1 << 16)
        if not data:
            self._drop(connection)
            return
        if not from_client:
            connection.from_server += len(data)
            self._do(f"sending {len(data)} bytes from the server to client pid {connection.pid}")
            sink.sendall(data)
            connection.to_client += len(data)
            return
        connection.from_client += len(data)
        setup_comes = not connection.requests.set_up
        for index, request in enumerate(connection.requests.feed(data)):
            self._do(f"sending a request of {len(request)} bytes from client pid {connection.pid} to the server")
            sink.sendall(request)
            connection.to_server += len(request)
            if setup_comes and index == 0:
                continue
            connection.last_request = request[0]
            if request[0] in DRAWING:
                self._report_drawing(connection, request)
            colour = self._whole_screen_fill(connection, request)
            if colour is not None:
                self._do(f"inside look(#{colour:06x}), client pid {connection.pid} held")
                self.look(colour)

    def _report_drawing(self, connection: _Connection, request: bytes) -> None:
        body = connection.requests.body(request)
        at = 4 if request[0] in COPIES else 0
        if len(body) >= at + 4:
            (drawable,) = struct.unpack(connection.requests.order + "I", body[at : at + 4])
            self.drawing(request[0], drawable)

    def _drop(self, connection: _Connection) -> None:
        for end in (connection.client, connection.server):
            if end is None:
                continue
            with contextlib.suppress(KeyError, ValueError):
                self.selector.unregister(end)
            end.close()
        self.connections.remove(connection)

    def _whole_screen_fill(self, connection: _Connection, request: bytes) -> Optional[int]:
        """The fill's colour if this request fills a rectangle that covers the screen; it
        notes the foregrounds that graphics-context requests set on the way."""
        if not connection.requests.set_up or len(request) < 4:
            return None
        order = connection.requests.order
        body = connection.requests.body(request)
        opcode = request[0]
        if opcode == X_CREATE_GC and len(body) >= 12:
            gc, _, mask = struct.unpack(order + "III", body[:12])
            self._set_foreground(connection, order, gc, mask, body[12:])
        elif opcode == X_CHANGE_GC and len(body) >= 8:
            gc, mask = struct.unpack(order + "II", body[:8])
            self._set_foreground(connection, order, gc, mask, body[8:])
        elif opcode == X_COPY_GC and len(body) >= 12:
            source, destination, mask = struct.unpack(order + "III", body[:12])
            if mask & GC_FOREGROUND and source in connection.foreground:
                connection.foreground[destination] = connection.foreground[source]
        elif opcode == X_POLY_FILL_RECTANGLE and len(body) >= 8:
            _, gc = struct.unpack(order + "II", body[:8])
            for at in range(8, len(body) - 7, 8):
                x, y, width, height = struct.unpack(order + "hhHH", body[at : at + 8])
                if x <= 0 and y <= 0 and x + width >= self.width and y + height >= self.height:
                    return connection.foreground.get(gc, 0) & 0xFFFFFF
        elif opcode == X_PUT_IMAGE and len(body) >= 20:
            return self._screen_put_in_bands(connection, request[1], body)
        return None

    def _screen_put_in_bands(self, connection: _Connection, format_: int, body: bytes) -> Optional[int]:
        """The colour once full-width images of one colour have covered the screen from the top
        down, each starting where the one before ended; any other image starts again."""
        order = connection.requests.order
        _, _, width, height, x, y, _, depth = struct.unpack(order + "IIHHhhBB", body[:18])
        pixels = body[20 : 20 + 4 * width * height]
        colour = _one_colour(order, pixels) if format_ == Z_PIXMAP and depth == 24 and len(pixels) == 4 * width * height else None
        done = 0
        if colour is not None and x <= 0 and x + width >= self.width:
            if y <= 0:
                done = y + height
            elif connection.bands is not None and connection.bands == (colour, y):
                done = y + height
        connection.bands = (colour, done) if colour is not None and done > 0 else None
        if connection.bands is not None and done >= self.height:
            connection.bands = None
            return colour
        return None

    @staticmethod
    def _set_foreground(connection: _Connection, order: str, gc: int, mask: int, values: bytes) -> None:
        # The values follow the mask in the order of its bits: function, plane mask, foreground.
        if not mask & GC_FOREGROUND:
            return
        at = 4 * bin(mask & (GC_FOREGROUND - 1)).count("1")
        if at + 4 <= len(values):
            (connection.foreground[gc],) = struct.unpack(order + "I", values[at : at + 4])
