// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/textface.h"

#include "skin/fontcatalog.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <array>
#include <utility>

namespace {

// Character height → cell height of the re-creation's strikes (8, 10 and 12 points at 96 ppi).
constexpr std::array<std::pair<int, int>, 3> strikes{{{11, 13}, {13, 16}, {16, 20}}};

} // namespace

// Looks for the strike whose character height equals the font's pixel size. With another family,
// another size or a file that does not load, m_raw stays invalid, and that alone sends the other
// methods to Qt's own metrics and drawing.
TextFace::TextFace(const QFont& font, const QRawFont& loadedStrikes) : m_font(font)
{
    if (font.family() != QLatin1String("MS Sans Serif") || !FontCatalog::hasBitmapSansSerif())
        return;
    for (const auto& [characterHeight, cell] : strikes) {
        if (characterHeight != font.pixelSize())
            continue;
        // Another strike of a file already loaded shares its parsed face.
        QRawFont raw = loadedStrikes;
        if (raw.isValid())
            raw.setPixelSize(cell);
        else
            raw.loadFromFile(QString::fromLatin1(FontCatalog::msSansSerifFile), cell,
                             QFont::PreferNoHinting);
        // Accepted only if the strike's real line height is the expected cell: an 11-pixel font
        // must give 13. Boldness is recorded here too, so text drawn through Qt is not doubled.
        if (raw.isValid() && qRound(raw.ascent() + raw.descent()) == cell) {
            m_raw = raw;
            m_emboldened = font.bold();
        }
    }
}

QSize TextFace::size(const QString& text) const
{
    if (!m_raw.isValid()) {
        const QFontMetrics metrics(m_font);
        return {metrics.horizontalAdvance(text), metrics.height()};
    }
    const QList<QPointF> advances =
        m_raw.advancesForGlyphIndexes(m_raw.glyphIndexesForString(text));
    // Two bold letters with advances of 7 measure (7 + 1) + (7 + 1) + 1 = 17, against 14 in
    // regular. Empty text stays 0 wide but keeps the line height.
    qreal width = 0;
    for (const QPointF& advance : advances)
        width += advance.x() + (m_emboldened ? 1 : 0);
    if (m_emboldened && !text.isEmpty())
        width += 1;
    return {qRound(width), qRound(m_raw.ascent() + m_raw.descent())};
}

int TextFace::ascent() const
{
    return m_raw.isValid() ? qRound(m_raw.ascent()) : QFontMetrics(m_font).ascent();
}

void TextFace::draw(QPainter& painter, const QString& text, const QColor& colour) const
{
    painter.setPen(colour);
    if (!m_raw.isValid()) {
        painter.setFont(m_font);
        painter.drawText(0, ascent(), text);
        return;
    }
    const QList<quint32> glyphs = m_raw.glyphIndexesForString(text);
    const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    qreal x = 0;
    for (const QPointF& advance : advances) {
        // Positions are baselines, so the top of the line lies at the painter's origin. The steps
        // must match those in size(), or a label sized by it would cut its text.
        positions.append(QPointF(x, ascent()));
        x += advance.x() + (m_emboldened ? 1 : 0);
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, 0), run);
    // The second pass's last column lands in the overhang pixel that size() adds.
    if (m_emboldened)
        painter.drawGlyphRun(QPointF(1, 0), run);
}
