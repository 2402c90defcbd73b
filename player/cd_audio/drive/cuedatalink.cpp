// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cuedatalink.h"

#include "player/cd_audio/drive/cuefilelookup.h"
#include "player/cd_audio/drive/cuesheettext.h"
#include "player/cd_audio/drive/imagedatafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

QString CueDataLink::prepare(const QString& cuePath, QString* error)
{
    release();
    const std::optional<CueSheetText> text = CueSheetText::read(cuePath, error);
    if (!text)
        return {};
    // libcdio 2.1.0 writes past its table of 99 tracks when a sheet lists more.
    if (text->trackEntries() > maxTracks) {
        *error = QStringLiteral("%1: more than %2 tracks").arg(cuePath).arg(maxTracks);
        return {};
    }
    const QFileInfo cue(cuePath);
    // Where a sheet names no file, libcdio reads the one named like the sheet.
    const QString expected = cue.dir().filePath(cue.completeBaseName() + QStringLiteral(".bin"));
    QByteArray dataFile = QFile::encodeName(expected);
    const bool namesFile = !text->fileLines().empty() && !text->fileLines().front().name.isEmpty();
    if (namesFile) {
        const CueSheetText::FileLine& line = text->fileLines().front();
        QString ambiguity;
        dataFile = CueFileLookup::findFile(cue.dir(), line.bytes, line.name, false, &ambiguity);
        if (dataFile.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(cuePath, ambiguity);
            return {};
        }
    }
    // libcdio opens these with a blocking open: a FIFO would hold the program for ever. Where
    // the sheet names no file and none is there, libcdio says what it thinks of the sheet.
    if (const QString problem = ImageDataFile::problem(dataFile, namesFile); !problem.isEmpty()) {
        *error = problem;
        return {};
    }
    for (const QString& cdText : text->cdTextFiles()) {
        if (const QString problem = ImageDataFile::problem(cdText, false); !problem.isEmpty()) {
            *error = problem;
            return {};
        }
    }
    if (text->isAsWritten() && cue.suffix() == QLatin1String("cue") &&
        QFileInfo(expected).canonicalFilePath() ==
            QFileInfo(QFile::decodeName(dataFile)).canonicalFilePath())
        return cuePath;

    m_dir =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("brolt-cue-XXXXXX")));
    QFile sheet(m_dir->filePath(QStringLiteral("disc.cue")));
    const QString linkBin = m_dir->filePath(QStringLiteral("disc.bin"));
    // The link is made from the file's own bytes, which need be no UTF-8.
    const QByteArray target = dataFile.startsWith('/')
                                  ? dataFile
                                  : QFile::encodeName(QDir::currentPath()) + '/' + dataFile;
    if (!m_dir->isValid() || !sheet.open(QIODevice::WriteOnly) ||
        sheet.write(text->utf8()) != text->utf8().size() || !sheet.flush() ||
        ::symlink(target.constData(), QFile::encodeName(linkBin).constData()) != 0) {
        *error = QStringLiteral("Unknown error code");
        release();
        return {};
    }
    return sheet.fileName();
}

void CueDataLink::release()
{
    m_dir.reset();
}
