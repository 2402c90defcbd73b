// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/rawaudiofile.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

using CdAudioFormat::bytesPerFrame;

// Reads frames at a given position from a descriptor it owns and closes, and swaps big-endian
// samples to little-endian. pread takes the position with each call, so reads may come in whatever
// order.
RawAudioFile::RawAudioFile(int fd, int64_t frames, bool bigEndian)
    : m_fd(fd), m_frames(frames), m_bigEndian(bigEndian)
{
}

RawAudioFile::~RawAudioFile()
{
    ::close(m_fd);
}

int64_t RawAudioFile::read(int64_t frame, int64_t count, char* dest)
{
    const int64_t wanted = count * bytesPerFrame;
    int64_t got = 0;
    while (got < wanted) {
        const ssize_t n =
            ::pread(m_fd, dest + got, size_t(wanted - got), off_t(frame * bytesPerFrame + got));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or an error ends the loop; the bytes read before it still count, less a
        // partial frame at the end.
        if (n <= 0)
            break;
        got += n;
    }
    if (m_bigEndian) {
        for (int64_t i = 0; i + 1 < got; i += 2)
            std::swap(dest[i], dest[i + 1]);
    }
    return got / bytesPerFrame;
}
