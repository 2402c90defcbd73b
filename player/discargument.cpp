// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/discargument.h"

#include "player/cd_audio/emcideviceerror.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// cdda://sr0, cdda://sr0/, cdda:///dev/sr0, and cdda:// for the system's drive.
QString cddaDevice(const QString& argument)
{
    QString rest = argument.mid(int(qstrlen("cdda://")));
    while (rest.endsWith(u'/') && rest.size() > 1)
        rest.chop(1);
    if (rest.isEmpty() || rest == QLatin1String("/"))
        return {};
    if (rest.startsWith(u'/'))
        return QUrl::fromPercentEncoding(rest.toUtf8());
    const QString node = QUrl::fromPercentEncoding(rest.toUtf8());
    // Checked after decoding, so that an encoded slash (%2F) can't lead out of /dev either.
    if (node.contains(u'/'))
        throw EMCIDeviceError(QStringLiteral("%1: not a CD drive's address").arg(argument));
    return QStringLiteral("/dev/") + node;
}

} // namespace

bool DiscArgument::isAddress(const QString& argument)
{
    const qsizetype colon = argument.indexOf(u':');
    return colon > 0 && argument.mid(colon).startsWith(QLatin1String("://"));
}

bool DiscArgument::isDeviceFile(const QString& path)
{
    struct stat st
    {
    };
    // stat() follows symbolic links, so a link to a drive's node counts as a device.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

bool DiscArgument::namesDiscImage(const QString& path)
{
    const QString suffix = path.section(u'.', -1).toLower();
    // Without a dot, section() returns the whole string, so a file named just "cue" would pass by
    // its suffix alone.
    return path.section(u'/', -1).indexOf(u'.') >= 0 &&
           (suffix == QLatin1String("cue") || suffix == QLatin1String("toc"));
}

QString DiscArgument::deviceName(const QString& argument)
{
    QString path;
    const bool looksLikeAddress = isAddress(argument);
    const QString scheme =
        looksLikeAddress ? argument.left(argument.indexOf(u':')).toLower() : QString();
    if (looksLikeAddress && scheme == QLatin1String("cdda")) {
        path = cddaDevice(argument);
        if (path.isEmpty())
            return {};
    } else if (looksLikeAddress && scheme == QLatin1String("file")) {
        QUrl url(argument);
        if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString()); // Qt would make it an SMB share's name
        // A host that is still there names another computer.
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
            throw EMCIDeviceError(QStringLiteral("%1: not a file on this computer").arg(argument));
        path = url.toLocalFile();
    } else if (looksLikeAddress) {
        throw EMCIDeviceError(
            QStringLiteral("%1: not an address the player opens (file:// or cdda://)")
                .arg(argument));
    } else {
        path = argument;
    }
    // A relative path is resolved against the working folder; an absolute one is only tidied,
    // "/a/../b.cue" to "/b.cue".
    path = QDir::cleanPath(QDir::current().absoluteFilePath(path));

    // Looked at before the device opens it: a FIFO would hold the open for ever.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw EMCIDeviceError(
            QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // A device is taken whatever its name. Anything else must be a regular file with an image's
    // suffix, which also turns away folders, FIFOs and sockets.
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))
        return path;
    if (!S_ISREG(st.st_mode) || !namesDiscImage(path))
        throw EMCIDeviceError(
            QStringLiteral("%1: not a disc image (a .cue or .toc file) nor a CD drive").arg(path));
    return path;
}
