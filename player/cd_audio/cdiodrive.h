// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/cddrive.h"
#include "player/cd_audio/cuedatalink.h"
#include "player/cd_audio/paranoiareader.h"
#include "player/cd_audio/tocdatapaths.h"

#include <cdio/cdio.h>
#include <memory>
#include <mutex>

// A real drive or a disc image (.cue/.bin, .toc), through libcdio: opened read-only and
// non-blocking so that it opens with no disc and shares the drive. A drive's audio is read
// through paranoia (plain sector reads where paranoia cannot run); an image's with plain reads.
class CdioDrive : public CdDrive
{
public:
    CdioDrive();
    ~CdioDrive() override;

    QString open(const QString& deviceName) override;
    void close() override;
    bool checkMediaChanged() override;
    Status status() const override;
    DiscToc toc() const override;
    void startReading(int lsn) override;
    ReadResult read(int lsn, int sectors, char* dest) override;
    void setAbandonCheck(std::function<bool()> abandoned) override;

private:
    struct CdioDestroy
    {
        void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
    };

    bool reopen();
    void readToc();

    mutable std::mutex m_mutex; // the reader thread and the UI thread share the handle
    QString m_openPath;
    bool m_isImage = false;
    CueDataLink m_link;
    TocDataPaths m_tocPaths;
    std::unique_ptr<CdIo_t, CdioDestroy> m_cdio;
    std::unique_ptr<ParanoiaReader> m_paranoia;
    DiscToc m_toc;
    Status m_status = Status::NoDisc;
    int m_nextLsn = -1;
    bool m_speedSet = false;
    bool m_changePending = false;
    std::function<bool()> m_abandoned;
};
