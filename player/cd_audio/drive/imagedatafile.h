// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The data file an image sheet names. libcdio opens and reads it as a plain file: a FIFO would
// keep it waiting for a writer for ever, a folder or a device file is no disc's data.
class ImageDataFile
{
public:
    // Why `path` cannot be an image's data file, in the system's words where it has them;
    // empty when it is a plain file. A missing file is reported only if `missingIsProblem`.
    static QString problem(const QString& path, bool missingIsProblem);
    // The same for a path as the file system's bytes.
    static QString problem(const QByteArray& path, bool missingIsProblem);
};
