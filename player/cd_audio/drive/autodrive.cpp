// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/autodrive.h"

#include "player/cd_audio/drive/cuesheet.h"
#include "player/cd_audio/drive/cuesheettext.h"

#include <QFileInfo>
#include <algorithm>

bool AutoDrive::isForSheetReader(const QString& deviceName)
{
    const QFileInfo info(deviceName);
    if (!info.isFile() || info.suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) != 0)
        return false;
    QString error;
    const std::optional<CueSheetText> text = CueSheetText::read(deviceName, &error);
    if (!text)
        return false; // libcdio says what is wrong with it
    // libcdio 2.1.0 finds its last track's entry by the count of tracks less the first track's
    // number: a sheet whose numbers start above its count (TRACK 81 alone) has it write before
    // its table. The sheet reader numbers tracks by their order and takes such a sheet safely.
    if (text->firstTrackNumber() > text->trackLines())
        return true;
    // A sheet over one BINARY file stays with libcdio, which has always read those, and so does
    // one whose FILE lines name no kind libcue knows.
    std::optional<QString> binary;
    for (const CueSheet::FileLine& line : CueSheet::fileLines(*text)) {
        if (!line.kind)
            continue;
        if (*line.kind != CueSheet::FileKind::Binary || (binary && *binary != line.name))
            return true;
        binary = line.name;
    }
    // Unless it has PREGAP silence (as image tools write before the songs of a mixed-mode disc):
    // libcdio keeps its length but neither plays it nor counts it in the disc's positions, so
    // that every later track would start early. The sheet reader lays it out as over audio files.
    if (!binary || !text->hasPregapLines())
        return false;
    QString unread;
    const std::optional<CueSheet> sheet = CueSheet::read(*text, deviceName, &unread);
    return sheet && std::any_of(sheet->tracks.begin(), sheet->tracks.end(),
                                [](const CueSheet::Track& track) { return track.pregap > 0; });
}

QString AutoDrive::open(const QString& deviceName)
{
    m_chosen->close();
    m_chosen = isForSheetReader(deviceName) ? static_cast<CdDrive*>(&m_sheet) : &m_cdio;
    return m_chosen->open(deviceName);
}

void AutoDrive::close()
{
    m_chosen->close();
}

bool AutoDrive::checkMediaChanged()
{
    return m_chosen->checkMediaChanged();
}

bool AutoDrive::isGone() const
{
    return m_chosen->isGone();
}

bool AutoDrive::isImage() const
{
    return m_chosen->isImage();
}

bool AutoDrive::discLeft()
{
    return m_chosen->discLeft();
}

void AutoDrive::setDiscReady(std::function<void()> ready)
{
    // Set once the device opens, and kept by both for whichever the next open chooses.
    m_cdio.setDiscReady(ready);
    m_sheet.setDiscReady(std::move(ready));
}

CdDrive::Status AutoDrive::status() const
{
    return m_chosen->status();
}

DiscToc AutoDrive::toc() const
{
    return m_chosen->toc();
}

bool AutoDrive::isOpeningDisc() const
{
    return m_chosen->isOpeningDisc();
}

bool AutoDrive::spinsDown() const
{
    return m_chosen->spinsDown();
}

bool AutoDrive::resume()
{
    return m_chosen->resume();
}

void AutoDrive::startReading(int lsn, bool soon)
{
    m_chosen->startReading(lsn, soon);
}

void AutoDrive::startReadingAfter(int lsn, const char* held)
{
    m_chosen->startReadingAfter(lsn, held);
}

CdDrive::ReadResult AutoDrive::read(int lsn, int sectors, char* dest)
{
    return m_chosen->read(lsn, sectors, dest);
}

void AutoDrive::setChecking(Checking checking)
{
    m_chosen->setChecking(checking);
}

void AutoDrive::setAbandonCheck(std::function<bool()> abandoned)
{
    m_cdio.setAbandonCheck(abandoned);
    m_sheet.setAbandonCheck(std::move(abandoned));
}
