// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/windowmanagerrequests.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Talks to the X server over Qt's own xcb connection, to keep a window out of the taskbar and to
// map a minimised window again. Both requests begin with the connection found here, which is null
// when Qt does not run on X11. The helpers turn names into atoms and look for an atom in a
// window's property, each waiting for one reply from the server. Whatever a request sends is
// flushed at its end, since xcb otherwise leaves it in its output buffer.
xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// xcb hands over replies allocated with malloc, so they must be released with free, not delete.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE here means
// that the request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool holds(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t value)
{
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
            nullptr),
        &std::free);
    // A window that does not have the property yet answers with format 0, which counts as not
    // holding the value.
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 8 bytes are two atoms of 4 bytes each.
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, value) != atoms + count;
}

} // namespace

void WindowManagerRequests::skipTaskbar(QWindow* window)
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window == nullptr)
        return;
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window->winId());
    // Added to what the window already asks for; Qt adds its own states when it maps the window,
    // keeping the ones it finds.
    if (!holds(connection, id, state, skipTaskbar))
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &skipTaskbar);
    xcb_flush(connection);
}

void WindowManagerRequests::restore(QWindow* window)
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        // Clears the minimised bit alone, so a window that was also maximised comes back
        // maximised.
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        return;
    }
    xcb_map_window(connection, xcb_window_t(window->winId()));
    xcb_flush(connection);
}
