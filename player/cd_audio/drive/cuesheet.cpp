// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cuesheet.h"

#include "player/cd_audio/drive/cdtext.h"
#include "player/cd_audio/drive/cuedatalink.h"
#include "player/cd_audio/drive/cuefilelookup.h"
#include "player/cd_audio/drive/cuesheettext.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <libcue.h>
#include <memory>

namespace {
// Lets a unique_ptr own libcue's Cd, so that each early return in CueSheet::read frees it.
struct CdDelete
{
    void operator()(Cd* cd) const { cd_delete(cd); }
};

// libcdio exports a cdtext_get of its own, which the dynamic linker binds the name to; libcue's
// is looked up in libcue itself, found through a function only libcue has.
class CueTextReader
{
public:
    CueTextReader()
    {
        // dladdr names the library that holds cue_parse_string. RTLD_NOLOAD then takes a handle on
        // the copy already in the process and loads nothing new. If any step fails, m_get stays
        // null and the sheet is read without titles and performers from libcue.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&cue_parse_string), &info) && info.dli_fname)
            m_library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (m_library)
            m_get = reinterpret_cast<Get>(dlsym(m_library, "cdtext_get"));
    }
    ~CueTextReader()
    {
        // Gives back the reference that dlopen took.
        if (m_library)
            dlclose(m_library);
    }
    // A copy would close the same handle a second time.
    CueTextReader(const CueTextReader&) = delete;
    CueTextReader& operator=(const CueTextReader&) = delete;

    QString operator()(Cdtext* cdtext, Pti field) const
    {
        // A track without CD-Text, or a lookup that failed, reaches CdText::field as a null.
        return CdText::field(cdtext && m_get ? m_get(field, cdtext) : nullptr);
    }

private:
    using Get = const char* (*)(enum Pti, const Cdtext*);
    void* m_library = nullptr;
    Get m_get = nullptr;
};

// libcue reads a FILE line's kind but keeps none of it; the sheet's text reader gives the word.
std::optional<CueSheet::FileKind> kindOf(const QString& word)
{
    // Compared in capitals, so "wave" and "WAVE" are one kind.
    const QString upper = word.toUpper();
    if (upper == QLatin1String("BINARY"))
        return CueSheet::FileKind::Binary;
    if (upper == QLatin1String("MOTOROLA"))
        return CueSheet::FileKind::Motorola;
    // Rippers name FLAC files WAVE as often as FLAC; either way the decoder says what they hold.
    if (upper == QLatin1String("WAVE") || upper == QLatin1String("FLAC") ||
        upper == QLatin1String("AIFF") || upper == QLatin1String("MP3"))
        return CueSheet::FileKind::Audio;
    // An unknown or absent word is no error yet: CueSheet::read refuses the sheet only if a track
    // uses that file.
    return std::nullopt;
}

// Keeps each line in order, those of unknown kind included, along with the name's raw bytes that
// the lookup on disk needs.
std::vector<CueSheet::FileLine> fileLinesOf(const CueSheetText& text)
{
    std::vector<CueSheet::FileLine> lines;
    for (const CueSheetText::FileLine& line : text.fileLines())
        lines.push_back({line.name, kindOf(line.kind), line.bytes});
    return lines;
}
} // namespace

std::vector<CueSheet::FileLine> CueSheet::fileLines(const CueSheetText& text)
{
    return fileLinesOf(text);
}

std::optional<CueSheet> CueSheet::read(const QString& path, QString* error)
{
    // On failure the text reader has already set `error`, so it is passed on untouched.
    const std::optional<CueSheetText> text = CueSheetText::read(path, error);
    if (!text)
        return std::nullopt;
    return read(*text, path, error);
}

// libcue gives the tracks and the sheet's text gives what libcue drops: each file's kind and its
// name's own bytes. The two are joined by file name. On failure `error` is set, with the path in
// front, and nothing of the half-built sheet is returned.
std::optional<CueSheet> CueSheet::read(const CueSheetText& sheetText, const QString& path,
                                       QString* error)
{
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    // libcue keeps 99 tracks and writes the hundredth over the last.
    if (sheetText.trackEntries() > CueDataLink::maxTracks)
        return fail(QStringLiteral("more than %1 tracks").arg(CueDataLink::maxTracks));
    // The count of TRACK entries has to be checked before this call, since the overwriting would
    // happen inside it.
    const std::unique_ptr<Cd, CdDelete> cd(cue_parse_string(sheetText.utf8().constData()));
    if (!cd || cd_get_ntrack(cd.get()) < 1)
        return fail(QStringLiteral("not a cue sheet with tracks"));

    const std::vector<FileLine> lines = fileLinesOf(sheetText);
    const QDir folder = QFileInfo(path).dir();
    const CueTextReader text;
    CueSheet sheet;
    sheet.title = text(cd_get_cdtext(cd.get()), PTI_TITLE);
    sheet.performer = text(cd_get_cdtext(cd.get()), PTI_PERFORMER);
    // libcue numbers tracks from 1, so track n ends up at index n - 1 of sheet.tracks.
    for (int n = 1; n <= cd_get_ntrack(cd.get()); ++n) {
        const ::Track* t = cd_get_track(cd.get(), n);
        const char* name = t ? track_get_filename(t) : nullptr;
        if (!name || !*name)
            return fail(QStringLiteral("track %1 has no file").arg(n));
        const QString fileName = QString::fromUtf8(name);
        // Only a change of name from the track before adds a file: twelve tracks in one image
        // share one entry, while twelve files make twelve. Names in the order A, B, A give three
        // entries, so that the files stay in disc order for CueImageDrive::layOut.
        if (sheet.files.empty() || sheet.files.back().name != fileName) {
            File f;
            f.name = fileName;
            // libcue parsed the text these lines were taken from, so the names can be compared
            // directly. If several lines bear the name, the first decides the kind.
            auto line = std::find_if(lines.begin(), lines.end(),
                                     [&](const FileLine& l) { return l.name == fileName; });
            if (line == lines.end() || !line->kind)
                return fail(QStringLiteral("cannot tell what kind of file %1 is").arg(fileName));
            f.kind = *line->kind;
            QString ambiguity;
            // Only an audio file may be found under another extension, since the bytes of a data
            // file are read as they are. An empty path means several files matched; a name
            // matching none comes back as written and fails when it is opened.
            f.path = CueFileLookup::findFile(folder, line->bytes, fileName,
                                             f.kind == FileKind::Audio, &ambiguity);
            if (f.path.isEmpty())
                return fail(ambiguity);
            sheet.files.push_back(f);
        }
        Track track;
        // The file just added or the one shared with the track before; either way the last entry.
        track.file = int(sheet.files.size()) - 1;
        track.index1 = track_get_index(t, 1);
        track.index0 = track_get_index(t, 0);
        // INDEX 01 is where the layout starts the track, so there is no going on without it.
        if (track.index1 < 0)
            return fail(QStringLiteral("track %1 has no INDEX 01").arg(n));
        track.length = track_get_length(t);
        // libcue puts an INDEX 00 gap and PREGAP's silence in one field; only the latter is
        // missing from the files.
        if (track.index0 < 0)
            track.pregap = std::max(0L, track_get_zero_pre(t));
        // In sectors: a POSTGAP of 00:02:00 is 2 * 75 = 150. A negative value counts as no gap.
        track.postgap = std::max(0L, track_get_zero_post(t));
        const TrackMode mode = track_get_mode(t);
        track.audio = mode == MODE_AUDIO;
        // True where the file holds whole 2352-byte sectors. For a mode such as MODE1/2048 it is
        // false, and layOut then refuses the track unless its file is of the Audio kind.
        track.rawSectors = mode == MODE_AUDIO || mode == MODE_MODE1_RAW || mode == MODE_MODE2_RAW;
        track.preEmphasis = track_is_set_flag(t, FLAG_PRE_EMPHASIS) != 0;
        track.title = text(track_get_cdtext(t), PTI_TITLE);
        track.performer = text(track_get_cdtext(t), PTI_PERFORMER);
        sheet.tracks.push_back(track);
    }
    // A sheet that gets here has at least one track, and each track's file index is valid.
    // CueImageDrive::layOut indexes by both without checking again.
    return sheet;
}
