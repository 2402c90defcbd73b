// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/discimages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// Finds the disc images through the BROLT_DISCS environment variable, reads a disc's entry from
// discs.json anew on each call, and cuts a track's bytes out of the image file which that entry
// names; an unknown disc or track, or an unreadable file, gives an empty result.
QString DiscImages::directory()
{
    return qEnvironmentVariable("BROLT_DISCS");
}

QString DiscImages::path(const QString& fileName)
{
    return QDir(directory()).filePath(fileName);
}

QJsonObject DiscImages::disc(const QString& name)
{
    QFile file(path(QStringLiteral("discs.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(name).toObject();
}

QByteArray DiscImages::trackAudio(const QString& name, int track)
{
    constexpr qint64 sectorBytes = 2352;
    const QJsonObject entry = disc(name);
    const QJsonArray tracks = entry.value(QStringLiteral("tracks")).toArray();
    for (const QJsonValue& value : tracks) {
        const QJsonObject t = value.toObject();
        if (t.value(QStringLiteral("number")).toInt() != track)
            continue;
        QFile data(path(entry.value(QStringLiteral("bin")).toString()));
        // Start and length count sectors, so start 100 means byte 235200. A file that ends early
        // gives fewer bytes.
        if (!data.open(QIODevice::ReadOnly) ||
            !data.seek(t.value(QStringLiteral("start")).toInteger() * sectorBytes))
            return {};
        return data.read(t.value(QStringLiteral("length")).toInteger() * sectorBytes);
    }
    return {};
}
