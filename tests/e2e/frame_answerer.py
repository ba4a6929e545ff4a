#!/usr/bin/env python3
"""Stands in for a window manager that answers frame-extents requests with what it is told to,
for the end-to-end tests: a frame no window could have, or a property of the wrong type.

    python3 frame_answerer.py huge|negative|short|string

It announces _NET_REQUEST_FRAME_EXTENTS on the root, prints "ready" once it listens, and then
answers every request by setting _NET_FRAME_EXTENTS on the window that asked, printing
"answered" and the window. It manages no
window: everything else maps as if no window manager ran. It runs until it is ended.
"""

import ctypes
import sys

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
PROP_MODE_REPLACE = 0
XA_ATOM = 4
XA_CARDINAL = 6
XA_STRING = 31


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


# What each answer sets: (type, format, items). Left, right, top, bottom for the frames; the
# frames are lopsided, so that a frame taken at its word would put the dialog off the screen.
ANSWERS = {
    "huge": (XA_CARDINAL, 32, (ctypes.c_long * 4)(100000, 0, 80000, 0)),
    "negative": (XA_CARDINAL, 32, (ctypes.c_long * 4)(0xFFFF3CB0, 0, 0xFFFF3CB0, 0)),  # -50000 as 32 bits
    "short": (XA_CARDINAL, 32, (ctypes.c_long * 2)(40, 0)),
    "string": (XA_STRING, 8, ctypes.create_string_buffer(b"40 0 300 0", 10)),
}


def main() -> None:
    kind, data_format, items = ANSWERS[sys.argv[1]]
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XFlush.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("frame_answerer: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    request = xlib.XInternAtom(display, b"_NET_REQUEST_FRAME_EXTENTS", 0)
    extents = xlib.XInternAtom(display, b"_NET_FRAME_EXTENTS", 0)
    supported = (ctypes.c_long * 1)(request)
    xlib.XChangeProperty(display, root, xlib.XInternAtom(display, b"_NET_SUPPORTED", 0), XA_ATOM, 32,
                         PROP_MODE_REPLACE, supported, 1)
    xlib.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
    xlib.XSync(display, 0)
    print("ready", flush=True)
    event = XEvent()
    while True:
        xlib.XNextEvent(display, ctypes.byref(event))
        if event.type == CLIENT_MESSAGE and event.xclient.message_type == request:
            count = len(items) if data_format == 32 else len(items.raw)
            xlib.XChangeProperty(display, event.xclient.window, extents, kind, data_format, PROP_MODE_REPLACE, items,
                                 count)
            xlib.XFlush(display)
            print(f"answered {event.xclient.window:#x}", flush=True)


if __name__ == "__main__":
    main()
