// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The disc images the fixture generator made (tests/fixtures/make-discs), and their manifest.
class DiscImages
{
public:
    static QString directory();
    static QString path(const QString& fileName);
    // The manifest entry of one disc (discs.json).
    static QJsonObject disc(const QString& name);
    // The audio of one track as stored in the image's data file (frames of 16-bit stereo).
    static QByteArray trackAudio(const QString& name, int track);
};
