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
// are followed as they are. A name on disk is bytes: the sheet's own bytes for it come first.
class CueFileLookup
{
public:
    // The extensions tried in place of an audio file's own.
    static const QStringList& audioExtensions();

    // The path of the file `name` means in `folder`: as written first, then with `\` taken for
    // '/' between folders; a name that matches no file comes back as written, for the opening
    // to report. Empty, with `error` set, when it matches several files.
    static QString find(const QDir& folder, const QString& name, bool audio, QString* error);
    // The path of the file a FILE line means, as the file system's bytes: the name as the
    // sheet's bytes have it (`asWritten`, which a rip copied without converting its names keeps
    // where they are no UTF-8), else `name`, the sheet's text, by find's rules.
    static QByteArray findFile(const QDir& folder, const QByteArray& asWritten, const QString& name,
                               bool audio, QString* error);
};
