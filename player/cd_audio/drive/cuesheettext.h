// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <optional>
#include <vector>

// A cue sheet's text as its writer meant it, read once for every reader of the sheet. Rippers
// write sheets in UTF-8 (with or without a byte-order mark), UTF-16 with its mark, or the code
// page of the Windows they ran on (CueCodePage finds which), with CRLF, CR or LF line ends and
// often no newline after the last line; a sheet edited since may hold fields of both. Here it
// becomes UTF-8 with LF line ends and a final newline, which libcue and libcdio both read, with
// every FILE line written the one way both understand (the name quoted). What libcue does not
// keep of the sheet is read here from the same text: the FILE lines in order with their kinds
// and their names' own bytes, and how many TRACK entries it holds.
class CueSheetText
{
public:
    struct FileLine
    {
        QString name; // as the sheet names it (`\` kept: CueFileLookup reads it); empty for FILE ""
        QString kind; // the kind word as written (WAVE, BINARY, ...), empty if none
        // The name as the sheet's bytes have it (UTF-8 for a UTF-16 sheet): a rip copied
        // without its names converted has its files under these.
        QByteArray bytes;
    };

    static constexpr qint64 maxBytes = 4 * 1024 * 1024; // far beyond any real sheet

    // The sheet at `path`; empty, with `error` set, when it cannot be read or is no plain file
    // (a FIFO would keep the reading waiting for ever).
    static std::optional<CueSheetText> read(const QString& path, QString* error);
    // The same from the sheet's bytes; FILE and CDTEXTFILE names are looked up in `folder`.
    static CueSheetText fromBytes(const QByteArray& bytes, const QDir& folder);

    const QByteArray& utf8() const { return m_utf8; }
    // Whether the sheet's bytes already were that text.
    bool isAsWritten() const { return m_asWritten; }
    const std::vector<FileLine>& fileLines() const { return m_files; }
    // The CD-Text files the sheet names (CDTEXTFILE), as absolute paths.
    const QStringList& cdTextFiles() const { return m_cdTextFiles; }
    // Every word TRACK that a reader could take for a keyword, wherever it breaks long lines.
    int trackEntries() const { return m_trackEntries; }
    // The lines that begin with TRACK, and the number the first of them gives (0: none).
    int trackLines() const { return m_trackLines; }
    int firstTrackNumber() const { return m_firstTrackNumber; }
    // Whether a line begins with PREGAP: silence before a track that no file holds.
    bool hasPregapLines() const { return m_hasPregapLines; }

private:
    QByteArray m_utf8;
    std::vector<FileLine> m_files;
    QStringList m_cdTextFiles;
    int m_trackEntries = 0;
    int m_trackLines = 0;
    int m_firstTrackNumber = 0;
    bool m_hasPregapLines = false;
    bool m_asWritten = false;
};
