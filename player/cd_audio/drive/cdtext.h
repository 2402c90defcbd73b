// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A CD-Text field as the disc or image gives it, made fit to show and to hand to the desktop.
// The bytes come from outside: UTF-8 where they are valid UTF-8 (as libcdio gives them), with
// a cue sheet's UTF-8 that libcdio took for ISO 8859-1 decoded once more, otherwise ISO 8859-1,
// the classic CD-Text set.
// Control characters (line breaks, terminal escapes) become spaces, runs of spaces one,
// invisible format characters (bidirectional overrides, zero-width characters) are dropped, and
// the field keeps at most a CD-Text block's 160 characters.
class CdText
{
public:
    static constexpr int maxLength = 160;

    static QString field(const char* bytes);
    // The same rules for text that arrives decoded from elsewhere (a disc database's answer).
    static QString cleaned(const QString& text);
};
