// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cdiolog.h"

#include "player/cd_audio/common/cdaudiolog.h"

#include <cdio/logging.h>

namespace {
void forward(cdio_log_level_t level, const char message[])
{
    // Assertions alone are logged as warnings: even libcdio's own WARN and ERROR levels go to
    // debug output.
    if (level >= CDIO_LOG_ASSERT)
        qCWarning(lcCdAudio, "libcdio: %s", message);
    else
        qCDebug(lcCdAudio, "libcdio: %s", message);
}
} // namespace

void CdioLog::install()
{
    // libcdio keeps one handler for the whole process.
    cdio_log_set_handler(forward);
}
