#pragma once

// Routes libcdio's own messages into the program's "brolt.cd_audio" logging category, where they
// stay quiet unless asked for (QT_LOGGING_RULES="brolt.cd_audio.debug=true").
class CdioLog
{
public:
    static void install();
};
