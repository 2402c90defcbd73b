// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/tbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

// Splits painting in two: the style draws the button with an emptied text, then the caption face
// draws the caption on top. The face starts from the widget's font and changes only through
// setCaptionFace(), so a later setFont() does not reach it.
TButton::TButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), m_face(font())
{
}

void TButton::setCaptionFace(const TextFace& face)
{
    m_face = face;
    update();
}

void TButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QSize size = m_face.size(caption);
    // The face draws from the painter's origin, so the origin moves: a 40-pixel caption in 70
    // pixels starts 15 in.
    painter.translate(contents.x() + (contents.width() - size.width()) / 2,
                      contents.y() + (contents.height() - size.height()) / 2);
    m_face.draw(painter, caption, option.palette.color(QPalette::ButtonText));
}
