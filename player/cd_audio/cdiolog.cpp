// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cdiolog.h"

#include <QLoggingCategory>
#include <cdio/logging.h>

// Feeds libcdio's messages to Qt logging through one process-wide handler: its warnings and errors
// go out as debug lines, assertions as warnings.
Q_LOGGING_CATEGORY(lcCdio, "brolt.cd_audio", QtInfoMsg)

namespace {
void forward(cdio_log_level_t level, const char message[])
{
    if (level >= CDIO_LOG_ASSERT)
        qCWarning(lcCdio, "libcdio: %s", message);
    else
        qCDebug(lcCdio, "libcdio: %s", message);
}
} // namespace

void CdioLog::install()
{
    cdio_log_set_handler(forward);
}
