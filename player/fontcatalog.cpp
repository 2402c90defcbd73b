/*
 * Builds the fonts for window descriptions, registering the faces before each one so that callers
 * need no setup call.
 */
#include "player/fontcatalog.h"

#include <QFile>
#include <QFontDatabase>

void FontCatalog::ensureRegistered()
{
    // The font file is loaded only when no installed family already has this name.
    if (!QFontDatabase::families().contains(QStringLiteral("MS Sans Serif")) &&
        QFile::exists(QString::fromLatin1(msSansSerifFile)))
        QFontDatabase::addApplicationFont(QString::fromLatin1(msSansSerifFile));
    QFont::insertSubstitution(QStringLiteral("Short Hand"),
                              QString::fromLatin1(shortHandSubstitute));
}

QFont FontCatalog::font(const FontDescription& description, int pixelSize)
{
    ensureRegistered();
    QFont font(description.face);
    font.setPixelSize(pixelSize);
    font.setBold(description.bold);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}
