// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The CD audio engine's logging category, "brolt.cd_audio": its warnings (a dropout, a failing
// sound server) reach stderr by default; its debug messages stay quiet unless asked for
// (QT_LOGGING_RULES="brolt.cd_audio.debug=true"). Safe to use from the engine's own threads.
Q_DECLARE_LOGGING_CATEGORY(lcCdAudio)
