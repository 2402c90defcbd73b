// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/disctoc.h"
#include "player/cd_audio/drive/cddrive.h"
#include "player/cd_audio/drive/paranoiareader.h"

#include <QByteArray>
#include <cdio/cdio.h>
#include <memory>

// A disc as libcdio opened it: the handle, its table of contents with CD-Text and, on a drive,
// the paranoia reader, whose opening reads audio sectors to learn the byte order. Opening one
// takes as long as the drive needs to spin up.
class CdioDisc
{
public:
    // Opens the image or the drive at `path`; without a handle when libcdio cannot. With
    // `readDisc` false, the handle alone, at once: enough to ask a drive about its medium, with
    // no disc read (its status NoDisc, its table empty).
    CdioDisc(const QByteArray& path, bool isImage, bool readDisc = true);
    CdioDisc(const CdioDisc&) = delete;
    CdioDisc& operator=(const CdioDisc&) = delete;

    bool isOpen() const { return m_cdio != nullptr; }
    CdIo_t* cdio() const { return m_cdio.get(); }
    ParanoiaReader* paranoia() const { return m_paranoia.get(); }
    const DiscToc& toc() const { return m_toc; }
    CdDrive::Status status() const { return m_status; }

private:
    struct CdioDestroy
    {
        void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
    };

    void readToc(bool isImage);

    std::unique_ptr<CdIo_t, CdioDestroy> m_cdio;
    std::unique_ptr<ParanoiaReader> m_paranoia;
    DiscToc m_toc;
    CdDrive::Status m_status = CdDrive::Status::NoDisc;
};
