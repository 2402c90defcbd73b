// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRawFont>
#include <QSize>
#include <QString>

class QColor;
class QPainter;

// Measures and draws one line of label text in a font as the classic bitmap face shows it. The
// "MS Sans Serif" re-creation has bitmap strikes for characters 11, 13 and 16 pixels high, but
// Qt only offers its first strike; those sizes are therefore drawn from the strike directly, and
// bold is made as the classic system makes it from a regular bitmap: every letter drawn twice,
// one pixel apart, each one pixel wider, plus one pixel of overhang for the whole line. Every
// other font is measured and drawn through Qt.
class TextFace
{
public:
    TextFace() = default;
    // loadedStrikes: the re-creation's file as another face has loaded it, if any.
    explicit TextFace(const QFont& font, const QRawFont& loadedStrikes = {});

    QSize size(const QString& text) const; // advance width by one line's height
    int ascent() const;
    void draw(QPainter& painter, const QString& text, const QColor& colour) const;
    const QFont& font() const { return m_font; }
    bool usesStrike() const { return m_raw.isValid(); }
    const QRawFont& strike() const { return m_raw; }

private:
    QFont m_font;
    QRawFont m_raw;
    bool m_emboldened = false;
};
