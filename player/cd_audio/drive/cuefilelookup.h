// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// The file a cue sheet's FILE line means. Rips are often made on Windows and copied here: the
// names then differ in case from the files, and the sheet may name the WAVE file a rip was made
// as although the rip has since been compressed to FLAC beside it. A name is looked up as
// written, then without regard to case (and to how its accents are composed), then, for audio,
// as the same name with another extension of audio the decoder reads. A name with a Windows
// drive letter is looked up beside the sheet. Names are the user's own: absolute ones and "../"
// are followed as they are.
class CueFileLookup
{
public:
    // The extensions tried in place of an audio file's own.
    static const QStringList& audioExtensions();

    // The path of the file `name` means in `folder`: as written first, then with `\` taken for
    // '/' between folders; a name that matches no file comes back as written, for the opening
    // to report. Empty, with `error` set, when it matches several files.
    static QString find(const QDir& folder, const QString& name, bool audio, QString* error);
};
