// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: a drive that answers with any table of contents and any CD-Text, met by the
// player's own drive code through libcdio's GNU/Linux driver and paranoia, as at start-up and
// on a disc change. The input's first bytes give the tracks (numbers, start sectors, control bits,
// sessions) and the lead-out; the rest is the CD-Text the drive returns.
#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/drive/cdiodrive.h"
#include "tests/emulated_drive/discdescription.h"
#include "tests/emulated_drive/emulateddrive.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
constexpr const char* devicePath = "/dev/brolt-fuzz-cdrom";

int sector(const uint8_t* p)
{
    return int((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) & 0x7ffff);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("BROLT_EMULATED_DRIVE", devicePath, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    DiscDescription disc;
    disc.state = DiscDescription::State::Disc;
    const int first = 1 + data[1] % 99;
    const int count = std::min(1 + data[0] % 99, 100 - first);
    disc.leadOutLsn = sector(data + 2);
    size_t at = 5;
    for (int i = 0; i < count && at + 4 <= size; ++i, at += 4) {
        DiscDescription::Track track;
        track.number = first + i;
        track.startLsn = sector(data + at);
        track.control = data[at + 3] & 0x0f;
        track.session = 1 + (data[at + 3] >> 4 & 1);
        disc.tracks.push_back(track);
    }
    if (disc.tracks.empty())
        return 0;
    EmulatedDrive::instance()->insert(disc, std::vector<uint8_t>(data + at, data + size));

    CdioDrive drive;
    if (drive.open(QString::fromLatin1(devicePath)).isEmpty() &&
        drive.status() == CdDrive::Status::Ready) {
        // Opening has read the table, the CD-Text and paranoia's view of the disc (its checks of
        // the table, a probe read per track, the byte-order vote); reads in play are the
        // image fuzzer's ground, and paranoia's verification of silence would only be slow.
        const DiscToc toc = drive.toc();
        for (const DiscToc::Track& track : toc.tracks)
            (void)toc.tmsf(int64_t(track.startLsn) * CdAudioFormat::framesPerSector);
        (void)toc.tmsf(int64_t(toc.leadOutLsn) * CdAudioFormat::framesPerSector);
    }
    drive.close();
    return 0;
}
