// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: a cue sheet or a cdrdao .toc of any content opened as a disc, by the drive
// the player chooses for it, its table of contents read and its tracks' first and last sectors
// read, as the player does at start-up and in play. The first byte chooses the kind of sheet; the
// rest is the sheet. The sheets may name raw data files and FLAC and WAVE files of CD audio (and
// a mono one) in the folder.
#include "player/cd_audio/drive/autodrive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <sndfile.h>
#include <vector>

namespace {
QString folder()
{
    // One private folder for the whole run, with data files the sheets can name.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("brolt-fuzz-XXXXXX")));
    static const bool filled = [] {
        QByteArray audio(3 * 75 * 2352, '\0');
        std::srand(1);
        for (char& c : audio)
            c = char(std::rand());
        for (const char* name : {"disc.bin", "good.bin", "other.bin"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            if (!f.open(QIODevice::WriteOnly) || f.write(audio) != audio.size())
                std::abort();
        }
        const struct
        {
            const char* name;
            int format;
            int channels;
        } files[] = {{"disc.flac", SF_FORMAT_FLAC, 2},
                     {"good.flac", SF_FORMAT_FLAC, 2},
                     {"disc.wav", SF_FORMAT_WAV, 2},
                     {"mono.wav", SF_FORMAT_WAV, 1}};
        for (const auto& file : files) {
            SF_INFO info{};
            info.samplerate = 44100;
            info.channels = file.channels;
            info.format = file.format | SF_FORMAT_PCM_16;
            SNDFILE* out =
                sf_open(QFile::encodeName(dir.filePath(QString::fromLatin1(file.name))).constData(),
                        SFM_WRITE, &info);
            if (!out)
                std::abort();
            const sf_count_t frames = audio.size() / 2 / file.channels;
            sf_writef_short(out, reinterpret_cast<const short*>(audio.constData()), frames);
            sf_close(out);
        }
        return true;
    }();
    (void)filled;
    return dir.path();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString path = QDir(folder()).filePath((data[0] & 1) ? QStringLiteral("disc.toc")
                                                               : QStringLiteral("disc.cue"));
    {
        QFile sheet(path);
        if (!sheet.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        sheet.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    AutoDrive drive;
    if (drive.open(path).isEmpty() && drive.status() == CdDrive::Status::Ready) {
        const DiscToc toc = drive.toc();
        std::vector<char> buffer(4 * 2352);
        for (const DiscToc::Track& track : toc.tracks) {
            for (int lsn :
                 {track.startLsn, track.startLsn + 1, toc.leadOutLsn - 1, toc.leadOutLsn}) {
                if (lsn < 0 || lsn > 400000)
                    continue;
                drive.startReading(lsn, true);
                (void)drive.read(lsn, 4, buffer.data());
            }
            (void)toc.tmsf(int64_t(track.startLsn) * CdAudioFormat::framesPerSector);
        }
    }
    drive.close();
    QFile::remove(path);
    return 0;
}
