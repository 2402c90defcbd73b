// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/textface.h"
#include "skin/tgraphiccontrol.h"

#include <QColor>
#include <QString>

// A label: one line of text in its font and colour, left-aligned at the top of its box, with
// nothing drawn between the letters. Its box follows its text: the left and top edges stay, the
// width becomes the text's width and the height one line of the font, whenever the text or the
// font changes. Moving the box makes the window redraw what lay under the old and the new box.
class TLabel : public TGraphicControl
{
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent);

    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }
    void setTextColour(const QColor& colour);
    QColor textColour() const { return m_colour; }
    void setLabelFont(const QFont& font, const TextFace& face);
    const TextFace& face() const { return m_face; }

    // Sizes the box to the text; called once the window is built, then on every change.
    void adjustBounds();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QColor m_colour;
    TextFace m_face;
    bool m_autoSize = false; // from the window's "loaded" step on
};
