// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the program was started with: at most one disc (a disc image, a drive's device file, a
// file:// or cdda:// address), --help or --version. Qt's own options, which a session manager
// writes into the restart command, are taken and left unused; the program passes none to Qt.
class CommandLine
{
public:
    enum class Action
    {
        Run,
        Help,
        Version,
        Error
    };

    CommandLine(int argc, char* argv[]);

    Action action() const { return m_action; }
    // The disc to open; empty: none named (the one BROLT_CD_DEVICE names, else the system's).
    const QString& disc() const { return m_discs.isEmpty() ? m_none : m_discs.front(); }
    // The discs named after the first, which are not opened.
    QStringList passedOver() const { return m_discs.mid(1); }
    // For Error: the one line that says what is wrong.
    const QString& error() const { return m_error; }

    static QString helpText();
    static QString versionText();

private:
    Action m_action = Action::Run;
    QStringList m_discs;
    QString m_error;
    QString m_none;
};
