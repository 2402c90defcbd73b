// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// libcdio 2.1.0 looks for the data files a .toc names relative to the program's working folder,
// not the .toc's own. This writes a private copy of the .toc whose relative file names are made
// absolute against the .toc's folder, and says which path to open instead.
class TocDataPaths
{
public:
    // The path libcdio should open for `tocPath`: the private copy, or `tocPath` itself when it
    // names no relative file or cannot be read; empty, with `error` set, when a file it names
    // cannot be a data file.
    QString prepare(const QString& tocPath, QString* error);
    void release();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
