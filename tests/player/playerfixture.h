// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/tapplication.h"
#include "info/unit2.h"
#include "player/unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Opens the player window the way the program does, on a small disc image: the generated
// fixtures when BROLT_DISCS names them, otherwise two short silent tracks made here.
class PlayerFixture
{
public:
    PlayerFixture()
    {
        if (qEnvironmentVariableIsSet("BROLT_CD_DEVICE"))
            return;
        const QString discs = qEnvironmentVariable("BROLT_DISCS");
        const QString generated = QDir(discs).filePath(QStringLiteral("demo.cue"));
        if (!discs.isEmpty() && QFile::exists(generated)) {
            qputenv("BROLT_CD_DEVICE", generated.toLocal8Bit());
            return;
        }
        const QString bin = m_dir.filePath(QStringLiteral("silence.bin"));
        const QString cue = m_dir.filePath(QStringLiteral("silence.cue"));
        QFile data(bin);
        if (data.open(QIODevice::WriteOnly))
            data.write(QByteArray(2352 * 75 * 4, '\0')); // two tracks of 2 s
        QFile sheet(cue);
        if (sheet.open(QIODevice::WriteOnly))
            sheet.write("FILE \"silence.bin\" BINARY\n"
                        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
        qputenv("BROLT_CD_DEVICE", cue.toLocal8Bit());
    }

    // The two windows, as the application shell makes them.
    void open()
    {
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>(form1.get());
    }
    void close()
    {
        form2.reset();
        form1.reset();
    }

    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;

private:
    QTemporaryDir m_dir;
};

// The program turns Qt's own high-density scaling off, so that the window's rule is in force.
#define PLAYER_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");                                                 \
        TApplication app(argc, argv);                                                              \
        app.setQuitOnLastWindowClosed(false);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
