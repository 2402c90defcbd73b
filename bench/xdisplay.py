"""The X server, spoken to directly through Xlib (ctypes): when a top-level window is mapped,
and clicks sent through XTest at a known moment, without a helper process in between."""

import ctypes
import select
import time

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

SUBSTRUCTURE_NOTIFY = 1 << 19
MAP_NOTIFY = 19


class Display:
    def __init__(self):
        self.dpy = _x11.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = _x11.XDefaultRootWindow(self.dpy)
        self._event = (ctypes.c_long * 24)()

    def close(self):
        _x11.XCloseDisplay(self.dpy)

    def watch_maps(self):
        """From now on, top-level windows being mapped are reported to wait_for_map."""
        _x11.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY)
        _x11.XSync(self.dpy, 1)  # forget what came before

    def wait_for_map(self, timeout=20.0):
        """The monotonic time at which the next top-level window (or its frame) was mapped."""
        deadline = time.monotonic() + timeout
        fd = _x11.XConnectionNumber(self.dpy)
        while time.monotonic() < deadline:
            while _x11.XPending(self.dpy):
                _x11.XNextEvent(self.dpy, self._event)
                if ctypes.c_int.from_buffer(self._event).value == MAP_NOTIFY:
                    return time.monotonic()
            select.select([fd], [], [], 0.05)
        return None

    def click(self, x, y, button=1):
        """Moves the pointer, then presses and releases; returns when the click was sent."""
        _xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        _x11.XSync(self.dpy, 0)
        time.sleep(0.05)
        sent = time.monotonic()
        _xtst.XTestFakeButtonEvent(self.dpy, button, 1, 0)
        _xtst.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        _x11.XFlush(self.dpy)
        return sent
