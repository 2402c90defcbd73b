// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tapplication.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"
#include "skin/timage.h"
#include "skin/tlabel.h"
#include "tests/cd_audio/scripteddrive.h"
#include "tests/support/messageboxwatcher.h"
#include "tests/support/monitorrecorder.h"
#include "tests/support/xinput.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>
#include <memory>

using Mode = CdAudioPlayer::Mode;

// A drive's own faults, which images cannot show, met through the real player window: the disc
// ejected while playing and another put in, and the drive not ready when PLAY is clicked. The
// commands never show an error, the readout follows the drive, and the player plays again once
// a disc is there.
class TestDriveFaults : public QObject
{
    Q_OBJECT

    ScriptedDrive* m_drive = nullptr;
    std::unique_ptr<TForm1> m_form;

    void click(QWidget* control)
    {
        QVERIFY(XInput::clickAt(m_form.get(), control->geometry().center()));
    }

    Mode mode() const { return m_form->MediaPlayer1->mode(); }

    // Every command icon, and nothing happens: no error, no read, the same mode.
    void everyCommandDoesNothing(const MessageBoxWatcher& watcher, Mode expected)
    {
        const size_t reads = m_drive->readStarts().size();
        for (TImage* icon : {m_form->Image2, m_form->Image3, m_form->Image4, m_form->Image5,
                             m_form->Image6, m_form->Image2}) {
            click(icon);
            QTest::qWait(150);
            QCOMPARE(mode(), expected);
        }
        QCOMPARE(watcher.count(), 0);
        QCOMPARE(m_drive->readStarts().size(), reads);
    }

    void playsAgainAfterInsert(const MessageBoxWatcher& watcher)
    {
        m_drive->insert(ScriptedDrive::disc(2, 750));
        QTRY_COMPARE_WITH_TIMEOUT(mode(), Mode::Stopped,
                                  3000); // the drive is looked at each second
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Label10->caption(), QStringLiteral("01"), 3000);
        MonitorRecorder monitor;
        QVERIFY(monitor.start());
        click(m_form->Image2);
        QTRY_COMPARE(mode(), Mode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(!MonitorRecorder::isSilent(monitor.recordedSoFar()), 5000);
        QCOMPARE(m_drive->readStarts().back(), 0);
        QCOMPARE(watcher.count(), 0);
    }

    void quit(const MessageBoxWatcher& watcher)
    {
        click(m_form->Button2);
        QTRY_VERIFY(!m_form->isVisible());
        QVERIFY(!m_form->MediaPlayer1->isOpen());
        QCOMPARE(watcher.count(), 0);
    }

private slots:
    void init()
    {
        auto drive = std::make_unique<ScriptedDrive>();
        m_drive = drive.get();
        m_drive->insert(ScriptedDrive::disc(3, 750));
        m_form = std::make_unique<TForm1>(std::move(drive));
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(mode(), Mode::Stopped);
    }

    void cleanup()
    {
        m_form.reset();
        m_drive = nullptr;
    }

    void ejectedWhilePlayingThenAnotherDiscPutIn()
    {
        MessageBoxWatcher watcher;
        click(m_form->Image2);
        QTRY_COMPARE(mode(), Mode::Playing);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Label10->caption(), QStringLiteral("01"), 3000);

        m_drive->ejectAfterReading(0);
        m_drive->setStatus(CdDrive::Status::TrayOpen);
        // The reader finds the disc gone at its next burst, and what it had read plays out
        // first: up to the ring's 8 s and the server's 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(mode(), Mode::Open, 16000);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Label10->caption(), QStringLiteral("00"), 3000);
        QCOMPARE(m_form->Label11->caption(), QStringLiteral("00:00"));
        everyCommandDoesNothing(watcher, Mode::Open);

        m_drive->ejectAfterReading(-1);
        playsAgainAfterInsert(watcher);
        quit(watcher);
    }

    void notReadyAtPlayThenReady()
    {
        MessageBoxWatcher watcher;
        m_drive->setStatus(CdDrive::Status::NotReady);
        QTRY_COMPARE_WITH_TIMEOUT(mode(), Mode::NotReady, 3000);
        everyCommandDoesNothing(watcher, Mode::NotReady);
        QCOMPARE(m_form->Label10->caption(), QStringLiteral("00"));

        playsAgainAfterInsert(watcher);
        quit(watcher);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestDriveFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_drive_faults.moc"
