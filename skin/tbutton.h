// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/textface.h"

#include <QPushButton>
#include <QString>

// A push button whose caption is drawn in its label face, as labels draw their text: a bold
// caption in the re-created bitmap face gets the classic bold strokes that Qt's own drawing
// of that face lacks. The frame, the focus and the default-button look stay the style's; the
// caption is centred in the style's contents area in the button's text colour.
class TButton : public QPushButton
{
    Q_OBJECT

public:
    TButton(const QString& caption, QWidget* parent);

    void setCaptionFace(const TextFace& face);
    const TextFace& captionFace() const { return m_face; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextFace m_face;
};
