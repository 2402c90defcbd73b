// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/tlabel.h"

#include <QAccessible>
#include <QPainter>
#include <utility>

// Keeps a caption, colour and face, and repaints when they are set. The box stays as placed until
// the first adjustBounds(), which turns on m_autoSize; from then on a new caption or font resizes
// it.
TLabel::TLabel(QWidget* parent) : TGraphicControl(parent) {}

void TLabel::setCaption(const QString& caption)
{
    // An unchanged caption ends here, with no resize, repaint or accessibility event.
    if (caption == m_caption)
        return;
    const QString old = std::exchange(m_caption, caption);
    setAccessibleName(caption); // Qt tells a screen reader of the new name
    if (m_autoSize)
        adjustBounds();
    update();
    // A screen reader follows the readout by its text changes.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, caption);
        QAccessible::updateAccessibility(&event);
    }
}

void TLabel::setTextColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void TLabel::setLabelFont(const QFont& font, const TextFace& face)
{
    // Measuring and drawing go by m_face; the widget's own font is set alongside it.
    setFont(font);
    m_face = face;
    if (m_autoSize)
        adjustBounds();
    update();
}

void TLabel::adjustBounds()
{
    m_autoSize = true;
    const QSize size = m_face.size(m_caption);
    setGeometry(x(), y(), size.width(), size.height());
}

void TLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_face.draw(painter, m_caption, m_colour);
}
