// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class CueSheetText;

// A cue sheet as rippers write them, read with libcue: the files it names with their kinds, and
// its tracks with their indexes, gaps, flags and CD-Text. Positions are in sectors (1/75 s)
// counted from the start of the track's file. The sheet is outside input: file names are looked
// up in the sheet's folder as its writer meant them, and nothing in it is trusted to be sane.
class CueSheet
{
public:
    enum class FileKind
    {
        Binary,   // raw 16-bit little-endian stereo sectors
        Motorola, // the same, big-endian
        Audio     // an audio file (WAVE, FLAC, AIFF, ...): decoded, never read as raw samples
    };
    struct FileLine
    {
        QString name;
        std::optional<FileKind> kind; // none when the line names no kind libcue knows
        QByteArray bytes;             // the name as the sheet's bytes have it
    };
    struct File
    {
        QString name;    // as the sheet writes it, folders separated by '/'
        QByteArray path; // resolved against the sheet's folder, as the file system's bytes
        FileKind kind = FileKind::Binary;
    };
    struct Track
    {
        int file = 0;     // index into files
        long index0 = -1; // INDEX 00 in its file, -1 if none
        long index1 = 0;  // INDEX 01 in its file
        long length = -1; // up to the next track's first index in the same file; -1: file's end
        long pregap = 0;  // PREGAP: silence before INDEX 01 that no file holds
        long postgap = 0; // POSTGAP: silence after the track
        bool audio = true;
        bool rawSectors = true; // 2352 bytes a sector in its file
        bool preEmphasis = false;
        QString title;
        QString performer;
    };

    std::vector<File> files;
    std::vector<Track> tracks;
    QString title;
    QString performer;

    // The sheet at `path`; empty, with `error` set, when it cannot be read as a disc.
    static std::optional<CueSheet> read(const QString& path, QString* error);
    // The same from the sheet's text, already read from `path`.
    static std::optional<CueSheet> read(const CueSheetText& text, const QString& path,
                                        QString* error);

    // The FILE lines of a sheet's text, in order, with the kind each names, to choose a reader
    // before parsing.
    static std::vector<FileLine> fileLines(const CueSheetText& text);
};
