// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Routes libcdio's own messages into the device's logging category.
class CdioLog
{
public:
    static void install();
};
