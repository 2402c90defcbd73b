// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/paranoiareader.h"

#include "player/cd_audio/cdaudioformat.h"

#include <cstring>

namespace {
// Paranoia reports through a callback without user data; reads happen on one thread at a time.
thread_local bool readFailed = false;

void noteRead(long, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP)
        readFailed = true;
}

constexpr int maxRetries = 5;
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
    if (m_paranoia)
        cdio_paranoia_modeset(m_paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
}

void ParanoiaReader::setSpeed(int speed)
{
    if (m_drive)
        cdio_cddap_speed_set(m_drive.get(), speed);
}

void ParanoiaReader::seek(int lsn)
{
    cdio_paranoia_seek(m_paranoia.get(), lsn, SEEK_SET);
}

bool ParanoiaReader::readSector(char* dest)
{
    readFailed = false;
    const int16_t* data = cdio_paranoia_read_limited(m_paranoia.get(), noteRead, maxRetries);
    if (!data || readFailed) {
        std::memset(dest, 0, CdAudioFormat::bytesPerSector);
        return false;
    }
    std::memcpy(dest, data, CdAudioFormat::bytesPerSector);
    return true;
}
