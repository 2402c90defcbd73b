// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/common/cdaudiolog.h"

Q_LOGGING_CATEGORY(lcCdAudio, "brolt.cd_audio", QtInfoMsg)
