// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/windowdescription.h"

#include <QFont>
#include <QRect>
#include <QSize>

// Fits a window designed at 96 pixels per inch, with a window font whose "0" is 13 pixels high,
// to the screen it opens on: the window font follows the screen's density, and then every box,
// every font of a control's own and the client area follow the measured height of that font's
// "0". Pictures keep their size and the window keeps its place.
class LayoutScaling
{
public:
    LayoutScaling(const WindowSettings& settings, int screenDpi);

    // The window font, its height already adjusted to the screen's density.
    QFont windowFont() const { return m_windowFont; }
    bool scales() const { return m_measuredTextHeight != m_designedTextHeight; }
    double ratio() const { return double(m_measuredTextHeight) / m_designedTextHeight; }

    QRect box(const QRect& designed) const;
    QSize clientSize(const QSize& designed) const;
    // Pixel size of a control's own font: its designed pixels in points at the screen's density,
    // times the ratio to the nearest whole point.
    int ownFontPixelSize(int designedPixelSize) const;

private:
    int scaled(int value) const;

    int m_screenDpi;
    int m_designedDpi;
    int m_designedTextHeight;
    QFont m_windowFont;
    int m_measuredTextHeight;
};
