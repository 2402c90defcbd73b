// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"
#include "tests/mpris/buswatcher.h"
#include "tests/support/discimages.h"
#include "tests/support/monitorrecorder.h"
#include "tests/support/toolrun.h"
#include "tests/support/watchedapplication.h"
#include "tests/support/xinput.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

// The player as the desktop's media keys and media controls meet it: playerctl and dbus-send
// on the session bus drive the real engine, read what it plays, and hear of every change.
// Runs in a private bus (dbus-run-session) inside the test session's display and sound server.

using Mode = CdAudioPlayer::Mode;

namespace {

const QString busName = QStringLiteral("org.mpris.MediaPlayer2.brolt_player");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

ToolRun playerctl(const QStringList& args)
{
    return ToolRun::of(QStringLiteral("playerctl"), QStringList{"-p", "brolt_player"} + args);
}

ToolRun call(const QString& method, const QString& interface = playerInterface,
             const QString& name = busName, const QStringList& arguments = {})
{
    return ToolRun::of(QStringLiteral("dbus-send"),
                       QStringList{"--session", "--print-reply", "--dest=" + name, objectPath,
                                   interface + "." + method} +
                           arguments);
}

// A command sent one of three ways: awaiting the answer (dbus-send --print-reply), as a call that
// asks for none (busctl --expect-reply=false sets NO_REPLY_EXPECTED), or as a call not awaited
// (dbus-send --type=method_call, as key bindings are written). Arguments as dbus-send writes
// them: "int64:5", "objpath:/a/b".
ToolRun sendCommand(const QString& way, const QString& interface, const QString& method,
                    const QStringList& arguments)
{
    if (way == QLatin1String("no answer asked")) {
        // busctl takes the types apart from the values: "ox" "/path" 2000000.
        QStringList types, values;
        for (const QString& a : arguments) {
            types << (a.section(u':', 0, 0) == QLatin1String("objpath") ? "o" : "x");
            values << a.section(u':', 1);
        }
        QStringList args = {
            "--user", "--expect-reply=false", "call", busName, objectPath, interface, method};
        if (!types.isEmpty())
            args << types.join(QString()) << values;
        return ToolRun::of(QStringLiteral("busctl"), args);
    }
    QStringList args = {"--session", "--dest=" + busName};
    args << (way == QLatin1String("answer awaited") ? "--print-reply" : "--type=method_call");
    return ToolRun::of(QStringLiteral("dbus-send"),
                       args + QStringList{objectPath, interface + "." + method} + arguments);
}

const QStringList ways = {"answer awaited", "no answer asked", "not awaited"};

// Seek and SetPosition as a desktop's position bar sends them.
ToolRun seek(qlonglong offset)
{
    return call(QStringLiteral("Seek"), playerInterface, busName,
                {QStringLiteral("int64:%1").arg(offset)});
}

ToolRun setPosition(int track, qlonglong position)
{
    return call(QStringLiteral("SetPosition"), playerInterface, busName,
                {QStringLiteral("objpath:/io/example/zbq/BroltPlayer/track/%1").arg(track),
                 QStringLiteral("int64:%1").arg(position)});
}

// A property as dbus-send prints it: "Temra Sound Brolt Player (CD)", "boolean true".
QString propertyText(const QString& interface, const QString& name)
{
    const ToolRun r = ToolRun::of(QStringLiteral("dbus-send"),
                                  {"--session", "--print-reply=literal", "--dest=" + busName,
                                   objectPath, "org.freedesktop.DBus.Properties.Get",
                                   "string:" + interface, "string:" + name});
    QString text = r.out;
    return text.remove(QRegularExpression(QStringLiteral("^variant\\s+"))).trimmed();
}

bool nameOnBus(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

int trackOf(uint32_t tmsf)
{
    return tmsf & 0xFF;
}

int secondsOf(uint32_t tmsf)
{
    return ((tmsf >> 8) & 0xFF) * 60 + ((tmsf >> 16) & 0xFF);
}

// A tenth of a second from near the start of a track: heard soon after it starts playing, also
// when the recorder's first moments are lost.
QByteArray opening(const QString& disc, int track)
{
    return DiscImages::trackAudio(disc, track).mid(4 * 8820, 4 * 4410);
}

QMessageBox* shownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Counts the error boxes that appear.
class BoxCounter : public QObject
{
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            ++shown;
        return false;
    }
};

} // namespace

class TestMpris : public QObject
{
    Q_OBJECT

    WatchedApplication* app() { return static_cast<WatchedApplication*>(qApp); }
    CdAudioPlayer* device() { return Form1->MediaPlayer1; }

    // The two windows, made as the program makes them, with the player on the given disc.
    void openPlayer(const QString& disc)
    {
        qputenv("BROLT_CD_DEVICE", DiscImages::path(disc).toLocal8Bit());
        app()->CreateForms();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QTRY_VERIFY(nameOnBus(busName)); // joins once the window has been painted
    }

    void clickCommand(const QString& command)
    {
        // Client points inside the command icons of the player window.
        static const QHash<QString, QPoint> icons = {{"PLAY", {36, 195}},
                                                     {"PAWS", {92, 195}},
                                                     {"STOP", {148, 195}},
                                                     {"PREV", {212, 195}},
                                                     {"NEXT", {276, 195}}};
        Form1->activateWindow();
        QVERIFY(XInput::clickAt(Form1, icons.value(command)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!DiscImages::directory().isEmpty(), "BROLT_DISCS names the generated images");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs inside dbus-run-session");
    }

    void cleanup()
    {
        app()->cleanup();
        QTRY_VERIFY(!nameOnBus(busName));
        // Every call's error stayed out of Qt's dispatch.
        QCOMPARE(app()->escapedErrors(), 0);
    }

    // What the desktop reads about the player: who it is and what it can do.
    void identity_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QString yes = QStringLiteral("boolean true");
        const QString no = QStringLiteral("boolean false");
        QTest::newRow("Identity") << rootInterface << "Identity"
                                  << "Temra Sound Brolt Player (CD)";
        QTest::newRow("DesktopEntry") << rootInterface << "DesktopEntry"
                                      << "brolt-player";
        QTest::newRow("CanQuit") << rootInterface << "CanQuit" << yes;
        QTest::newRow("CanRaise") << rootInterface << "CanRaise" << yes;
        QTest::newRow("HasTrackList") << rootInterface << "HasTrackList" << no;
        QTest::newRow("SupportedUriSchemes") << rootInterface << "SupportedUriSchemes"
                                             << "array [ file cdda ]";
        QTest::newRow("SupportedMimeTypes")
            << rootInterface << "SupportedMimeTypes"
            << "array [ application/x-cue application/x-cdrdao-toc ]";
        for (const char* can : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanControl"})
            QTest::newRow(can) << playerInterface << can << yes;
        QTest::newRow("CanSeek") << playerInterface << "CanSeek" << yes;
        QTest::newRow("PlaybackStatus") << playerInterface << "PlaybackStatus"
                                        << "Stopped";
    }

    void identity()
    {
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        openPlayer(QStringLiteral("three-tracks.cue"));
        QCOMPARE(playerctl({"-l"}).out, QStringLiteral("brolt_player"));
        QCOMPARE(propertyText(interface, name).simplified(), expected);
    }

    // The track's number and length from the table of contents; title, artist and album from
    // the CD-Text, or "Track NN" on a disc without it.
    void metadata_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<int>("track");
        for (int track = 1; track <= 3; ++track) {
            QTest::addRow("CD-Text, track %d", track) << "cdtext" << track;
            QTest::addRow("no CD-Text, track %d", track) << "three-tracks" << track;
        }
    }

    void metadata()
    {
        QFETCH(QString, disc);
        QFETCH(int, track);
        const QJsonObject manifest = DiscImages::disc(disc);
        const QJsonObject entry = manifest.value("tracks").toArray().at(track - 1).toObject();
        const QString title = entry.contains("title") ? entry.value("title").toString()
                                                      : QString::asprintf("Track %.2d", track);
        const QString artist = entry.value("performer").toString();
        const QString album = manifest.value("title").toString();
        const qlonglong length = entry.value("length").toInteger() * 1000000 / 75;

        openPlayer(disc + ".cue");
        for (int t = 1; t < track; ++t) // stopped: each NEXT moves on without playing
            QCOMPARE(playerctl({"next"}).exitCode, 0);
        QCOMPARE(trackOf(device()->Position()), track);
        const ToolRun shown =
            playerctl({"metadata", "--format",
                       "{{xesam:trackNumber}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|"
                       "{{mpris:length}}|{{mpris:trackid}}"});
        QCOMPARE(shown.exitCode, 0);
        QCOMPARE(shown.out, QStringLiteral("%1|%2|%3|%4|%5|'/io/example/zbq/BroltPlayer/track/%1'")
                                .arg(track)
                                .arg(title, artist, album)
                                .arg(length));
        QCOMPARE(playerctl({"status"}).out, QStringLiteral("Stopped"));
    }

    // The commands through the bus do what the window's commands do, heard at the sound server.
    void commandsDriveTheEngine()
    {
        openPlayer(QStringLiteral("long.cue"));
        MonitorRecorder recorder;
        QVERIFY(recorder.start());

        QCOMPARE(playerctl({"play"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            MonitorRecorder::findFrames(recorder.recordedSoFar(), opening("long", 1)) >= 0, 5000);
        QCOMPARE(playerctl({"status"}).out, QStringLiteral("Playing"));

        // Pause pauses; a second Pause leaves the disc paused (it is not "PAWS", which resumes).
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(playerctl({"pause"}).exitCode, 0);
            QCOMPARE(device()->mode(), Mode::Paused);
            QCOMPARE(playerctl({"status"}).out, QStringLiteral("Paused"));
        }
        QTest::qWait(300);
        qsizetype from = recorder.recordedSoFar().size();
        QTest::qWait(500);
        QVERIFY(MonitorRecorder::isSilent(recorder.recordedSoFar().mid(from)));

        // PlayPause on a paused disc is "PAWS": it resumes.
        QCOMPARE(playerctl({"play-pause"}).exitCode, 0);
        QCOMPARE(device()->mode(), Mode::Playing);
        QTest::qWait(300);
        from = recorder.recordedSoFar().size();
        QTest::qWait(500);
        QVERIFY(!MonitorRecorder::isSilent(recorder.recordedSoFar().mid(from)));

        // Next plays on from the start of track 2; Previous later in the track goes back to its
        // start.
        from = recorder.recordedSoFar().size();
        QCOMPARE(playerctl({"next"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(MonitorRecorder::findFrames(recorder.recordedSoFar().mid(from),
                                                             opening("long", 2)) >= 0,
                                 5000);
        QCOMPARE(playerctl({"metadata", "xesam:trackNumber"}).out, QStringLiteral("2"));
        QTest::qWait(1500);
        from = recorder.recordedSoFar().size();
        QCOMPARE(playerctl({"previous"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(MonitorRecorder::findFrames(recorder.recordedSoFar().mid(from),
                                                             opening("long", 2)) >= 0,
                                 5000);
        QCOMPARE(trackOf(device()->Position()), 2);

        // Stop stops and goes back to the start of the disc.
        QCOMPARE(playerctl({"stop"}).exitCode, 0);
        QCOMPARE(playerctl({"status"}).out, QStringLiteral("Stopped"));
        QCOMPARE(trackOf(device()->Position()), 1);
        QCOMPARE(secondsOf(device()->Position()), 0);
        QTest::qWait(300);
        from = recorder.recordedSoFar().size();
        QTest::qWait(500);
        QVERIFY(MonitorRecorder::isSilent(recorder.recordedSoFar().mid(from)));

        // Pause on a stopped disc does nothing; PlayPause on it is "PLAY", from the start.
        QCOMPARE(playerctl({"pause"}).exitCode, 0);
        QCOMPARE(device()->mode(), Mode::Stopped);
        from = recorder.recordedSoFar().size();
        QCOMPARE(playerctl({"play-pause"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(MonitorRecorder::findFrames(recorder.recordedSoFar().mid(from),
                                                             opening("long", 1)) >= 0,
                                 5000);
        QCOMPARE(playerctl({"status"}).out, QStringLiteral("Playing"));
    }

    // Every command does the same however it is called: awaiting the answer, as a call that asks
    // for none (the NO_REPLY_EXPECTED flag, as busctl sends it), and as a call not awaited
    // (dbus-send --type=method_call).
    void commandsWithoutAnswer_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("arguments"); // as dbus-send writes them
        QTest::addColumn<QString>("before");        // "stopped", "playing", "track 2", "minimised"
        QTest::addColumn<QString>("after");         // "Mode TT" and ":SS" unless playing
        struct Command
        {
            const char* method;
            QStringList arguments;
            const char* before;
            const char* after;
        };
        const QList<Command> commands = {
            {"Play", {}, "stopped", "Playing 01"},
            {"PlayPause", {}, "stopped", "Playing 01"},
            {"Pause", {}, "playing", "Paused 01"},
            {"Stop", {}, "playing", "Stopped 01:00"},
            {"Next", {}, "stopped", "Stopped 02:00"},
            {"Previous", {}, "track 2", "Stopped 01:00"},
            {"Seek", {"int64:3000000"}, "stopped", "Stopped 01:03"},
            {"SetPosition",
             {"objpath:/io/example/zbq/BroltPlayer/track/1", "int64:2000000"},
             "stopped",
             "Stopped 01:02"},
            {"Raise", {}, "minimised", "raised"},
        };
        for (const QString& way : ways) {
            for (const Command& c : commands)
                QTest::addRow("%s, %s", c.method, qPrintable(way))
                    << way << c.method << c.arguments << c.before << c.after;
        }
    }

    void commandsWithoutAnswer()
    {
        QFETCH(QString, way);
        QFETCH(QString, method);
        QFETCH(QStringList, arguments);
        QFETCH(QString, before);
        QFETCH(QString, after);
        openPlayer(QStringLiteral("eight-seconds.cue"));
        if (before == QLatin1String("playing")) {
            QCOMPARE(playerctl({"play"}).exitCode, 0);
            QCOMPARE(device()->mode(), Mode::Playing);
        } else if (before == QLatin1String("track 2")) {
            QCOMPARE(playerctl({"next"}).exitCode, 0);
        } else if (before == QLatin1String("minimised")) {
            Form1->showMinimized();
            QTRY_VERIFY(Form1->isMinimized());
        }
        const QString interface =
            method == QLatin1String("Raise") ? rootInterface : playerInterface;

        const ToolRun sent = sendCommand(way, interface, method, arguments);
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));

        auto state = [this] {
            if (Form1->isMinimized())
                return QStringLiteral("minimised");
            const uint32_t at = device()->Position();
            const Mode mode = device()->mode();
            QString text = mode == Mode::Playing   ? QStringLiteral("Playing")
                           : mode == Mode::Paused  ? QStringLiteral("Paused")
                           : mode == Mode::Stopped ? QStringLiteral("Stopped")
                                                   : QStringLiteral("other");
            text += QString::asprintf(" %.2d", trackOf(at));
            if (device()->mode() == Mode::Stopped)
                text += QString::asprintf(":%.2d", secondsOf(at));
            return text;
        };
        if (after == QLatin1String("raised"))
            QTRY_VERIFY(!Form1->isMinimized());
        else
            QTRY_COMPARE(state(), after);
    }

    // Playing on into the next track announces the new track, and no jump.
    void playingOnAnnouncesTheTrack()
    {
        openPlayer(QStringLiteral("cdtext.cue"));
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        QProcess follow; // a desktop's media control, following the status
        follow.start(QStringLiteral("playerctl"), {"-p", "brolt_player", "--follow", "status"});
        QVERIFY(follow.waitForStarted());
        QByteArray followed;
        auto followedSoFar = [&] { return followed += follow.readAllStandardOutput(); };
        QTRY_COMPARE(followedSoFar(), QByteArray("Stopped\n"));

        QCOMPARE(playerctl({"play"}).exitCode, 0);
        QTRY_COMPARE(watcher.statuses, QStringList{"Playing"});
        QTRY_COMPARE(followedSoFar(), QByteArray("Stopped\nPlaying\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.metadata.isEmpty(), 6000);
        const QVariantMap second = watcher.metadata.first();
        QCOMPARE(second.value("xesam:trackNumber").toInt(), 2);
        QCOMPARE(second.value("xesam:title").toString(), QStringLiteral("Second Hiss"));
        QCOMPARE(second.value("xesam:artist").toStringList(), QStringList{"Sine Language"});
        QCOMPARE(second.value("xesam:album").toString(), QStringLiteral("Fixture Favourites"));
        QVERIFY(watcher.seeks.isEmpty());
        follow.kill();
        follow.waitForFinished();
    }

    // Every change of status and track is announced, whichever way the command came; a jump of
    // the position is announced as Seeked.
    void changesAreAnnounced_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("byBus");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("track"); // the track announced, 0 when it stays the same
        QTest::addColumn<bool>("seeked");
        for (bool byBus : {false, true}) {
            const char* way = byBus ? "bus" : "click";
            QTest::addRow("NEXT, %s", way) << "NEXT" << byBus << "Playing" << 2 << true;
            QTest::addRow("PREV, %s", way) << "PREV" << byBus << "Playing" << 0 << true;
            QTest::addRow("STOP, %s", way) << "STOP" << byBus << "Stopped" << 0 << true;
            QTest::addRow("PAWS, %s", way) << "PAWS" << byBus << "Paused" << 0 << false;
        }
    }

    void changesAreAnnounced()
    {
        QFETCH(QString, command);
        QFETCH(bool, byBus);
        QFETCH(QString, status);
        QFETCH(int, track);
        QFETCH(bool, seeked);
        static const QHash<QString, QString> methods = {
            {"NEXT", "Next"}, {"PREV", "Previous"}, {"STOP", "Stop"}, {"PAWS", "PlayPause"}};

        openPlayer(QStringLiteral("long.cue"));
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        QCOMPARE(playerctl({"play"}).exitCode, 0);
        QTRY_COMPARE(watcher.statuses, QStringList{"Playing"});
        QTRY_VERIFY(secondsOf(device()->Position()) >= 2); // PREV then goes to the track's start
        QTest::qWait(1100);                                // a tick has seen it playing on
        watcher.clear();

        if (byBus)
            QCOMPARE(call(methods.value(command)).exitCode, 0);
        else
            clickCommand(command);
        if (status != QLatin1String("Playing"))
            QTRY_COMPARE(watcher.statuses, QStringList{status});
        if (track != 0) {
            QTRY_COMPARE(watcher.metadata.size(), 1);
            QCOMPARE(watcher.metadata.first().value("xesam:trackNumber").toInt(), track);
        }
        if (seeked) {
            QTRY_COMPARE(watcher.seeks.size(), 1);
            QVERIFY(watcher.seeks.first() < 1000000); // at the start of a track
        }
        QTest::qWait(2200); // two more ticks: nothing else is announced
        QCOMPARE(watcher.seeks.size(), seeked ? 1 : 0);
        QCOMPARE(watcher.metadata.size(), track != 0 ? 1 : 0);
        if (status == QLatin1String("Playing"))
            QVERIFY(watcher.statuses.isEmpty());
        else
            QCOMPARE(watcher.statuses, QStringList{status});
    }

    // Set to 7 s on a first track of 8 s while playing: track 1 plays on from 7 s without a gap,
    // and track 2 is heard a second later.
    void setPositionPlaysOnFromThere()
    {
        constexpr qsizetype bytesPerSecond = 4 * 44100;
        const QString disc = QStringLiteral("eight-seconds");
        openPlayer(disc + ".cue");
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QCOMPARE(playerctl({"play"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            MonitorRecorder::findFrames(recorder.recordedSoFar(), opening(disc, 1)) >= 0, 5000);
        QTRY_COMPARE(watcher.statuses, QStringList{"Playing"});
        watcher.clear();

        const qsizetype before = recorder.recordedSoFar().size();
        QCOMPARE(setPosition(1, 7000000).exitCode, 0);
        QTRY_COMPARE(watcher.seeks.size(), 1);
        QVERIFY2(std::abs(watcher.seeks.first() - 7000000) < 20000,
                 qPrintable(QString::number(watcher.seeks.first())));
        // From 7.05 s (what the stream's first moments may lose) to a little into track 2.
        const QByteArray expected =
            DiscImages::trackAudio(disc, 1).mid(bytesPerSecond * 705 / 100) +
            DiscImages::trackAudio(disc, 2).left(bytesPerSecond * 3 / 10);
        QByteArray heard;
        QTRY_VERIFY_WITH_TIMEOUT(
            MonitorRecorder::findFrames(heard = recorder.recordedSoFar().mid(before),
                                        expected.right(bytesPerSecond / 10)) >= 0,
            5000);
        const qsizetype at = MonitorRecorder::findFrames(heard, expected.left(bytesPerSecond / 10));
        QVERIFY2(at >= 0, "track 1 from 7 s not heard");
        QCOMPARE(heard.mid(at, expected.size()), expected);
        // Track 2 starts about a second after the call: the second left of track 1, and the
        // time the call and the restart of the stream took.
        const double track2After = double(at + bytesPerSecond * 95 / 100) / bytesPerSecond;
        QVERIFY2(track2After > 0.9 && track2After < 2.0, qPrintable(QString::number(track2After)));
        QTRY_COMPARE(watcher.metadata.size(), 1);
        QCOMPARE(watcher.metadata.first().value("xesam:trackNumber").toInt(), 2);
        QCOMPARE(watcher.seeks.size(), 1); // playing on into track 2 is no seek
        QVERIFY(watcher.statuses.isEmpty());
    }

    // Seek and SetPosition from the desktop land where MPRIS says, in each mode: within the
    // track, on to the next track past its end, stopped at the end past the disc's end; a
    // position for another track or outside the track is ignored.
    void seekingFromTheDesktop_data()
    {
        QTest::addColumn<QString>("mode");     // "stopped", "paused", or "track 2" (stopped)
        QTest::addColumn<QString>("request");  // "seek US", "set TRACK US"
        QTest::addColumn<QString>("position"); // "TT MM:SS" read afterwards
        QTest::addColumn<QString>("status");
        QTest::addColumn<qlonglong>("seeked"); // -1: no Seeked
        QTest::newRow("Seek on, stopped") << "stopped"
                                          << "seek 3000000"
                                          << "01 00:03"
                                          << "Stopped" << 3000000LL;
        QTest::newRow("Seek on, paused") << "paused"
                                         << "seek 5000000"
                                         << "01 00:05"
                                         << "Paused" << 5000000LL;
        QTest::newRow("Seek back before the start") << "stopped"
                                                    << "seek -5000000"
                                                    << "01 00:00"
                                                    << "Stopped" << 0LL;
        QTest::newRow("Seek past the track's end") << "stopped"
                                                   << "seek 9000000"
                                                   << "02 00:00"
                                                   << "Stopped" << 0LL;
        QTest::newRow("Seek past the disc's end") << "track 2"
                                                  << "seek 9000000"
                                                  << "02 00:04"
                                                  << "Stopped" << 4000000LL;
        QTest::newRow("SetPosition, paused") << "paused"
                                             << "set 1 7000000"
                                             << "01 00:07"
                                             << "Paused" << 7000000LL;
        QTest::newRow("SetPosition, track 2") << "track 2"
                                              << "set 2 2500000"
                                              << "02 00:02"
                                              << "Stopped" << 2500000LL;
        QTest::newRow("SetPosition, another track") << "stopped"
                                                    << "set 2 1000000"
                                                    << "01 00:00"
                                                    << "Stopped" << -1LL;
        QTest::newRow("SetPosition past the track") << "stopped"
                                                    << "set 1 9000000"
                                                    << "01 00:00"
                                                    << "Stopped" << -1LL;
        QTest::newRow("SetPosition before the track") << "stopped"
                                                      << "set 1 -1"
                                                      << "01 00:00"
                                                      << "Stopped" << -1LL;
    }

    void seekingFromTheDesktop()
    {
        QFETCH(QString, mode);
        QFETCH(QString, request);
        QFETCH(QString, position);
        QFETCH(QString, status);
        QFETCH(qlonglong, seeked);
        openPlayer(QStringLiteral("eight-seconds.cue"));
        if (mode == QLatin1String("paused")) {
            QCOMPARE(playerctl({"play"}).exitCode, 0);
            QCOMPARE(playerctl({"pause"}).exitCode, 0); // within the first second
        } else if (mode == QLatin1String("track 2")) {
            QCOMPARE(playerctl({"next"}).exitCode, 0);
        }
        QCOMPARE(secondsOf(device()->Position()), 0);
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        const QStringList words = request.split(' ');
        const ToolRun answer = words[0] == QLatin1String("seek")
                                   ? seek(words[1].toLongLong())
                                   : setPosition(words[1].toInt(), words[2].toLongLong());
        QCOMPARE(answer.exitCode, 0);
        const uint32_t at = device()->Position();
        QCOMPARE(
            QString::asprintf("%.2d %.2d:%.2d", trackOf(at), (at >> 8) & 0xFF, (at >> 16) & 0xFF),
            position);
        QCOMPARE(playerctl({"status"}).out, status);
        if (seeked >= 0) {
            QTRY_COMPARE(watcher.seeks.size(), 1);
            // Paused, the disc had got a little way into the track.
            QVERIFY2(std::abs(watcher.seeks.first() - seeked) < 300000,
                     qPrintable(QString::number(watcher.seeks.first())));
            QCOMPARE(propertyText(playerInterface, "Position"),
                     QStringLiteral("int64 %1").arg(watcher.seeks.first()));
        } else {
            QTest::qWait(300);
            QVERIFY(watcher.seeks.isEmpty());
        }
    }

    // A command that fails is answered with an error where the caller waits for an answer, and
    // the error box shows it once, as for a click, however the command was sent.
    void errorIsAnsweredAndShown_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QStringList>("arguments");
        for (const QString& way : ways) {
            const QByteArray name = way.toLatin1();
            const char* w = name.constData();
            for (const char* method : {"Play", "PlayPause", "Pause", "Stop", "Next", "Previous"})
                QTest::addRow("%s, %s", method, w)
                    << way << method << playerInterface << QStringList();
            QTest::addRow("Seek, %s", w)
                << way << "Seek" << playerInterface << QStringList{"int64:1000000"};
            QTest::addRow("Quit, %s", w) << way << "Quit" << rootInterface << QStringList();
        }
    }

    void errorIsAnsweredAndShown()
    {
        QFETCH(QString, way);
        QFETCH(QString, method);
        QFETCH(QString, interface);
        QFETCH(QStringList, arguments);
        openPlayer(QStringLiteral("three-tracks.cue"));
        device()->Close();
        QVERIFY(!device()->isOpen());
        BoxCounter boxes;
        qApp->installEventFilter(&boxes);
        // The box runs a loop of its own: whoever meets it reads it and presses OK.
        QStringList met;
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&] {
            if (QMessageBox* box = shownBox()) {
                met << box->windowTitle() + "|" + box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        reader.start(50);

        const ToolRun answer = sendCommand(way, interface, method, arguments);
        if (way == QLatin1String("answer awaited")) {
            QVERIFY(answer.exitCode != 0);
            QVERIFY2(answer.err.contains(
                         "io.example.zbq.BroltPlayer.EMCIDeviceError: No MCI device open"),
                     qPrintable(answer.err));
        } else {
            QCOMPARE(answer.exitCode, 0); // no one to answer: only the box
        }
        QTRY_COMPARE(met.size(), 1);
        QCOMPARE(met.first(), QStringLiteral("Temra Sound Brolt Player (CD)|No MCI device open."));
        QTest::qWait(500);
        QCOMPARE(met.size(), 1);
        QCOMPARE(boxes.shown, 1);
        qApp->removeEventFilter(&boxes);
        // The program goes on; after a failed Quit the window stays open.
        QVERIFY(Form1 && Form1->isVisible());
        QVERIFY(nameOnBus(busName));
    }

    // Raise brings the minimised player window back and makes it the active window.
    void raiseShowsTheWindow()
    {
        openPlayer(QStringLiteral("three-tracks.cue"));
        Form1->showMinimized();
        QTRY_VERIFY(Form1->isMinimized());
        QCOMPARE(call(QStringLiteral("Raise"), rootInterface).exitCode, 0);
        QTRY_VERIFY(!Form1->isMinimized());
        QTRY_VERIFY(Form1->isActiveWindow());
    }

    // The program itself: a second player (one that found no player answering on the program's
    // own name, as here where the first runs in this test) takes an MPRIS name of its own, plays
    // on request, and Quit stops the disc and ends it normally.
    void secondPlayerAndQuit()
    {
        openPlayer(QStringLiteral("three-tracks.cue"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BROLT_CD_DEVICE", DiscImages::path("long.cue"));
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("BROLT_PROGRAM"), {});
        QVERIFY(program.waitForStarted());
        const QString instance = busName + QStringLiteral(".instance%1").arg(program.processId());
        QTRY_VERIFY_WITH_TIMEOUT(nameOnBus(instance), 10000);
        QVERIFY(playerctl({"-l"}).out.split('\n').contains("brolt_player.instance" +
                                                           QString::number(program.processId())));

        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QCOMPARE(call("Play", playerInterface, instance).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            MonitorRecorder::findFrames(recorder.recordedSoFar(), opening("long", 1)) >= 0, 5000);
        QCOMPARE(device()->mode(), Mode::Stopped); // the first player was not asked

        QCOMPARE(call("Quit", rootInterface, instance).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 10000);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!nameOnBus(instance));
        QTest::qWait(300);
        const qsizetype from = recorder.recordedSoFar().size();
        QTest::qWait(500);
        QVERIFY(MonitorRecorder::isSilent(recorder.recordedSoFar().mid(from)));
        QVERIFY(nameOnBus(busName));
    }

    // Without a session bus the program runs as before and says nothing about it.
    void withoutSessionBus()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BROLT_CD_DEVICE", DiscImages::path("three-tracks.cue"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("BROLT_PROGRAM"), {});
        QVERIFY(program.waitForStarted());
        const ToolRun window =
            ToolRun::of(QStringLiteral("xdotool"),
                        {"search", "--sync", "--onlyvisible", "--name", "^Temra Sound$"});
        QCOMPARE(window.exitCode, 0);
        QTest::qWait(1500);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(ToolRun::of(QStringLiteral("wmctrl"), {"-c", "Temra Sound"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 10000);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString());
        QVERIFY(!nameOnBus(busName));
    }
};

int main(int argc, char** argv)
{
    return runUnderWatchedApplication<TestMpris>(argc, argv);
}

#include "test_mpris.moc"
