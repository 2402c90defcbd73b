// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/common/cdaudiolog.h"

const QLoggingCategory& lcCdAudio()
{
    // Never destroyed: a thread left inside a stalled drive command may still log (libcdio's own
    // messages come here too) while the program's static objects are destroyed at its end.
    static const QLoggingCategory* const category =
        new QLoggingCategory("brolt.cd_audio", QtInfoMsg);
    return *category;
}
