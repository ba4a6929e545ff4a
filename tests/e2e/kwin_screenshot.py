#!/usr/bin/python3
"""Every output as KWin draws it, with its pointer or without it, as a binary PPM: run with
Debian's Python (python3-dbus passes the pipe's file descriptor) on KWin's session bus, by
wayland_desks.KWin.screenshot. KWin writes the picture, 32 bits a pixel, into the pipe it is
handed, and tells its size in its answer.

    /usr/bin/python3 kwin_screenshot.py FILE pointer|no-pointer
"""

from __future__ import annotations

import os
import sys

import dbus


def capture(with_pointer: bool) -> tuple[int, int, bytes]:
    screenshots = dbus.Interface(dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                                 "org.kde.KWin.ScreenShot2")
    reading, writing = os.pipe()
    try:
        answer = screenshots.CaptureWorkspace({"include-cursor": with_pointer, "native-resolution": True},
                                              dbus.types.UnixFd(writing))
    finally:
        os.close(writing)
    with os.fdopen(reading, "rb") as pipe:
        data = pipe.read()
    width, height, stride = int(answer["width"]), int(answer["height"]), int(answer["stride"])
    # QImage's 32-bit formats, little-endian: blue, green, red, alpha.
    pixels = b"".join(data[y * stride : y * stride + width * 4] for y in range(height))
    rgb = bytearray(width * height * 3)
    for channel in range(3):
        rgb[channel::3] = pixels[2 - channel :: 4]
    return width, height, bytes(rgb)


if __name__ == "__main__":
    width, height, rgb = capture({"pointer": True, "no-pointer": False}[sys.argv[2]])
    with open(sys.argv[1], "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)
