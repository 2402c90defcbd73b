// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/unit2.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"
#include "skin/tlabel.h"
#include "tests/support/discimages.h"
#include "tests/support/messageboxwatcher.h"
#include "tests/support/monitorrecorder.h"
#include "tests/support/watchedapplication.h"
#include "tests/support/xinput.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

using Mode = CdAudioPlayer::Mode;

namespace {

// Client points of the command controls: inside each icon, and inside each label below it.
struct CommandPoints
{
    const char* command;
    QPoint icon;
    QPoint label;
};
constexpr CommandPoints commandPoints[] = {
    {"PLAY", {36, 195}, {30, 222}},   {"PAWS", {92, 195}, {86, 222}},
    {"STOP", {148, 195}, {142, 222}}, {"PREV", {212, 195}, {206, 222}},
    {"NEXT", {276, 195}, {270, 222}},
};

QPoint pointOf(const QString& command, bool label)
{
    for (const CommandPoints& p : commandPoints) {
        if (command == QLatin1String(p.command))
            return label ? p.label : p.icon;
    }
    return {};
}

int trackOf(uint32_t tmsf)
{
    return tmsf & 0xFF;
}
int secondsOf(uint32_t tmsf)
{
    return ((tmsf >> 8) & 0xFF) * 60 + ((tmsf >> 16) & 0xFF);
}

constexpr qsizetype bytesPerMs = 4 * 44100 / 1000;

// A piece of a track's opening that a recording of it must contain. The monitor may miss the
// first milliseconds after a stream starts, so it begins 100 ms in.
QByteArray opening(const QByteArray& track)
{
    return track.mid(100 * bytesPerMs, 100 * bytesPerMs);
}

// The stretches of sound in a recording, split at silence.
QList<QByteArray> soundStretches(const QByteArray& recording)
{
    QList<QByteArray> stretches;
    QByteArray current;
    for (qsizetype i = 0; i + 4 <= recording.size(); i += 4) {
        const QByteArray frame = recording.mid(i, 4);
        if (frame == QByteArray(4, '\0')) {
            if (current.size() > 100 * bytesPerMs)
                stretches.append(current);
            current.clear();
        } else {
            current += frame;
        }
    }
    if (current.size() > 100 * bytesPerMs)
        stretches.append(current);
    return stretches;
}

// The heard audio of the recording: from its first non-silent frame on.
QByteArray heard(const QByteArray& recording)
{
    for (qsizetype i = 0; i + 4 <= recording.size(); i += 4) {
        if (recording.mid(i, 4) != QByteArray(4, '\0'))
            return recording.mid(i);
    }
    return {};
}

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm1> m_form1;

    void openPlayer(const QString& disc)
    {
        m_form1.reset();
        qputenv("BROLT_CD_DEVICE", DiscImages::path(disc).toLocal8Bit());
        m_form1 = std::make_unique<TForm1>();
        QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
        m_form1->activateWindow();
    }

    void click(const QString& command, bool label)
    {
        QVERIFY(XInput::clickAt(m_form1.get(), pointOf(command, label)));
    }

    CdAudioPlayer* device() { return m_form1->MediaPlayer1; }

private slots:
    void initTestCase()
    {
        QVERIFY2(!DiscImages::directory().isEmpty(), "BROLT_DISCS names the generated images");
        m_form2 = std::make_unique<TForm2>(m_form1.get());
    }

    void cleanup()
    {
        m_form1.reset();
        // Every handler's error stayed out of Qt's dispatch.
        QCOMPARE(static_cast<WatchedApplication*>(qApp)->escapedErrors(), 0);
    }

    // Each command's icon and label give the same result: one table over both controls.
    void commandFromIconAndLabel_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("label");
        for (const CommandPoints& p : commandPoints) {
            QTest::addRow("%s icon", p.command) << QString::fromLatin1(p.command) << false;
            QTest::addRow("%s label", p.command) << QString::fromLatin1(p.command) << true;
        }
    }

    void commandFromIconAndLabel()
    {
        QFETCH(QString, command);
        QFETCH(bool, label);
        openPlayer(QStringLiteral("three-tracks.cue"));
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer* player = device();

        if (command == "PLAY") {
            click(command, label);
            QTRY_COMPARE(player->mode(), Mode::Playing);
            const QByteArray start = opening(DiscImages::trackAudio("three-tracks", 1));
            QTRY_VERIFY_HEARD(
                recorder, MonitorRecorder::findFrames(recorder.recordedSoFar(), start) >= 0, 5000);
        } else if (command == "PAWS") {
            player->Play();
            QTest::qWait(800);
            click(command, label);
            QTRY_COMPARE(player->mode(), Mode::Paused);
            QTest::qWait(300);
            const qsizetype before = recorder.recordedSoFar().size();
            QTest::qWait(500);
            QVERIFY(MonitorRecorder::isSilent(recorder.recordedSoFar().mid(before)));
        } else if (command == "STOP") {
            player->Play();
            player->Next();
            QTest::qWait(500);
            click(command, label);
            QTRY_COMPARE(player->mode(), Mode::Stopped);
            QCOMPARE(trackOf(player->Position()), 1);
            QCOMPARE(secondsOf(player->Position()), 0);
        } else if (command == "PREV") {
            player->Next(); // stopped on track 2: moves without playing
            QCOMPARE(trackOf(player->Position()), 2);
            click(command, label);
            QTRY_COMPARE(trackOf(player->Position()), 1);
            QCOMPARE(player->mode(), Mode::Stopped);
        } else if (command == "NEXT") {
            click(command, label);
            QTRY_COMPARE(trackOf(player->Position()), 2);
            QCOMPARE(secondsOf(player->Position()), 0);
            QCOMPARE(player->mode(), Mode::Stopped);
        }
    }

    // While playing, PREV and NEXT play on from the target track's start.
    void skipWhilePlaying_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("fromTrack");
        QTest::addColumn<int>("playSeconds");
        QTest::addColumn<int>("expectedTrack");
        QTest::newRow("NEXT from 1") << "NEXT" << 1 << 0 << 2;
        QTest::newRow("NEXT on the last track") << "NEXT" << 3 << 0 << 3;
        QTest::newRow("PREV inside the first second") << "PREV" << 2 << 0 << 1;
        QTest::newRow("PREV later in the track") << "PREV" << 2 << 2 << 2;
        QTest::newRow("PREV on track 1") << "PREV" << 1 << 2 << 1;
    }

    void skipWhilePlaying()
    {
        QFETCH(QString, command);
        QFETCH(int, fromTrack);
        QFETCH(int, playSeconds);
        QFETCH(int, expectedTrack);
        openPlayer(QStringLiteral("three-tracks.cue"));
        CdAudioPlayer* player = device();
        for (int t = 1; t < fromTrack; ++t)
            player->Next();
        player->Play();
        QTest::qWait(playSeconds * 1000 + 300);
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        click(command, false);
        // The target track's opening is heard again right after the click.
        const QByteArray start = opening(DiscImages::trackAudio("three-tracks", expectedTrack));
        QTRY_VERIFY_HEARD(recorder,
                          MonitorRecorder::findFrames(recorder.recordedSoFar(), start) >= 0, 5000);
        QCOMPARE(player->mode(), Mode::Playing);
        QCOMPARE(trackOf(player->Position()), expectedTrack);
    }

    // PAWS does nothing while stopped, and a second PAWS resumes where the first paused.
    void pauseTwiceResumes()
    {
        openPlayer(QStringLiteral("three-tracks.cue"));
        CdAudioPlayer* player = device();
        click("PAWS", false);
        QTest::qWait(300);
        QCOMPARE(player->mode(), Mode::Stopped);
        QCOMPARE(player->Position(), uint32_t(1));

        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        click("PLAY", false);
        QTRY_COMPARE(player->mode(), Mode::Playing);
        QTRY_VERIFY(!heard(recorder.recordedSoFar()).isEmpty());
        QTest::qWait(1200);
        click("PAWS", false);
        QTRY_COMPARE(player->mode(), Mode::Paused);
        QTest::qWait(700);
        click("PAWS", true);
        QTRY_COMPARE(player->mode(), Mode::Playing);
        QTest::qWait(1200);
        click("STOP", false);
        QTRY_COMPARE(player->mode(), Mode::Stopped);
        // Two stretches of sound: the track from its start up to the pause, then on from there,
        // each sample for sample; nothing skipped or repeated beyond the few milliseconds the
        // monitor may miss when a stream starts again.
        const QList<QByteArray> stretches = soundStretches(recorder.stop());
        QVERIFY_HEARD(recorder, stretches.size() == 2);
        const QByteArray track = DiscImages::trackAudio("three-tracks", 1);
        const qsizetype first = MonitorRecorder::findFrames(track, stretches[0].left(256));
        const qsizetype second = MonitorRecorder::findFrames(track, stretches[1].left(256));
        QVERIFY_HEARD(recorder, first >= 0 && first <= 50 * bytesPerMs);
        QVERIFY_HEARD(recorder, track.mid(first, stretches[0].size()) == stretches[0]);
        QVERIFY_HEARD(recorder, second >= 0);
        QVERIFY_HEARD(recorder, track.mid(second, stretches[1].size()) == stretches[1]);
        const qsizetype pausedAt = first + stretches[0].size();
        QVERIFY2(qAbs(second - pausedAt) <= 30 * bytesPerMs,
                 qPrintable(QString::number((second - pausedAt) / bytesPerMs)));
    }

    // STOP goes back to the start of the disc, and PLAY then plays from there; at the end of
    // the disc PLAY starts again from the start.
    void stopThenPlayAndEndOfDisc()
    {
        openPlayer(QStringLiteral("one-track.cue"));
        CdAudioPlayer* player = device();
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->mode() == Mode::Stopped, 60000); // played to the end
        QVERIFY(secondsOf(player->Position()) > 0);

        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        click("PLAY", true);
        const QByteArray start = opening(DiscImages::trackAudio("one-track", 1));
        QTRY_VERIFY_HEARD(recorder,
                          MonitorRecorder::findFrames(recorder.recordedSoFar(), start) >= 0, 5000);
        click("STOP", true);
        QTRY_COMPARE(player->mode(), Mode::Stopped);
        QCOMPARE(player->Position(), uint32_t(1));
        const qsizetype before = recorder.recordedSoFar().size();
        click("PLAY", false);
        QTRY_VERIFY_HEARD(
            recorder, MonitorRecorder::findFrames(recorder.recordedSoFar().mid(before), start) >= 0,
            5000);
    }

    // The readout shows "--" and "--:--" until the first tick, then what is heard, not what was
    // read ahead.
    void readoutFollowsWhatIsHeard()
    {
        openPlayer(QStringLiteral("three-tracks.cue"));
        QCOMPARE(m_form1->Label10->caption(), QStringLiteral("--"));
        QCOMPARE(m_form1->Label11->caption(), QStringLiteral("--:--"));
        QTRY_COMPARE_WITH_TIMEOUT(m_form1->Label10->caption(), QStringLiteral("01"), 2500);
        QCOMPARE(m_form1->Label11->caption(), QStringLiteral("00:00"));

        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        click("PLAY", false);
        // A tick once a second whenever the timer fires may pass a second by.
        QTRY_VERIFY_WITH_TIMEOUT(m_form1->Label11->caption() >= QStringLiteral("00:02"), 6000);
        const double heardSeconds = heard(recorder.recordedSoFar()).size() / (4.0 * 44100);
        QVERIFY2(heardSeconds >= 1.9 && heardSeconds < 3.2,
                 qPrintable(QString::number(heardSeconds)));
    }

    // Track numbers of 10 and more, from a disc that reaches them.
    void readoutOfLaterTracks()
    {
        openPlayer(QStringLiteral("long.cue"));
        for (int i = 0; i < 9; ++i)
            click("NEXT", i % 2 == 1);
        QTRY_COMPARE(trackOf(device()->Position()), 10);
        QTRY_COMPARE_WITH_TIMEOUT(m_form1->Label10->caption(), QStringLiteral("10"), 2500);
        QCOMPARE(m_form1->Label11->caption(), QStringLiteral("00:00"));
    }

    // A command on a closed device shows "No MCI device open." and the program goes on; for
    // Quit the window stays open.
    void commandOnClosedDevice_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QPoint>("point");
        for (const CommandPoints& p : commandPoints)
            QTest::addRow("%s", p.command) << QString::fromLatin1(p.command) << p.icon;
        QTest::newRow("Quit") << "Quit" << QPoint(300, 8);
    }

    void commandOnClosedDevice()
    {
        QFETCH(QString, command);
        QFETCH(QPoint, point);
        openPlayer(QStringLiteral("three-tracks.cue"));
        device()->Close();
        MessageBoxWatcher watcher;
        bool tickedBehindBox = false;
        watcher.whileShown = [&](QMessageBox*) {
            // The readout keeps ticking behind the box.
            m_form1->Label10->setCaption(QStringLiteral("--"));
            QTest::qWait(1300);
            tickedBehindBox = m_form1->Label10->caption() != QStringLiteral("--");
        };
        QVERIFY(XInput::clickAt(m_form1.get(), point));
        QTRY_COMPARE(watcher.count(), 1);
        QCOMPARE(watcher.lastText(), QStringLiteral("No MCI device open."));
        QCOMPARE(watcher.lastTitle(), QStringLiteral("Temra Sound Brolt Player (CD)"));
        QVERIFY(tickedBehindBox);
        QVERIFY(m_form1->isVisible());
        QCOMPARE(Form1, m_form1.get());
    }

    // The same through the keyboard: right after start Enter presses "Quit".
    void quitByKeyOnClosedDevice()
    {
        openPlayer(QStringLiteral("three-tracks.cue"));
        device()->Close();
        QTRY_VERIFY(QApplication::focusWidget() == m_form1->Button2);
        MessageBoxWatcher watcher;
        QVERIFY(XInput::keys({QStringLiteral("Return")}));
        QTRY_COMPARE(watcher.count(), 1);
        QCOMPARE(watcher.lastText(), QStringLiteral("No MCI device open."));
        QCOMPARE(watcher.lastTitle(), QStringLiteral("Temra Sound Brolt Player (CD)"));
        QVERIFY(m_form1->isVisible());
    }
};

int main(int argc, char** argv)
{
    return runUnderWatchedApplication<TestTransport>(argc, argv);
}

#include "test_transport.moc"
