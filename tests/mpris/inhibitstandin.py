#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stand-ins for the desktop's services that keep a computer awake, on the session bus, each
recording what it was asked in a log of its own: GNOME's session manager, the power-management
service KDE and Xfce provide, and (where the real portal is not used) the desktop portal's
inhibit interface. Like the real services, each drops the inhibitions of a caller whose
connection closes.

Log lines: `inhibit SERVICE ID FLAGS SENDER REASON` (FLAGS `-` for a service that takes none),
`release SERVICE ID call|vanished`. The power-management stand-in answers after
BROLT_INHIBIT_DELAY_MS (0 unless set).

    inhibitstandin.py LOG session-manager|screen-saver|power-management|portal...
"""

import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
log = open(sys.argv[1], "a", buffering=1)
held = {}  # id -> (service, sender)
next_id = [1]


def inhibited(service, sender, flags, reason):
    cookie = next_id[0]
    next_id[0] += 1
    held[cookie] = (service, sender)
    log.write(f"inhibit {service} {cookie} {flags} {sender} {reason}\n")
    return cookie


def released(cookie, how):
    if cookie in held:
        service, _ = held.pop(cookie)
        log.write(f"release {service} {cookie} {how}\n")
        return True
    return False


def owner_changed(name, old, new):
    if name.startswith(":") and not new:
        for cookie, (_, sender) in list(held.items()):
            if sender == name:
                released(cookie, "vanished")


bus.add_signal_receiver(owner_changed, "NameOwnerChanged", "org.freedesktop.DBus", "org.freedesktop.DBus",
                        "/org/freedesktop/DBus")


class SessionManager(dbus.service.Object):
    @dbus.service.method("org.gnome.SessionManager", in_signature="susu", out_signature="u",
                         sender_keyword="sender")
    def Inhibit(self, app_id, toplevel_xid, reason, flags, sender=None):
        return dbus.UInt32(inhibited("session-manager", sender, int(flags), reason))

    @dbus.service.method("org.gnome.SessionManager", in_signature="u", out_signature="")
    def Uninhibit(self, cookie):
        if not released(int(cookie), "call"):
            raise dbus.exceptions.DBusException("no such inhibition",
                                                name="org.gnome.SessionManager.GeneralError")


class ScreenSaver(dbus.service.Object):
    # GNOME's portal back-end takes the session manager only beside GNOME's screen saver.
    @dbus.service.method("org.gnome.ScreenSaver", in_signature="", out_signature="b")
    def GetActive(self):
        return False

    @dbus.service.signal("org.gnome.ScreenSaver", signature="b")
    def ActiveChanged(self, active):
        pass


class PowerManagement(dbus.service.Object):
    # It answers after BROLT_INHIBIT_DELAY_MS, so that a caller may change its mind meanwhile.
    @dbus.service.method("org.freedesktop.PowerManagement.Inhibit", in_signature="ss", out_signature="u",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def Inhibit(self, application, reason, sender=None, reply=None, error=None):
        def answer():
            # The service has no flags: it inhibits suspend only.
            reply(dbus.UInt32(inhibited("power-management", sender, "-", reason)))
        GLib.timeout_add(int(os.environ.get("BROLT_INHIBIT_DELAY_MS", "0")), answer)

    @dbus.service.method("org.freedesktop.PowerManagement.Inhibit", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        if not released(int(cookie), "call"):
            raise dbus.exceptions.DBusException("no such inhibition",
                                                name="org.freedesktop.PowerManagement.Inhibit.Error")


class Request(dbus.service.Object):
    def __init__(self, path, cookie):
        super().__init__(bus, path)
        self.cookie = cookie

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        released(self.cookie, "call")
        self.remove_from_connection()


class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o",
                         sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender=None):
        cookie = inhibited("portal", sender, int(flags), options.get("reason", ""))
        token = options.get("handle_token", f"t{cookie}")
        path = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"
        Request(path, cookie)
        return dbus.ObjectPath(path)


services = {
    "session-manager": ("org.gnome.SessionManager", "/org/gnome/SessionManager", SessionManager),
    "screen-saver": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", ScreenSaver),
    "power-management": ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                         PowerManagement),
    "portal": ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", Portal),
}
names = []
for kind in sys.argv[2:]:
    name, path, implementation = services[kind]
    implementation(bus, path)
    names.append(dbus.service.BusName(name, bus, do_not_queue=True))
log.write("ready\n")
GLib.MainLoop().run()
