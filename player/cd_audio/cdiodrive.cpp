// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cdiodrive.h"

#include "player/cd_audio/cdiolog.h"
#include "player/cd_audio/cdtext.h"

#include <QFile>
#include <QFileInfo>
#include <cdio/cdtext.h>
#include <cdio/mmc.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int readSpeed = 4; // gentle enough for paranoia's re-reads, fast enough to stay ahead

QString cdText(cdtext_t* text, cdtext_field_t field, track_t track)
{
    return CdText::field(text ? cdtext_get_const(text, field, track) : nullptr);
}
} // namespace

CdioDrive::CdioDrive()
{
    CdioLog::install();
}

CdioDrive::~CdioDrive()
{
    close();
}

QString CdioDrive::open(const QString& deviceName)
{
    std::lock_guard lock(m_mutex);
    QString path = deviceName;
    if (path.isEmpty()) {
        char* device = cdio_get_default_device(nullptr);
        path = device ? QString::fromLocal8Bit(device) : QStringLiteral("/dev/cdrom");
        cdio_free(device);
    }
    // The system's own words for a missing or forbidden device file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);

    const QFileInfo info(path);
    m_isImage = info.isFile();
    m_openPath = path;
    if (m_isImage && info.suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) == 0) {
        QString error;
        m_openPath = m_link.prepare(path, &error);
        if (m_openPath.isEmpty())
            return error;
    } else if (m_isImage && info.suffix().compare(QLatin1String("toc"), Qt::CaseInsensitive) == 0) {
        QString error;
        m_openPath = m_tocPaths.prepare(path, &error);
        if (m_openPath.isEmpty())
            return error;
    }
    if (!reopen()) {
        m_link.release();
        m_tocPaths.release();
        return QStringLiteral("Unknown error code");
    }
    return {};
}

bool CdioDrive::reopen()
{
    m_paranoia.reset();
    m_cdio.reset(cdio_open(QFile::encodeName(m_openPath).constData(),
                           m_isImage ? DRIVER_UNKNOWN : DRIVER_DEVICE));
    if (!m_cdio)
        return false;
    readToc();
    if (!m_isImage)
        cdio_get_media_changed(m_cdio.get()); // the disc just read is no change
    m_nextLsn = -1;
    m_speedSet = false;
    return true;
}

void CdioDrive::readToc()
{
    m_toc = DiscToc();
    CdIo_t* cdio = m_cdio.get();
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        m_status = !m_isImage && mmc_get_tray_status(cdio) == 1 ? Status::TrayOpen : Status::NoDisc;
        return;
    }
    cdtext_t* text = cdio_get_cdtext(cdio);
    m_toc.title = cdText(text, CDTEXT_FIELD_TITLE, 0);
    m_toc.performer = cdText(text, CDTEXT_FIELD_PERFORMER, 0);
    for (track_t t = first; t < first + count; ++t) {
        DiscToc::Track track;
        track.number = t;
        track.startLsn = cdio_get_track_lsn(cdio, t);
        track.audio = cdio_get_track_format(cdio, t) == TRACK_FORMAT_AUDIO;
        track.title = cdText(text, CDTEXT_FIELD_TITLE, t);
        track.performer = cdText(text, CDTEXT_FIELD_PERFORMER, t);
        m_toc.tracks.push_back(track);
    }
    m_toc.leadOutLsn = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (lsn_t lastSession = 0; cdio_get_last_session(cdio, &lastSession) == DRIVER_OP_SUCCESS)
        m_toc.endAudioBeforeSession(lastSession);
    m_status = Status::Ready;
    // An image reads exactly as stored, and paranoia would hide a short read of a truncated data
    // file behind stale data; only drives need its corrections.
    if (m_isImage)
        return;
    m_paranoia = std::make_unique<ParanoiaReader>(cdio);
    if (!m_paranoia->isValid())
        m_paranoia.reset();
}

void CdioDrive::close()
{
    std::lock_guard lock(m_mutex);
    m_paranoia.reset();
    m_cdio.reset();
    m_link.release();
    m_tocPaths.release();
    m_toc = DiscToc();
    m_status = Status::NoDisc;
}

bool CdioDrive::checkMediaChanged()
{
    // A read in progress holds the drive; the next poll will see the change.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !m_cdio || m_isImage)
        return false;
    if (!m_changePending && cdio_get_media_changed(m_cdio.get()) <= 0)
        return false;
    m_changePending = false;
    // libcdio keeps the table it read first; a fresh handle reads the new disc.
    if (!reopen()) {
        m_toc = DiscToc();
        m_status = Status::NotReady;
    }
    return true;
}

CdDrive::Status CdioDrive::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

DiscToc CdioDrive::toc() const
{
    std::lock_guard lock(m_mutex);
    return m_toc;
}

void CdioDrive::startReading(int lsn)
{
    std::lock_guard lock(m_mutex);
    if (!m_cdio)
        return;
    if (!m_speedSet && !m_isImage) {
        if (m_paranoia)
            m_paranoia->setSpeed(readSpeed);
        else
            cdio_set_speed(m_cdio.get(), readSpeed);
        m_speedSet = true;
    }
    if (m_paranoia)
        m_paranoia->seek(lsn);
    m_nextLsn = lsn;
}

void CdioDrive::setAbandonCheck(std::function<bool()> abandoned)
{
    std::lock_guard lock(m_mutex);
    m_abandoned = std::move(abandoned);
}

CdDrive::ReadResult CdioDrive::read(int lsn, int sectors, char* dest)
{
    std::lock_guard lock(m_mutex);
    if (!m_cdio)
        return ReadResult::NoDisc;
    bool ok = true;
    if (m_paranoia) {
        if (lsn != m_nextLsn)
            m_paranoia->seek(lsn);
        for (int i = 0; i < sectors; ++i) {
            // Each sector may cost paranoia a whole verified step of reading.
            if (i > 0 && m_abandoned && m_abandoned()) {
                m_nextLsn = -1;
                return ReadResult::Ok;
            }
            ok = m_paranoia->readSector(dest + i * CDIO_CD_FRAMESIZE_RAW) && ok;
        }
    } else {
        ok = cdio_read_audio_sectors(m_cdio.get(), dest, lsn, sectors) == DRIVER_OP_SUCCESS;
        if (!ok)
            std::memset(dest, 0, size_t(sectors) * CDIO_CD_FRAMESIZE_RAW);
    }
    m_nextLsn = lsn + sectors;
    if (ok)
        return ReadResult::Ok;
    // An image has no scratches: a sector it cannot give is past the end of its data.
    if (m_isImage)
        return ReadResult::EndOfData;
    if (cdio_get_media_changed(m_cdio.get()) > 0) {
        m_changePending = true; // for the next poll, which would no longer see it
        return ReadResult::NoDisc;
    }
    return ReadResult::Unreadable;
}
