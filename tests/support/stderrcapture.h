// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Sends this process's stderr to a file while it lives, so a test can see what was written.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& file);
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

private:
    int m_saved;
    int m_target;
};
