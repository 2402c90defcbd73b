// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/stderrcapture.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

// Redirects descriptor 2 itself, so writes that bypass Qt are captured too; the duplicate made
// first lets the destructor restore the previous stderr.
StderrCapture::StderrCapture(const QString& file)
    : m_saved(::dup(STDERR_FILENO)),
      m_target(::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600))
{
    ::dup2(m_target, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    ::close(m_target);
}
