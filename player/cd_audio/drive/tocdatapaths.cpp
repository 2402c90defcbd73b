// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/tocdatapaths.h"

#include "player/cd_audio/drive/imagedatafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Scans a .toc for quoted file names, checks what they lead to and puts absolute paths in place of
// relative ones. The first name that fails the check ends the scan with an empty result. The copy
// lives in m_dir, so the path returned for it holds until release(), the next prepare() or the end
// of this object.
QString TocDataPaths::prepare(const QString& tocPath, QString* error)
{
    release();
    QFile toc(tocPath);
    if (!toc.open(QIODevice::ReadOnly))
        return tocPath;
    QByteArray text = toc.readAll();

    // FILE "name" ..., AUDIOFILE "name" ..., DATAFILE "name" ...: the file names are quoted.
    static const QRegularExpression fileName(
        QStringLiteral("((?:^|\\s)(?:FILE|AUDIOFILE|DATAFILE)\\s+)\"([^\"\\\\]*)\""));
    const QDir folder = QFileInfo(tocPath).absoluteDir();
    QString rewritten = QString::fromLocal8Bit(text);
    bool changed = false;
    qsizetype offset = 0;
    QRegularExpressionMatch match;
    while ((match = fileName.match(rewritten, offset)).hasMatch()) {
        const QString name = match.captured(2);
        QString replacement = match.captured(0);
        const QString absolute = folder.absoluteFilePath(name);
        // A missing file is libcdio's to report; what it would wait on for ever is ours.
        if (const QString problem = ImageDataFile::problem(absolute, false); !problem.isEmpty()) {
            *error = problem;
            return {};
        }
        // The name itself holds no quote or backslash, as the pattern excludes them, but the
        // folder may. Such a path would break the quoted string, so the entry then stays as
        // written.
        if (!QFileInfo(name).isAbsolute() && !absolute.contains(u'"') &&
            !absolute.contains(u'\\')) {
            replacement = match.captured(1) + u'"' + absolute + u'"';
            changed = true;
        }
        rewritten.replace(match.capturedStart(0), match.capturedLength(0), replacement);
        // The search goes on behind the text just put in, whose length may differ from the match,
        // so that no entry is matched twice.
        offset = match.capturedStart(0) + replacement.size();
    }
    if (!changed)
        return tocPath;

    m_dir =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("brolt-toc-XXXXXX")));
    QFile copy(m_dir->filePath(QStringLiteral("disc.toc")));
    if (!m_dir->isValid() || !copy.open(QIODevice::WriteOnly) ||
        copy.write(rewritten.toLocal8Bit()) < 0) {
        release();
        return tocPath;
    }
    return copy.fileName();
}

void TocDataPaths::release()
{
    m_dir.reset();
}
