// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platformarguments.h"

#include <QtGlobal>

QByteArray PlatformArguments::platformFor(const QByteArray& userPlatform,
                                          const QByteArray& waylandDisplay,
                                          const QByteArray& x11Display)
{
    // With no user choice, "wayland-0" and ":0" give "xcb;wayland"; if either display is empty,
    // the result is empty.
    if (!userPlatform.isEmpty() || waylandDisplay.isEmpty() || x11Display.isEmpty())
        return {};
    // Native Wayland stays the fallback if the XWayland server cannot be reached.
    return QByteArrayLiteral("xcb;wayland");
}

PlatformArguments::PlatformArguments(char* programName)
    : m_platform(
          platformFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")))
{
    m_values.push_back(programName);
    if (!m_platform.isEmpty()) {
        // These pointers lead into the member byte arrays, which must stay unchanged while the
        // values are in use.
        m_values.push_back(m_option.data());
        m_values.push_back(m_platform.data());
    }
    // Counted before the closing null, as argv requires: 3 with a platform, otherwise 1.
    m_count = int(m_values.size());
    m_values.push_back(nullptr);
}
