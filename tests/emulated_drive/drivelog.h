// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// One line per request the drive answered, each stamped with CLOCK_MONOTONIC seconds (the
// clock of Python's time.monotonic()), appended to a file the tests read.
class DriveLog
{
public:
    using OpenFunction = int (*)(const char*, int, ...);

    DriveLog(const std::string& path, OpenFunction open);
    ~DriveLog();
    DriveLog(const DriveLog&) = delete;
    DriveLog& operator=(const DriveLog&) = delete;

    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    int m_fd = -1;
};
