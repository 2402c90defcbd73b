// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/layoutscaling.h"

#include "skin/fontcatalog.h"

#include <QFontMetrics>
#include <cmath>

LayoutScaling::LayoutScaling(const WindowSettings& settings, int screenDpi)
    : m_screenDpi(screenDpi), m_designedDpi(settings.designedDpi),
      m_designedTextHeight(settings.designedTextHeight)
{
    int pixelSize = settings.font.pixelSize;
    if (m_screenDpi != m_designedDpi)
        pixelSize = int(std::lround(double(pixelSize) * m_screenDpi / m_designedDpi));
    m_windowFont = FontCatalog::font(settings.font, pixelSize);
    m_measuredTextHeight =
        QFontMetrics(m_windowFont).size(Qt::TextSingleLine, QStringLiteral("0")).height();
}

int LayoutScaling::scaled(int value) const
{
    return int(std::lround(value * ratio()));
}

QRect LayoutScaling::box(const QRect& designed) const
{
    if (!scales())
        return designed;
    // By edges, so that boxes that touch at the design still touch.
    const int left = scaled(designed.x());
    const int top = scaled(designed.y());
    const int width = scaled(designed.x() + designed.width()) - left;
    const int height = scaled(designed.y() + designed.height()) - top;
    return {left, top, width, height};
}

QSize LayoutScaling::clientSize(const QSize& designed) const
{
    if (!scales())
        return designed;
    return {scaled(designed.width()), scaled(designed.height())};
}

int LayoutScaling::ownFontPixelSize(int designedPixelSize) const
{
    if (!scales())
        return designedPixelSize;
    // The designed pixels stand on this screen, so they are points at its density; the density
    // is then already in r and must not be counted again.
    const double points = designedPixelSize * 72.0 / m_screenDpi;
    const long scaledPoints = std::lround(points * ratio());
    return int(std::lround(scaledPoints * m_screenDpi / 72.0));
}
