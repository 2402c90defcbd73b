// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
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
    void seek(int lsn);
    // Reads the next sector; false when paranoia gave up on it (then `dest` holds paranoia's best
    // data, or silence when it had none).
    bool readSector(char* dest);

    // The paranoia drive, so that a test can stand a faulty drive in for its reads.
    cdrom_drive_t* drive() const { return m_drive.get(); }

private:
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
    long m_sector = 0; // the sector the next read returns
};
