// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/audiofile.h"

#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/drive/imagedatafile.h"
#include "player/cd_audio/drive/rawaudiofile.h"
#include "player/cd_audio/drive/sndaudiofile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError(const QString& path, int error)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Only words the refusal message in open(). The mask drops the container and byte order bits,
// which would keep any case from matching.
QString bitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return QStringLiteral("8-bit");
    case SF_FORMAT_PCM_16:
        return QStringLiteral("16-bit");
    case SF_FORMAT_PCM_24:
        return QStringLiteral("24-bit");
    case SF_FORMAT_PCM_32:
        return QStringLiteral("32-bit");
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return QStringLiteral("floating-point");
    default:
        return QStringLiteral("compressed");
    }
}
} // namespace

// Checks the path, opens it, checks the descriptor again, then branches on `kind`: raw data is
// wrapped as it is, while Audio goes through libsndfile and must already match the CD format. Each
// failure fills `error` and returns null; `error` is not touched on success, and must not be null.
std::unique_ptr<AudioFile> AudioFile::open(const QByteArray& localPath, CueSheet::FileKind kind,
                                           QString* error)
{
    // The decoded name is for messages; the open below uses the original bytes, so a name that
    // doesn't decode cleanly still opens.
    const QString path = QFile::decodeName(localPath);
    // A FIFO would keep the open waiting for a writer, a folder or device is no disc's audio.
    if (const QString problem = ImageDataFile::problem(localPath, true); !problem.isEmpty()) {
        *error = problem;
        return nullptr;
    }
    // Read-only, and never through a shell: the name comes from the sheet.
    // (non-blocking, so that a FIFO put there since cannot hold it either).
    const int fd = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = systemError(path, errno);
        return nullptr;
    }
    struct stat st
    {
    };
    // Looks at the open descriptor, not the path, since the path may have come to name something
    // else after the first check.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1: Not a regular file").arg(path);
        ::close(fd);
        return nullptr;
    }
    // Raw data has no header, so the length comes from the file size. The division drops an
    // incomplete last frame: at 4 bytes a frame, 4410 bytes give 1102 frames.
    if (kind != CueSheet::FileKind::Audio)
        return std::make_unique<RawAudioFile>(fd,
                                              int64_t(st.st_size) / CdAudioFormat::bytesPerFrame,
                                              kind == CueSheet::FileKind::Motorola);
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    // SF_FALSE keeps the descriptor ours: libsndfile won't close it with its handle, so the
    // failure branch closes it and SndAudioFile is given it along with the handle.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
        *error = QStringLiteral("%1: not an audio file that can be read (%2)")
                     .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        ::close(fd);
        return nullptr;
    }
    // Made before the format checks, so the returns below leave both handles to this object and
    // close nothing themselves.
    auto audio = std::make_unique<SndAudioFile>(file, fd, int64_t(info.frames));
    // A CD holds 44.1 kHz 16-bit stereo; anything else would need converting, which a CD player
    // does not do.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool sixteenBit = subtype == SF_FORMAT_PCM_16;
    if (info.samplerate != CdAudioFormat::framesPerSecond ||
        info.channels != CdAudioFormat::channels || !sixteenBit) {
        *error = QStringLiteral("%1 holds %2 Hz %3 audio in %4 channel%5, not a CD's 44100 Hz "
                                "16-bit stereo")
                     .arg(path)
                     .arg(info.samplerate)
                     .arg(bitsOf(info.format))
                     .arg(info.channels)
                     .arg(info.channels == 1 ? QString() : QStringLiteral("s"));
        return nullptr;
    }
    // SF_COUNT_MAX is libsndfile's mark for a length it can't tell; taken as a count, it would
    // make the track all but endless.
    if (info.frames <= 0 || info.frames == SF_COUNT_MAX) {
        *error = QStringLiteral("%1: does not say how long its audio is").arg(path);
        return nullptr;
    }
    return audio;
}
