// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cuedatalink.h"

#include "player/cd_audio/imagedatafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

// Decides which path libcdio gets for a cue sheet. prepare() drops the links made for the sheet
// before, refuses a sheet with too many TRACK words, then resolves the first FILE line to a data
// file. It returns the cue's own path when that file is already the one libcdio would read, or
// when no name was found; otherwise a temporary folder gets links to both files and the linked cue
// is returned. That folder lives in m_dir, so the returned path is good only until release(), the
// next prepare() or destruction.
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

// Counts whole words in 64 KiB chunks, carrying a tail over so that a word split between two reads
// counts once. Quoted titles are not told apart, so the result can exceed the real number of
// tracks. A sheet that cannot be opened gives 0.
int CueDataLink::trackEntriesOf(const QString& cuePath)
{
    QFile cue(cuePath);
    if (!cue.open(QIODevice::ReadOnly))
        return 0;
    // Every word TRACK that libcdio could take for a keyword, wherever its lines break.
    static const QByteArray keyword("TRACK");
    const auto separates = [](char c) { return c == '\0' || QChar::isSpace(uchar(c)); };
    int count = 0;
    QByteArray text;
    qsizetype from = 0;
    while (true) {
        const QByteArray chunk = cue.read(64 * 1024);
        const bool last = chunk.isEmpty();
        text += chunk.toUpper();
        for (qsizetype at = text.indexOf(keyword, from); at >= 0;
             at = text.indexOf(keyword, at + 1)) {
            const qsizetype after = at + keyword.size();
            if (after == text.size() && !last)
                break; // the next chunk says whether the word ends here
            if ((at == 0 || separates(text[at - 1])) &&
                (after == text.size() || separates(text[after])))
                ++count;
            from = at + 1;
        }
        if (last)
            return count;
        // Keep the tail, where a word may continue into the next chunk.
        const qsizetype keep = std::min<qsizetype>(text.size(), keyword.size() + 1);
        // `from` moves with the cut. Six characters stay, the keyword and the one before it: a
        // text ending in a space and TRACK keeps both, and is judged again with the next chunk.
        from = std::max<qsizetype>(0, from - (text.size() - keep));
        text = text.right(keep);
    }
}

QString CueDataLink::prepare(const QString& cuePath, QString* error)
{
    release();
    // libcdio 2.1.0 writes past its table of 99 tracks when a sheet lists more.
    if (trackEntriesOf(cuePath) > maxTracks) {
        *error = QStringLiteral("%1: more than %2 tracks").arg(cuePath).arg(maxTracks);
        return {};
    }
    const QString dataFile = dataFileOf(cuePath);
    if (dataFile.isEmpty())
        return cuePath; // libcdio says what it thinks of it
    if (const QString problem = ImageDataFile::problem(dataFile, true); !problem.isEmpty()) {
        *error = problem;
        return {};
    }
    const QFileInfo cue(cuePath);
    const QString expected = cue.dir().filePath(cue.completeBaseName() + QStringLiteral(".bin"));
    // canonicalFilePath() follows links and is empty for a missing file, so a .bin that does not
    // exist counts as different and gets a link.
    if (QFileInfo(expected).canonicalFilePath() == QFileInfo(dataFile).canonicalFilePath())
        return cuePath;

    m_dir =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("brolt-cue-XXXXXX")));
    const QString linkCue = m_dir->filePath(QStringLiteral("disc.cue"));
    const QString linkBin = m_dir->filePath(QStringLiteral("disc.bin"));
    // The targets are absolute, as a relative one would be looked up from the temporary folder.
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
