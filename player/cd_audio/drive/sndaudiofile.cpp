// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/sndaudiofile.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <QtEndian>
#include <algorithm>
#include <unistd.h>

// Decodes stretches of frames into little-endian 16-bit samples, seeking only when a read does not
// start where the last one ended. A failed seek, a short read or a decoder error sets m_failed for
// good, and later reads return 0.
SndAudioFile::SndAudioFile(SNDFILE* file, int fd, int64_t frames)
    : m_file(file), m_fd(fd), m_frames(frames)
{
}

SndAudioFile::~SndAudioFile()
{
    // Closed before the descriptor, which the decoder reads through.
    sf_close(m_file);
    ::close(m_fd);
}

int64_t SndAudioFile::read(int64_t frame, int64_t count, char* dest)
{
    if (m_failed || frame >= m_frames)
        return 0;
    // Clipped so that the end of the file does not pass for a cut stream: of 100 frames, 20 asked
    // for at 90 become 10.
    count = std::min(count, m_frames - frame);
    if (frame != m_next) {
        if (sf_seek(m_file, sf_count_t(frame), SEEK_SET) != sf_count_t(frame)) {
            m_failed = true;
            return 0;
        }
        m_next = frame;
    }
    m_samples.resize(size_t(count) * CdAudioFormat::channels);
    const sf_count_t got = sf_readf_short(m_file, m_samples.data(), sf_count_t(count));
    // A decoder that met a damaged frame may go on with whatever follows; what is heard stops
    // there instead.
    if (got < count || sf_error(m_file) != SF_ERR_NO_ERROR)
        m_failed = true;
    const int64_t frames = got > 0 ? int64_t(got) : 0;
    m_next += frames;
    qToLittleEndian<qint16>(m_samples.data(), frames * CdAudioFormat::channels, dest);
    return frames;
}
