// SPDX-License-Identifier: GPL-3.0-or-later
#include "drivelog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// Opens the log once and appends a stamped line per call. An empty path or a failed open leaves
// the descriptor at -1, which turns every write into a no-op.
DriveLog::DriveLog(const std::string& path, OpenFunction open)
{
    if (!path.empty())
        m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

DriveLog::~DriveLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DriveLog::write(const char* format, ...)
{
    if (m_fd < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[512];
    int length = std::snprintf(line, sizeof line, "%lld.%06ld ", static_cast<long long>(now.tv_sec),
                               now.tv_nsec / 1000);
    va_list args;
    va_start(args, format);
    // One byte is held back for the newline. vsnprintf returns the length the whole text would
    // have had, so the result is capped at 510 characters before the newline goes in.
    length += std::vsnprintf(line + length, sizeof line - size_t(length) - 1, format, args);
    va_end(args);
    if (length > int(sizeof line) - 2)
        length = int(sizeof line) - 2;
    line[length++] = '\n';
    // One write per line with O_APPEND keeps the lines of several processes whole.
    [[maybe_unused]] const ssize_t written = ::write(m_fd, line, size_t(length));
}
