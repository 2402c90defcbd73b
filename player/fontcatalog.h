#pragma once

#include "player/windowdescription.h"

#include <QFont>
#include <QString>

// The faces the windows are designed in, made available on this desktop. "MS Sans Serif" is the
// free re-creation from Wine's fonts (fontconfig's nearest match when it is not installed);
// "Short Hand", a handwriting face, stands in as Dancing Script Bold, a free connected script
// whose bold weight stays legible at title size.
class FontCatalog
{
public:
    static constexpr const char* msSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
    static constexpr const char* shortHandSubstitute = "Dancing Script";

    // Registers the faces with Qt; does nothing when they are already registered.
    static void ensureRegistered();

    // The font for a description at the given pixel size. Text is drawn without anti-aliasing so
    // that letters keep their pure colours over the pictures, as the classic faces do.
    static QFont font(const FontDescription& description, int pixelSize);
};
