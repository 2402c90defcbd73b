#include "player/cd_audio/cuedatalink.h"

#include "player/cd_audio/imagedatafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString CueDataLink::dataFileOf(const QString& cuePath)
{
    QFile cue(cuePath);
    if (!cue.open(QIODevice::ReadOnly))
        return {};
    while (!cue.atEnd()) {
        const QString line = QString::fromUtf8(cue.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("FILE"), Qt::CaseInsensitive) || line.size() < 5 ||
            !line.at(4).isSpace())
            continue;
        QString rest = line.mid(5).trimmed();
        QString name;
        if (rest.startsWith(QLatin1Char('"'))) {
            const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
            name = close > 0 ? rest.mid(1, close - 1) : rest.mid(1);
        } else {
            // FILE name TYPE: the type is the last word.
            const qsizetype space = rest.lastIndexOf(QLatin1Char(' '));
            name = space > 0 ? rest.left(space).trimmed() : rest;
        }
        if (name.isEmpty())
            return {};
        return QFileInfo(name).isAbsolute() ? name : QFileInfo(cuePath).dir().filePath(name);
    }
    return {};
}

QString CueDataLink::prepare(const QString& cuePath, QString* error)
{
    release();
    const QString dataFile = dataFileOf(cuePath);
    if (dataFile.isEmpty())
        return cuePath; // libcdio says what it thinks of it
    if (const QString problem = ImageDataFile::problem(dataFile, true); !problem.isEmpty()) {
        *error = problem;
        return {};
    }
    const QFileInfo cue(cuePath);
    const QString expected = cue.dir().filePath(cue.completeBaseName() + QStringLiteral(".bin"));
    if (QFileInfo(expected).canonicalFilePath() == QFileInfo(dataFile).canonicalFilePath())
        return cuePath;

    m_dir =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("brolt-cue-XXXXXX")));
    const QString linkCue = m_dir->filePath(QStringLiteral("disc.cue"));
    const QString linkBin = m_dir->filePath(QStringLiteral("disc.bin"));
    if (!m_dir->isValid() || !QFile::link(cue.absoluteFilePath(), linkCue) ||
        !QFile::link(QFileInfo(dataFile).absoluteFilePath(), linkBin)) {
        *error = QStringLiteral("Unknown error code");
        release();
        return {};
    }
    return linkCue;
}

void CueDataLink::release()
{
    m_dir.reset();
}
