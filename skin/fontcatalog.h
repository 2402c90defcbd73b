// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/windowdescription.h"

#include <QFont>
#include <QString>

// The faces the windows are designed in, made available on this desktop. "MS Sans Serif" is the
// free bitmap re-creation from Wine's fonts, whose strikes cover characters 11, 13 and 16 pixels
// high; at other heights, or when it is not installed, fontconfig's match for a sans-serif face
// stands in for the regular window font, whose measured height sets a window's scale, and Nimbus
// Sans for bold text: its letters are as wide as the classic face's, where DejaVu Sans Bold is a
// fifth wider and the headings would run into the readout. "Short Hand", a handwriting face,
// stands in as Dancing Script: a free connected script whose bold weight stays legible at title
// size.
class FontCatalog
{
public:
    static constexpr const char* msSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
    static constexpr const char* shortHandSubstitute = "Dancing Script";
    static constexpr const char* sansSerifFallback = "Sans Serif";
    static constexpr const char* boldSansSerifFallback = "Nimbus Sans";

    // Registers the faces with Qt; does nothing when they are already registered.
    static void ensureRegistered();
    static bool hasBitmapSansSerif();

    // The font for a description at the given character height in pixels. Text is drawn
    // without anti-aliasing so that letters keep their pure colours over the pictures, as the
    // classic faces do.
    static QFont font(const FontDescription& description, int pixelSize);
};
