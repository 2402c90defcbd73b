// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cueimagedrive.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <algorithm>
#include <cstring>

using CdAudioFormat::bytesPerFrame;
using CdAudioFormat::framesPerSector;

namespace {
// A disc's table counts minutes in a byte; nothing longer than that is a disc.
constexpr int64_t maxSectors = int64_t(255) * 60 * CdAudioFormat::sectorsPerSecond;
} // namespace

// Closing first means that a failed open leaves the drive with no disc. The string returned is
// empty on success and otherwise says what went wrong.
QString CueImageDrive::open(const QString& sheetPath)
{
    close();
    QString error;
    const std::optional<CueSheet> sheet = CueSheet::read(sheetPath, &error);
    if (!sheet)
        return error;
    // The files are opened into a local vector before the lock is taken, so status(), toc() and
    // read() need not wait for it. Until the layout is done they find no disc.
    std::vector<std::unique_ptr<AudioFile>> files;
    for (const CueSheet::File& file : sheet->files) {
        files.push_back(AudioFile::open(file.path, file.kind, &error));
        if (!files.back())
            return error;
    }
    std::lock_guard lock(m_mutex);
    // The vector keeps the order of the sheet's files, because Track::file and Stretch::file are
    // both indexes into it. layOut needs it in place to ask for lengths.
    m_files = std::move(files);
    error = layOut(*sheet);
    // layOut may stop halfway with some stretches and tracks already stored. They are dropped with
    // the files, so that status() does not report a half-built disc as ready.
    if (!error.isEmpty()) {
        m_files.clear();
        m_stretches.clear();
        m_toc = DiscToc();
        return QStringLiteral("%1: %2").arg(sheetPath, error);
    }
    return {};
}

// Called with m_mutex held and m_files matching sheet.files one to one. It walks the tracks in
// order, appending stretches so that each begins where the last ended, which the search in read()
// relies on. Empty stretches are not stored.
QString CueImageDrive::layOut(const CueSheet& sheet)
{
    m_stretches.clear();
    m_toc = DiscToc();
    int64_t disc = 0; // frames laid out so far
    int file = -1;
    int64_t fileAt = 0; // frames of `file` laid out so far
    const auto fileUpTo = [&](int64_t end) {
        if (end > fileAt) {
            m_stretches.push_back({disc, end - fileAt, file, fileAt});
            disc += end - fileAt;
            fileAt = end;
        }
    };
    const auto silence = [&](int64_t frames) {
        if (frames > 0) {
            m_stretches.push_back({disc, frames, -1, 0});
            disc += frames;
        }
    };
    for (size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CueSheet::Track& t = sheet.tracks[i];
        const int number = int(i) + 1;
        const CueSheet::File& f = sheet.files[size_t(t.file)];
        // On a change of file, what is left of the old one is laid out first, so the end of its
        // last track is kept. The new file then starts at its own frame 0.
        if (t.file != file) {
            if (file >= 0)
                fileUpTo(m_files[size_t(file)]->frames());
            file = t.file;
            fileAt = 0;
        }
        const int64_t fileFrames = m_files[size_t(file)]->frames();
        // The timeline counts frames of a 2352-byte sector, so a data file with shorter sectors,
        // such as MODE1/2048, has no place on it.
        if (f.kind != CueSheet::FileKind::Audio && !t.rawSectors)
            return QStringLiteral("track %1 is not of 2352-byte sectors").arg(number);
        const int64_t start = int64_t(t.index1) * framesPerSector;
        // fileAt is the previous track's start, or its end if a POSTGAP followed it. Equal starts
        // pass here and are caught by the sector comparison below, unless a PREGAP parts them.
        if (start < fileAt)
            return QStringLiteral("track %1 starts before the track before it").arg(number);
        if (start >= fileFrames)
            return QStringLiteral("track %1 starts past the end of %2").arg(number).arg(f.name);
        // Samples before INDEX 01 go to the disc ahead of this track's start. With INDEX 01 at
        // sector 15000 of a single file, the file is laid out up to there and track 2 gets
        // startLsn 15000. PREGAP silence follows those samples and moves the start on.
        fileUpTo(start);
        silence(int64_t(t.pregap) * framesPerSector);
        // Checked before the division's result is narrowed to int below.
        if (disc / framesPerSector > maxSectors)
            return QStringLiteral("longer than a disc");

        DiscToc::Track track;
        track.number = number;
        // A file whose length is no whole number of sectors leaves the next track's first
        // samples inside a sector; the track starts with that sector.
        track.startLsn = int(disc / framesPerSector);
        // Rounding down can put two tracks in one sector: after a file of 300 frames, track 2
        // would start in sector 0 as track 1 does. Starts in the table must strictly rise.
        if (!m_toc.tracks.empty() && track.startLsn <= m_toc.tracks.back().startLsn)
            return QStringLiteral("track %1 starts where track %2 does")
                .arg(number)
                .arg(number - 1);
        track.audio = t.audio;
        track.preEmphasis = t.preEmphasis;
        track.title = t.title;
        track.performer = t.performer;
        m_toc.tracks.push_back(track);

        if (t.postgap > 0) {
            // The track's own samples must end before its silence begins. The sheet's length may
            // run past the file, hence the clamp; its bounds are in order because start was found
            // to be below fileFrames. Samples between this end and the next track's INDEX 01
            // follow the silence.
            const int64_t end =
                t.length >= 0 ? start + int64_t(t.length) * framesPerSector : fileFrames;
            fileUpTo(std::clamp(end, start, fileFrames));
            silence(int64_t(t.postgap) * framesPerSector);
        }
    }
    fileUpTo(m_files[size_t(file)]->frames());
    // Rounded up, so that a last partial sector still counts: 1,000,000 frames make 1701 sectors
    // of 588 frames.
    const int64_t sectors = (disc + framesPerSector - 1) / framesPerSector;
    if (sectors > maxSectors)
        return QStringLiteral("longer than a disc");
    m_toc.leadOutLsn = int(sectors);
    m_toc.title = sheet.title;
    m_toc.performer = sheet.performer;
    return {};
}

void CueImageDrive::close()
{
    std::lock_guard lock(m_mutex);
    m_stretches.clear();
    m_files.clear();
    m_toc = DiscToc();
}

CdDrive::Status CueImageDrive::status() const
{
    std::lock_guard lock(m_mutex);
    // The table alone tells whether a disc is in: open fills it last and close empties it.
    return m_toc.isEmpty() ? Status::NoDisc : Status::Ready;
}

DiscToc CueImageDrive::toc() const
{
    std::lock_guard lock(m_mutex);
    // A copy made under the lock, which stays valid for the caller after a close().
    return m_toc;
}

CdDrive::ReadResult CueImageDrive::read(int lsn, int sectors, char* dest)
{
    std::lock_guard lock(m_mutex);
    if (m_toc.isEmpty())
        return ReadResult::NoDisc;
    // Zeros stand for silent stretches and for the tail of a last sector that the samples do not
    // fill, so the loop below writes file samples only.
    std::memset(dest, 0, size_t(sectors) * CdAudioFormat::bytesPerSector);
    if (lsn < 0 || sectors < 0 || int64_t(lsn) + sectors > m_toc.leadOutLsn)
        return ReadResult::EndOfData;
    const int64_t from = int64_t(lsn) * framesPerSector;
    const int64_t to = from + int64_t(sectors) * framesPerSector;
    // Finds the first stretch that ends after `from`. With stretches at 0 to 1000 and 1000 to
    // 5000, frame 588 gives the first and frame 1176 the second.
    auto stretch = std::upper_bound(
        m_stretches.begin(), m_stretches.end(), from,
        [](int64_t frame, const Stretch& s) { return frame < s.discFrame + s.frames; });
    for (; stretch != m_stretches.end() && stretch->discFrame < to; ++stretch) {
        if (stretch->file < 0)
            continue; // silence: already zeros
        // Only the overlap of stretch and request is read. If one file ends at disc frame
        // 1,000,000 and the next begins there, sector 1700 (from frame 999,600) takes 400 frames
        // from the first and 188 from the second, written 400 frames into dest.
        const int64_t begin = std::max(from, stretch->discFrame);
        const int64_t end = std::min(to, stretch->discFrame + stretch->frames);
        const int64_t got = m_files[size_t(stretch->file)]->read(
            stretch->fileFrame + (begin - stretch->discFrame), end - begin,
            dest + (begin - from) * bytesPerFrame);
        // Like a cut-short image: what the file cannot give is the end of the disc's data.
        if (got < end - begin)
            return ReadResult::EndOfData;
    }
    return ReadResult::Ok;
}
