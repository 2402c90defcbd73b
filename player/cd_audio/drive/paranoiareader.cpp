// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/paranoiareader.h"

#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/drive/unitready.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {
// Paranoia reports through a callback without user data; reads happen on one thread at a time.
// Only a skip is a loss: a read error comes for any short read of paranoia's read-ahead, also
// for one it then retries with success. The skip's position is in 16-bit words, and the sector
// it falls in may be returned by this call or a later one.
thread_local long skippedWord = -1;

void noteRead(long word, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_SKIP)
        skippedWord = word;
}

constexpr long wordsPerSector = CdAudioFormat::bytesPerSector / 2;
constexpr int maxRetries = 5;
// Paranoia's default assumes a drive cache of 1200 sectors and, to verify past it, reads 16 s
// ahead and reads it again before the first sector comes back (8 s at 4x, and again after every
// seek). A player verifies in steps of two seconds instead, with reads that overlap by a few
// sectors: that still places jittered reads sample-exact and catches a sector read wrong once.
// Right after a seek, with nothing in hand, the first three seconds are verified in steps of one
// second, so that the first sectors come back after two short steps instead of two long ones.
// (Checking them by overlap alone came a step sooner, but on a drive that jitters the sound
// slipped where verifying took over.)
struct Step
{
    int fromSector; // sectors since the seek
    int readAhead;
};
constexpr long overlapSectors = 4;
constexpr int fullMode = PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP;
constexpr Step steps[] = {{0, 75}, {225, 150}};

thread_local ParanoiaReader* current = nullptr; // the reader whose sector is being read

} // namespace

ParanoiaReader::ParanoiaReader(CdIo_t* cdio)
{
    m_drive.reset(cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr));
    if (!m_drive)
        return;
    cdio_cddap_verbose_set(m_drive.get(), CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
    if (cdio_cddap_open(m_drive.get()) != 0) {
        m_drive.reset();
        return;
    }
    m_read = m_drive->read_audio;
    m_drive->read_audio = &ParanoiaReader::readAudio;
    m_paranoia.reset(cdio_paranoia_init(m_drive.get()));
    if (!m_paranoia)
        return;
    cdio_paranoia_modeset(m_paranoia.get(), fullMode);
    cdio_paranoia_overlapset(m_paranoia.get(), overlapSectors);
    setStep(0);
}

long ParanoiaReader::readAudio(cdrom_drive_t* drive, void* buffer, lsn_t begin, long sectors)
{
    ParanoiaReader* reader = current;
    if (!reader || !reader->m_read)
        return -1;
    if (reader->m_gone || reader->m_changed || reader->m_transport || reader->m_notReady ||
        (reader->m_abandoned && *reader->m_abandoned && (*reader->m_abandoned)())) {
        errno = ENOMEDIUM; // the one failure paranoia gives up on at once
        return -1;
    }
    const long read = reader->m_read(drive, buffer, begin, sectors);
    if (read >= sectors)
        return read;
    // Paranoia would try a dead descriptor again and again, as it does a scratch: ask the drive
    // whether it is still there, ready, and holds the same disc. TEST UNIT READY first: a drive
    // whose transport fails answers it with no sense data after its time-out, where the kernel's
    // media-change check would wait out several of them and then report a change.
    switch (UnitReady::ask(drive->p_cdio)) {
    case UnitReady::Answer::Ready:
        // A scratch leaves the drive ready; a disc swapped between two reads does too.
        reader->m_changed = cdio_get_media_changed(drive->p_cdio) > 0;
        break;
    case UnitReady::Answer::NoMedium:
        reader->m_changed = true; // taken out, its change seen first by another program
        break;
    case UnitReady::Answer::NotReady:
        reader->m_notReady = true;
        break;
    case UnitReady::Answer::Silent:
        reader->m_transport = true;
        break;
    case UnitReady::Answer::Gone:
        reader->m_gone = true;
        break;
    }
    if (reader->m_gone || reader->m_changed || reader->m_transport || reader->m_notReady) {
        errno = ENOMEDIUM;
        return -1;
    }
    return read;
}

void ParanoiaReader::setStep(int sinceSeek)
{
    for (const Step& step : steps) {
        if (step.fromSector == sinceSeek)
            cdio_paranoia_cachemodel_size(m_paranoia.get(), step.readAhead);
    }
}

void ParanoiaReader::setOverlapOnly(bool overlapOnly)
{
    cdio_paranoia_modeset(m_paranoia.get(), overlapOnly ? PARANOIA_MODE_OVERLAP : fullMode);
}

void ParanoiaReader::setSpeed(int speed)
{
    if (m_drive)
        cdio_cddap_speed_set(m_drive.get(), speed);
}

void ParanoiaReader::seek(int lsn, bool soon)
{
    cdio_paranoia_seek(m_paranoia.get(), lsn, SEEK_SET);
    m_sinceSeek = soon ? 0 : steps[std::size(steps) - 1].fromSector;
    setStep(m_sinceSeek);
    m_sector = lsn;
    skippedWord = -1;
}

bool ParanoiaReader::readSector(char* dest, const std::function<bool()>& abandoned)
{
    current = this;
    m_abandoned = &abandoned;
    m_transport = false;
    m_notReady = false;
    const int16_t* data = cdio_paranoia_read_limited(m_paranoia.get(), noteRead, maxRetries);
    m_abandoned = nullptr;
    current = nullptr;
    const long sector = m_sector++;
    setStep(++m_sinceSeek);
    if (!data) {
        std::memset(dest, 0, CdAudioFormat::bytesPerSector);
        return false;
    }
    std::memcpy(dest, data, CdAudioFormat::bytesPerSector);
    if (skippedWord < 0 || skippedWord / wordsPerSector > sector)
        return true;
    skippedWord = -1;
    return false;
}

bool ParanoiaReader::readRaw(int lsn, int sectors, char* dest,
                             const std::function<bool()>& abandoned)
{
    if (!m_drive)
        return false;
    current = this;
    m_abandoned = &abandoned;
    m_transport = false;
    m_notReady = false;
    const long read = readAudio(m_drive.get(), dest, lsn, sectors);
    m_abandoned = nullptr;
    current = nullptr;
    return read >= sectors;
}
