// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/fontcatalog.h"

#include <QFile>
#include <QFontDatabase>

// Makes the design's font faces available to Qt and turns a font description into a QFont. Both
// other methods call this first, so no setup call is needed; the family check keeps the font file
// from being loaded again once its face is known.
void FontCatalog::ensureRegistered()
{
    if (!QFontDatabase::families().contains(QStringLiteral("MS Sans Serif")) &&
        QFile::exists(QString::fromLatin1(msSansSerifFile)))
        QFontDatabase::addApplicationFont(QString::fromLatin1(msSansSerifFile));
    QFont::insertSubstitution(QStringLiteral("Short Hand"),
                              QString::fromLatin1(shortHandSubstitute));
}

bool FontCatalog::hasBitmapSansSerif()
{
    ensureRegistered();
    return QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"));
}

QFont FontCatalog::font(const FontDescription& description, int pixelSize)
{
    ensureRegistered();
    QString face = description.face;
    // With the bitmap face present, 13 pixels keeps it, while 14 falls back to a face chosen by
    // weight.
    if (face == QLatin1String("MS Sans Serif") &&
        (!hasBitmapSansSerif() || (pixelSize != 11 && pixelSize != 13 && pixelSize != 16)))
        face = QString::fromLatin1(description.bold ? boldSansSerifFallback : sansSerifFallback);
    QFont font(face);
    font.setPixelSize(pixelSize);
    font.setBold(description.bold);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}
