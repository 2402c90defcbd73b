// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cuefilelookup.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// Names equal but for case and for how their accents are composed (macOS writes them apart).
QString looseKey(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString baseOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString suffixOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The entries of `folder` that `name` may mean: itself, else those equal to it but for case,
// else, for audio, those of the same name with another audio extension.
QStringList meant(const QString& folder, const QString& name, bool audio)
{
    const QStringList entries = entriesOf(folder);
    if (entries.contains(name))
        return {name};
    const QString key = looseKey(name);
    const QString base = looseKey(baseOf(name));
    QStringList sameName, otherExtension;
    for (const QString& entry : entries) {
        if (looseKey(entry) == key)
            sameName << entry;
        else if (audio && looseKey(baseOf(entry)) == base &&
                 CueFileLookup::audioExtensions().contains(looseKey(suffixOf(entry))))
            otherExtension << entry;
    }
    return sameName.isEmpty() ? otherExtension : sameName;
}

} // namespace

const QStringList& CueFileLookup::audioExtensions()
{
    // What the decoder reads losslessly; lossy files are no CD's audio.
    static const QStringList extensions = {QStringLiteral("flac"), QStringLiteral("wav"),
                                           QStringLiteral("aiff"), QStringLiteral("aif")};
    return extensions;
}

QString CueFileLookup::find(const QDir& folder, const QString& name, bool audio, QString* error)
{
    // A name as written comes first: on Linux `\` may be part of a file's name. Else it is
    // Windows' separator between folders.
    if (name.contains(QLatin1Char('\\'))) {
        const QString asWritten = QDir::isAbsolutePath(name) ? name : folder.filePath(name);
        if (QFileInfo::exists(asWritten))
            return asWritten;
        return find(folder, QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')), audio,
                    error);
    }
    // A name with a drive letter is where the file was on the ripper's Windows computer; the
    // file is now beside the sheet.
    if (name.size() > 2 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':') &&
        name.at(2) == QLatin1Char('/'))
        return find(folder, name.section(QLatin1Char('/'), -1), audio, error);
    const bool absolute = QDir::isAbsolutePath(name);
    const QString written = absolute ? name : folder.filePath(name);
    QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (QFileInfo::exists(written) || components.isEmpty())
        return written;
    const QString leaf = components.takeLast();
    QString at = absolute ? QStringLiteral("/") : folder.path();
    for (const QString& component : components) {
        QStringList matches;
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            matches << component;
        else
            matches = meant(at, component, false);
        if (matches.size() > 1) {
            *error = QStringLiteral("FILE \"%1\": the folder could be any of %2")
                         .arg(name, matches.join(QLatin1String(", ")));
            return {};
        }
        if (matches.isEmpty())
            return written;
        at = joined(at, matches.front());
    }
    const QStringList matches = meant(at, leaf, audio);
    if (matches.size() > 1) {
        *error = QStringLiteral("FILE \"%1\" could be any of %2")
                     .arg(name, matches.join(QLatin1String(", ")));
        return {};
    }
    return matches.isEmpty() ? written : joined(at, matches.front());
}

QByteArray CueFileLookup::findFile(const QDir& folder, const QByteArray& asWritten,
                                   const QString& name, bool audio, QString* error)
{
    if (!asWritten.isEmpty()) {
        const QByteArray path = asWritten.startsWith('/')
                                    ? asWritten
                                    : QFile::encodeName(folder.path()) + '/' + asWritten;
        struct stat st
        {
        };
        if (::stat(path.constData(), &st) == 0)
            return path;
    }
    const QString path = find(folder, name, audio, error);
    return path.isEmpty() ? QByteArray() : QFile::encodeName(path);
}
