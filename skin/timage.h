// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/tgraphiccontrol.h"
#include "skin/windowdescription.h"

#include <QPixmap>

// A picture control: draws its picture at its own size, at the top-left corner of its box or
// centred in it, cut off at the box. Transparent parts of the picture (an icon's mask) and the
// parts of the box the picture does not cover show whatever lies beneath.
class TImage : public TGraphicControl
{
    Q_OBJECT

public:
    explicit TImage(QWidget* parent);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    void setPlacement(PicturePlacement placement);

    // Where the picture's top-left corner lies in the box.
    QPoint pictureOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    PicturePlacement m_placement = PicturePlacement::Corner;
};
