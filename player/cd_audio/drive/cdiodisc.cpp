// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cdiodisc.h"

#include "player/cd_audio/drive/cdtext.h"

#include <cdio/cdtext.h>
#include <cdio/mmc.h>

namespace {
QString cdText(cdtext_t* text, cdtext_field_t field, track_t track)
{
    return CdText::field(text ? cdtext_get_const(text, field, track) : nullptr);
}
} // namespace

CdioDisc::CdioDisc(const QByteArray& path, bool isImage, bool readDisc)
    : m_cdio(cdio_open(path.constData(), isImage ? DRIVER_UNKNOWN : DRIVER_DEVICE))
{
    if (!m_cdio || !readDisc)
        return;
    readToc(isImage);
    if (!isImage)
        cdio_get_media_changed(m_cdio.get()); // the disc just read is no change
}

void CdioDisc::readToc(bool isImage)
{
    CdIo_t* cdio = m_cdio.get();
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        m_status = !isImage && mmc_get_tray_status(cdio) == 1 ? CdDrive::Status::TrayOpen
                                                              : CdDrive::Status::NoDisc;
        return;
    }
    cdtext_t* text = cdio_get_cdtext(cdio);
    m_toc.title = cdText(text, CDTEXT_FIELD_TITLE, 0);
    m_toc.performer = cdText(text, CDTEXT_FIELD_PERFORMER, 0);
    for (track_t t = first; t < first + count; ++t) {
        DiscToc::Track track;
        track.number = t;
        track.startLsn = cdio_get_track_lsn(cdio, t);
        track.audio = cdio_get_track_format(cdio, t) == TRACK_FORMAT_AUDIO;
        // Control bit 0x1 of the table; for images a cue's FLAGS PRE or a .toc's PRE_EMPHASIS.
        track.preEmphasis =
            track.audio && cdio_get_track_preemphasis(cdio, t) == CDIO_TRACK_FLAG_TRUE;
        track.title = cdText(text, CDTEXT_FIELD_TITLE, t);
        track.performer = cdText(text, CDTEXT_FIELD_PERFORMER, t);
        m_toc.tracks.push_back(track);
    }
    m_toc.leadOutLsn = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (lsn_t lastSession = 0; cdio_get_last_session(cdio, &lastSession) == DRIVER_OP_SUCCESS)
        m_toc.endAudioBeforeSession(lastSession);
    m_status = CdDrive::Status::Ready;
    // An image reads exactly as stored, and paranoia would hide a short read of a truncated data
    // file behind stale data; only drives need its corrections.
    if (isImage)
        return;
    m_paranoia = std::make_unique<ParanoiaReader>(cdio);
    if (!m_paranoia->isValid())
        m_paranoia.reset();
}
