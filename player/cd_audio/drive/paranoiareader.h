// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <functional>
#include <memory>

// Error-correcting sequential reads through libcdio-paranoia on an open libcdio handle, in the
// short steps a player needs: verified, retried within a bound; what paranoia gives up on is given
// as its best guess, and a sector it returns nothing for as silence.
class ParanoiaReader
{
public:
    explicit ParanoiaReader(CdIo_t* cdio);

    bool isValid() const { return m_paranoia != nullptr; }
    void setSpeed(int speed);
    // Checks by overlap alone instead of verifying every sector twice; from the next seek on.
    void setOverlapOnly(bool overlapOnly);
    // `soon`: play waits for the sectors from `lsn`, so its first seconds come in short steps.
    void seek(int lsn, bool soon);
    // Reads the next sector; false when paranoia gave up on it (then `dest` holds paranoia's best
    // data, or silence when it had none). Once `abandoned` says so, the drive's reads under it
    // give up at once, and so does paranoia: the sector is then of no use to anyone.
    bool readSector(char* dest, const std::function<bool()>& abandoned = {});
    // The sector the next readSector returns.
    long nextSector() const { return m_sector; }
    // Reads `sectors` from `lsn` as the drive gives them, unchecked and outside paranoia's
    // reading, which goes on where it was; false when the drive could not (driveGone,
    // discChanged, transportFailed and notReady then say why, as after readSector).
    bool readRaw(int lsn, int sectors, char* dest, const std::function<bool()>& abandoned = {});

    // A read failed because the drive is gone (unplugged: its descriptor is dead for good) or
    // its disc was changed; paranoia then gave up at once, and every later read fails at once.
    bool driveGone() const { return m_gone; }
    bool discChanged() const { return m_changed; }
    // The last sector's read failed in the drive's transport (no sense data: an error, reset or
    // time-out on the way, not the disc); paranoia gave up on it at once, to be read again later.
    bool transportFailed() const { return m_transport; }
    // The last sector's read found the drive not ready (spinning up, or busy with its disc);
    // paranoia gave up on it at once, to be read again later.
    bool notReady() const { return m_notReady; }

    // The paranoia drive, so that a test can stand a faulty drive in for its reads.
    cdrom_drive_t* drive() const { return m_drive.get(); }

private:
    // Stands in for the drive's own read while a sector is read.
    static long readAudio(cdrom_drive_t* drive, void* buffer, lsn_t begin, long sectors);
    // Paranoia's step length from `sinceSeek` sectors after a seek, if one starts there.
    void setStep(int sinceSeek);

    struct DriveCloser
    {
        void operator()(cdrom_drive_t* drive) const { cdio_cddap_close_no_free_cdio(drive); }
    };
    struct ParanoiaFree
    {
        void operator()(cdrom_paranoia_t* paranoia) const { cdio_paranoia_free(paranoia); }
    };
    std::unique_ptr<cdrom_drive_t, DriveCloser> m_drive;
    std::unique_ptr<cdrom_paranoia_t, ParanoiaFree> m_paranoia;
    long (*m_read)(cdrom_drive_t*, void*, lsn_t, long) = nullptr; // the drive's own read
    const std::function<bool()>* m_abandoned = nullptr;           // while a sector is read
    long m_sector = 0;   // the sector the next read returns
    int m_sinceSeek = 0; // sectors returned since the last seek
    bool m_gone = false;
    bool m_changed = false;
    bool m_transport = false;
    bool m_notReady = false;
};
