# SPDX-License-Identifier: GPL-3.0-or-later
"""The X server, spoken to directly through Xlib (ctypes): when a top-level window is mapped,
whether a window is shown, and clicks and keys sent through XTest at a known moment, without a
helper process in between."""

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
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
# Asking after a window that has just gone is a protocol error; Xlib's own handler would end the
# test process for it.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
IS_VIEWABLE = 2

SUBSTRUCTURE_NOTIFY = 1 << 19
MAP_NOTIFY = 19


class Display:
    def __init__(self):
        self.dpy = _x11.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = _x11.XDefaultRootWindow(self.dpy)
        _x11.XSetErrorHandler(_ignore_errors)
        self._event = (ctypes.c_long * 24)()

    def is_viewable(self, window):
        """Whether the window is mapped and so are its ancestors; False once it is gone."""
        attributes = _WindowAttributes()
        return bool(_x11.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes))) \
            and attributes.map_state == IS_VIEWABLE

    def key(self, combination):
        """Presses and releases keys such as "Tab" or "shift+Tab", in that order and back."""
        codes = [_x11.XKeysymToKeycode(self.dpy, _x11.XStringToKeysym(
            {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L"}.get(name, name).encode()))
            for name in combination.split("+")]
        for code in codes:
            _xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        for code in reversed(codes):
            _xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        _x11.XFlush(self.dpy)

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

    def click(self, x, y, button=1, settle=0.05):
        """Moves the pointer, lets the move arrive, then presses and releases; returns when the
        click was sent."""
        _xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        _x11.XSync(self.dpy, 0)
        time.sleep(settle)
        sent = time.monotonic()
        _xtst.XTestFakeButtonEvent(self.dpy, button, 1, 0)
        _xtst.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        _x11.XFlush(self.dpy)
        return sent
