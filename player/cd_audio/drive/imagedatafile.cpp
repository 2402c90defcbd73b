// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/imagedatafile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Tells with stat whether a path leads to a regular file and words the reason when it does not;
// the QString overload only encodes the path and leaves the work to the byte one.
QString ImageDataFile::problem(const QString& path, bool missingIsProblem)
{
    return problem(QFile::encodeName(path), missingIsProblem);
}

QString ImageDataFile::problem(const QByteArray& localPath, bool missingIsProblem)
{
    const QString path = QFile::decodeName(localPath);
    struct stat st
    {
    };
    // stat opens nothing, so a FIFO cannot block here, and it follows symbolic links, so a link
    // counts as what it points to.
    if (::stat(localPath.constData(), &st) != 0) {
        if (errno == ENOENT && !missingIsProblem)
            return {};
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EISDIR)));
    return QStringLiteral("%1: Not a regular file").arg(path);
}
