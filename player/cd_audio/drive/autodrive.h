// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/drive/cddrive.h"
#include "player/cd_audio/drive/cdiodrive.h"
#include "player/cd_audio/drive/cueimagedrive.h"

// The drive the player opens: at each open it chooses, by what the name is, between libcdio
// (drives, .bin/.cue pairs and .toc images) and the cue sheet reader (sheets over audio files,
// MOTOROLA data or several files, which libcdio 2.1.0 cannot read, and sheets with PREGAP
// silence, which it does not play), and passes everything on to the one it chose.
class AutoDrive : public CdDrive
{
public:
    // Whether the sheet reader, not libcdio, is the one for `deviceName`.
    static bool isForSheetReader(const QString& deviceName);

    QString open(const QString& deviceName) override;
    void close() override;
    bool checkMediaChanged() override;
    bool isGone() const override;
    bool isImage() const override;
    bool discLeft() override;
    void setDiscReady(std::function<void()> ready) override;
    Status status() const override;
    DiscToc toc() const override;
    bool isOpeningDisc() const override;
    bool spinsDown() const override;
    bool resume() override;
    void startReading(int lsn, bool soon) override;
    void startReadingAfter(int lsn, const char* held) override;
    ReadResult read(int lsn, int sectors, char* dest) override;
    void setAbandonCheck(std::function<bool()> abandoned) override;
    void setChecking(Checking checking) override;

private:
    CdioDrive m_cdio;
    CueImageDrive m_sheet;
    CdDrive* m_chosen = &m_cdio;
};
