// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/unitready.h"

#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <cerrno>
#include <memory>

namespace {
constexpr int senseKeyNotReady = 0x02;
constexpr int ascMediumNotPresent = 0x3a;

struct SenseFree
{
    void operator()(cdio_mmc_request_sense_t* sense) const { cdio_free(sense); }
};
} // namespace

UnitReady::Answer UnitReady::ask(CdIo_t* cdio)
{
    errno = 0;
    if (mmc_test_unit_ready(cdio, 0) == DRIVER_OP_SUCCESS)
        return Answer::Ready;
    // The kernel's own word for a device that is no longer there, left by the command's ioctl.
    if (errno == ENODEV || errno == ENXIO)
        return Answer::Gone;
    cdio_mmc_request_sense_t* raw = nullptr;
    const int bytes = mmc_last_cmd_sense(cdio, &raw);
    const std::unique_ptr<cdio_mmc_request_sense_t, SenseFree> sense(raw);
    // Fixed-format sense data: the key in byte 2, the additional sense code in byte 12.
    if (bytes < 13 || !sense)
        return Answer::Silent;
    if (sense->sense_key != senseKeyNotReady)
        return Answer::Ready;
    return sense->asc == ascMediumNotPresent ? Answer::NoMedium : Answer::NotReady;
}
