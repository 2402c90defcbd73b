// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// libcdio 2.1.0 reads a .cue's audio from the file named like the cue with ".bin", whatever the
// cue's FILE line says, and takes the sheet's text as it stands. For a cue naming another file,
// or whose text is not as libcdio reads it (UTF-8 with LF line ends, FILE lines it parses), this
// makes a private folder holding the sheet's text as its writer meant it and a link to the data
// file under the name libcdio looks for, and says which path to open instead.
class CueDataLink
{
public:
    // The path libcdio should open for `cuePath`; empty with `error` set when the sheet cannot
    // be read, the data file it names (or libcdio would take) cannot be a disc's data, or the
    // sheet lists more tracks than a disc can hold.
    QString prepare(const QString& cuePath, QString* error);
    void release();

    static constexpr int maxTracks = 99; // a disc's table holds no more

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
