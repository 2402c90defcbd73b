// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/timage.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : TGraphicControl(parent) {}

void TImage::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void TImage::setPlacement(PicturePlacement placement)
{
    m_placement = placement;
    update();
}

QPoint TImage::pictureOffset() const
{
    if (m_placement == PicturePlacement::Corner)
        return {0, 0};
    // Integer division truncates toward zero, also for a picture larger than its box.
    return {(width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2};
}

void TImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(pictureOffset(), m_picture);
}
