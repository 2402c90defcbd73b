// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/paranoiareader.h"

#include "player/cd_audio/cdaudioformat.h"

#include <cstring>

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
// seek). A player verifies in steps of a second instead, and with reads that overlap by a few
// sectors: that still places jittered reads sample-exact and catches a sector read wrong once,
// at about two and a half times the audio read.
constexpr int readAheadSectors = 75;
constexpr long overlapSectors = 4;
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
    m_paranoia.reset(cdio_paranoia_init(m_drive.get()));
    if (!m_paranoia)
        return;
    cdio_paranoia_modeset(m_paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    cdio_paranoia_cachemodel_size(m_paranoia.get(), readAheadSectors);
    cdio_paranoia_overlapset(m_paranoia.get(), overlapSectors);
}

void ParanoiaReader::setSpeed(int speed)
{
    if (m_drive)
        cdio_cddap_speed_set(m_drive.get(), speed);
}

void ParanoiaReader::seek(int lsn)
{
    cdio_paranoia_seek(m_paranoia.get(), lsn, SEEK_SET);
    m_sector = lsn;
    skippedWord = -1;
}

bool ParanoiaReader::readSector(char* dest)
{
    const int16_t* data = cdio_paranoia_read_limited(m_paranoia.get(), noteRead, maxRetries);
    const long sector = m_sector++;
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
