// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// libcdio 2.1.0 reads a .cue's audio from the file named like the cue with ".bin", whatever the
// cue's FILE line says. For a cue naming another file this makes a private folder holding links
// under the names libcdio looks for, and says which path to open instead.
class CueDataLink
{
public:
    // The path libcdio should open for `cuePath`; empty with `error` set when the data file the
    // cue names does not exist or the sheet lists more tracks than a disc can hold.
    QString prepare(const QString& cuePath, QString* error);
    void release();

    // The data file named by the first FILE line, resolved against the cue's folder.
    static QString dataFileOf(const QString& cuePath);
    // How many TRACK entries the sheet could hold, counted as libcdio might read them.
    static int trackEntriesOf(const QString& cuePath);

    static constexpr int maxTracks = 99; // a disc's table holds no more

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
