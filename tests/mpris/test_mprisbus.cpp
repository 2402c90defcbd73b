// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"
#include "tests/mpris/buswatcher.h"
#include "tests/support/discimages.h"
#include "tests/support/watchedapplication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>
#include <cmath>
#include <limits>
#include <tuple>

// The player as any program on the session bus may call it, not only a desktop's media
// controls: every member of both interfaces and every property with wrong types, missing and
// extra arguments and the extremes of each number, and signals named like the commands. An
// error comes back as a D-Bus error, nothing crashes, and nothing moves that the call does not
// ask to move. Runs in a private bus (dbus-run-session) inside the test session.

using Mode = CdAudioPlayer::Mode;

namespace {

// The well-known name the player holds while it runs. Calls are addressed to it, and openPlayer(),
// state() and cleanup() read its presence on the bus as the sign that the player is up or gone.
const QString busName = QStringLiteral("org.mpris.MediaPlayer2.brolt_player");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString readOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
const QString unknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString unknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
// What QtDBus answers a value it cannot take as the property's type.
const QString notTaken = QStringLiteral("org.qtproject.QtDBus.Error.InternalError");

// The two ends of the D-Bus type x, in which offsets travel as microseconds. Added to a position
// of 3 s, int64Max passes the end of the type, and int64Min has no positive counterpart, so
// negating it overflows.
constexpr qlonglong int64Max = std::numeric_limits<qlonglong>::max();
constexpr qlonglong int64Min = std::numeric_limits<qlonglong>::min();
constexpr double doubleMax = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A track's object id. It is a valid path for any number, so track(99) passes the type check and
// fails only for want of such a track on the disc.
QString track(int number)
{
    return QStringLiteral("/io/example/zbq/BroltPlayer/track/%1").arg(number);
}

// Wrapped like this the text travels as a D-Bus object path (type o). A bare QString travels as s,
// which does not match SetPosition's signature; the row with a string id relies on that
// difference.
QVariant path(const QString& text)
{
    return QVariant::fromValue(QDBusObjectPath(text));
}

// Properties.Set takes its value as a D-Bus variant (type v). QtDBus sends a plain QVariant in an
// argument list as what it holds, so 0.5 would go out as a double; the QDBusVariant around it
// keeps the outer v.
QVariant boxed(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// Another program on the session bus, on a connection of its own. Its calls are answered
// while it waits, as the player runs in this process.
class Client
{
public:
    // A connection under a name of its own is separate from QDBusConnection::sessionBus(), which
    // the whole process shares. As the name is fixed, only one Client may live at a time: a second
    // would get the same connection, and the first to go would drop it for both.
    Client() : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {}
    ~Client() { QDBusConnection::disconnectFromBus(name); }
    // A copy's destructor would disconnect the shared name while the other object still used it.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    QDBusMessage call(const QString& interface, const QString& member,
                      const QVariantList& arguments = {})
    {
        // BlockWithGui keeps this thread's event loop running during the wait, so the player can
        // handle the call. Plain blocking would hold up the very code that has to answer, until
        // the 10 s ran out and the call came back as an error.
        return m_connection.call(methodCall(interface, member, arguments), QDBus::BlockWithGui,
                                 10000);
    }

    // As a call not waited for, as a key binding sends it.
    bool callWithoutAnswer(const QString& interface, const QString& member,
                           const QVariantList& arguments)
    {
        // True means that the message was queued for sending, not that the player accepted it; the
        // callers find out what it did from state().
        return m_connection.send(methodCall(interface, member, arguments));
    }

    // A signal named like a command: to everyone listening, or addressed to the player.
    bool signal(bool addressed, const QString& interface, const QString& member,
                const QVariantList& arguments)
    {
        // A targeted signal carries a destination and is routed to the owner of the bus name
        // whether it subscribed or not. A broadcast reaches only the connections with a match rule
        // for it.
        QDBusMessage message =
            addressed ? QDBusMessage::createTargetedSignal(busName, objectPath, interface, member)
                      : QDBusMessage::createSignal(objectPath, interface, member);
        message.setArguments(arguments);
        return m_connection.send(message);
    }

private:
    static QDBusMessage methodCall(const QString& interface, const QString& member,
                                   const QVariantList& arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(busName, objectPath, interface, member);
        message.setArguments(arguments);
        return message;
    }

    static inline const QString name = QStringLiteral("brolt-test-client");
    QDBusConnection m_connection;
};

// Asks the bus itself, so the answer does not depend on which connection in this process holds the
// name.
bool nameOnBus(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

} // namespace

// A test row opens a fresh player, acts on it through a Client and compares state() with what the
// row expects; cleanup() then takes the player down, so no row inherits another's position or
// volume. app() casts qApp without a check, so these tests need the application type that main()
// runs them under.
class TestMprisBus : public QObject
{
    Q_OBJECT

    WatchedApplication* app() { return static_cast<WatchedApplication*>(qApp); }
    // Usable only while Form1 exists, that is between openPlayer() and cleanup(); state()
    // therefore tests Form1 first.
    CdAudioPlayer* device() { return Form1->MediaPlayer1; }

    // Eight seconds and four: stopped 3 s into track 1, or playing from its start.
    void openPlayer(const QString& before)
    {
        // Set before the forms are created, so that the variable is in place whenever the player
        // comes to read it.
        qputenv("BROLT_CD_DEVICE",
                DiscImages::path(QStringLiteral("eight-seconds.cue")).toLocal8Bit());
        app()->CreateForms();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QTRY_VERIFY(nameOnBus(busName));
        if (before == QLatin1String("playing")) {
            device()->Play();
            QCOMPARE(device()->mode(), Mode::Playing);
        } else if (before == QLatin1String("minimised")) {
            Form1->showMinimized();
            QTRY_VERIFY(Form1->isMinimized());
        } else {
            // Seek() counts in samples at 44100 a second, so 3 * 44100 = 132300 is 00:03 in track
            // 1. Starting inside the track rather than at 0 lets a move back show as well as a
            // move forward. Any other value of `before`, not only "stopped", ends up here.
            device()->Seek(1, 3 * 44100);
        }
    }

    // What may move: mode, track, whole seconds (not while playing), volume, the window, the
    // name on the bus.
    QString state()
    {
        // Form1 has to be tested before device() is used, as device() reads through it. A Quit
        // that took effect shows as "gone", which no row expects.
        if (!Form1 || !nameOnBus(busName))
            return QStringLiteral("gone");
        // The position is packed by bytes from the lowest: track, minutes, seconds. 0x00030001
        // gives track 1, minute 0, second 3, printed as "01 00:03". The highest byte is not
        // printed, so a move of less than a second can go unseen.
        const uint32_t at = device()->Position();
        const Mode mode = device()->mode();
        QString text = mode == Mode::Playing   ? QStringLiteral("Playing")
                       : mode == Mode::Paused  ? QStringLiteral("Paused")
                       : mode == Mode::Stopped ? QStringLiteral("Stopped")
                                               : QStringLiteral("other");
        text += QString::asprintf(" %.2d", at & 0xFF);
        // While the disc plays, the time moves on between two readings of state(), and a
        // comparison that included it would fail by chance.
        if (mode != Mode::Playing)
            text += QString::asprintf(" %.2d:%.2d", (at >> 8) & 0xFF, (at >> 16) & 0xFF);
        // The number is written in its shortest form, so full volume reads "volume 1" and half
        // "volume 0.5"; the rows' texts must be written the same way.
        text += QStringLiteral(" volume %1").arg(device()->volume());
        if (Form1->isMinimized())
            text += QStringLiteral(" minimised");
        if (device()->trackCount() != 2) // another disc than the one opened
            text += QStringLiteral(" of %1 tracks").arg(device()->trackCount());
        return text;
    }

private slots:
    void initTestCase()
    {
        // When initTestCase() fails, QtTest runs none of the cases, so a missing bus or missing
        // images give one message instead of a failure in each row.
        QVERIFY2(!DiscImages::directory().isEmpty(), "BROLT_DISCS names the generated images");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs inside dbus-run-session");
    }

    void cleanup()
    {
        // The name must be off the bus before the next row starts. Otherwise the wait in
        // openPlayer() could be satisfied by the old player's name. The error count is read last,
        // so that anything added while the player goes down is included.
        app()->cleanup();
        QTRY_VERIFY(!nameOnBus(busName));
        QCOMPARE(app()->escapedErrors(), 0);
    }

    // Each call and what it leaves: "" where nothing may move.
    void everyMemberAndProperty_data()
    {
        // openPlayer() also takes "minimised", which the Raise row uses: only from there would a
        // window brought back show in state().
        QTest::addColumn<QString>("before"); // "stopped" (at 01 00:03) or "playing"
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("error"); // the error's name; "" for a normal reply
        QTest::addColumn<QString>("after");

        const QString stopped = QStringLiteral("stopped");
        const QString playing = QStringLiteral("playing");
        // For `error` and `after` an empty {} becomes an empty string: a normal reply expected,
        // and nothing moved. A row such as "Seek by 0" with both empty therefore says that the
        // call succeeds and changes nothing.
        auto row = [](const char* name, const QString& before, const QString& interface,
                      const char* member, const QVariantList& arguments, const QString& error,
                      const QString& after) {
            QTest::newRow(name) << before << interface << member << arguments << error << after;
        };

        // Commands with arguments they do not take.
        for (const char* command : {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"}) {
            // Each command is tried from both states because some would show from one only: a
            // Pause that ran in spite of its argument shows while playing, a Play while stopped.
            QTest::addRow("%s with an argument", command)
                << playing << playerInterface << command << QVariantList{1} << unknownMethod
                << QString();
            QTest::addRow("%s with a string", command)
                << stopped << playerInterface << command << QVariantList{QStringLiteral("x")}
                << unknownMethod << QString();
        }
        row("Raise with an argument", QStringLiteral("minimised"), rootInterface, "Raise", {true},
            unknownMethod, {});
        row("Quit with an argument", playing, rootInterface, "Quit", {0}, unknownMethod, {});
        row("Quit with a string", stopped, rootInterface, "Quit", {QStringLiteral("now")},
            unknownMethod, {});
        row("a method no interface has", stopped, playerInterface, "Eject", {}, unknownMethod, {});
        // Play exists, but on the player interface. Naming the wrong interface must not find it
        // there.
        row("Play on the root interface", stopped, rootInterface, "Play", {}, unknownMethod, {});

        // Seek: wrong types and counts, then every extreme.
        row("Seek without an offset", stopped, playerInterface, "Seek", {}, unknownMethod, {});
        // Method arguments are matched by exact signature: an int32 is not widened to the int64
        // that Seek takes, although the same number as a qlonglong is accepted below.
        row("Seek by an int32", stopped, playerInterface, "Seek", {1000000}, unknownMethod, {});
        row("Seek by a uint64", stopped, playerInterface, "Seek", {qulonglong(1000000)},
            unknownMethod, {});
        row("Seek by a double", stopped, playerInterface, "Seek", {1e6}, unknownMethod, {});
        row("Seek by a string", stopped, playerInterface, "Seek", {QStringLiteral("1000000")},
            unknownMethod, {});
        row("Seek by two offsets", stopped, playerInterface, "Seek", {qlonglong(1), qlonglong(1)},
            unknownMethod, {});
        row("Seek by a variant", stopped, playerInterface, "Seek", {boxed(qlonglong(1))},
            unknownMethod, {});
        row("Seek by 0", stopped, playerInterface, "Seek", {qlonglong(0)}, {}, {});
        // 1000000 microseconds are 1 s, so 00:03 becomes 00:04.
        row("Seek by 1 s", stopped, playerInterface, "Seek", {qlonglong(1000000)}, {},
            "Stopped 01 00:04 volume 1");
        // A seek beyond the end of the track goes to the start of the next one and no further,
        // however large the offset, and a stopped player stays stopped.
        row("Seek by the most", stopped, playerInterface, "Seek", {int64Max}, {},
            "Stopped 02 00:00 volume 1");
        row("Seek by the most but one", stopped, playerInterface, "Seek", {int64Max - 1}, {},
            "Stopped 02 00:00 volume 1");
        // This offset can be added to the position without overflow, but not converted carelessly:
        // 10^15 times 44100 is 4.41 * 10^19, while a signed 64-bit number ends near 9.22 * 10^18.
        row("Seek by 10^15", stopped, playerInterface, "Seek", {qlonglong(1000000000000000)}, {},
            "Stopped 02 00:00 volume 1");
        // Backwards the limit is the start of the current track, 00:00.
        row("Seek back by the most", stopped, playerInterface, "Seek", {int64Min}, {},
            "Stopped 01 00:00 volume 1");
        row("Seek back by the most but one", stopped, playerInterface, "Seek", {int64Min + 1}, {},
            "Stopped 01 00:00 volume 1");
        row("Seek by the most, playing", playing, playerInterface, "Seek", {int64Max}, {},
            "Playing 02 volume 1");
        row("Seek back by the most, playing", playing, playerInterface, "Seek", {int64Min}, {},
            "Playing 01 volume 1");

        // SetPosition: wrong types and counts, stale ids, every extreme.
        row("SetPosition without arguments", stopped, playerInterface, "SetPosition", {},
            unknownMethod, {});
        row("SetPosition without a position", stopped, playerInterface, "SetPosition",
            {path(track(1))}, unknownMethod, {});
        row("SetPosition by a string id", stopped, playerInterface, "SetPosition",
            {track(1), qlonglong(0)}, unknownMethod, {});
        row("SetPosition to an int32", stopped, playerInterface, "SetPosition", {path(track(1)), 0},
            unknownMethod, {});
        row("SetPosition, arguments swapped", stopped, playerInterface, "SetPosition",
            {qlonglong(0), path(track(1))}, unknownMethod, {});
        row("SetPosition with an extra argument", stopped, playerInterface, "SetPosition",
            {path(track(1)), qlonglong(0), qlonglong(0)}, unknownMethod, {});
        row("SetPosition to 0", stopped, playerInterface, "SetPosition",
            {path(track(1)), qlonglong(0)}, {}, "Stopped 01 00:00 volume 1");
        // Unlike Seek, SetPosition does not limit a position outside the track to its ends: it
        // ignores the call, and still replies normally. The same holds for the least value and for
        // -1.
        row("SetPosition to the most", stopped, playerInterface, "SetPosition",
            {path(track(1)), int64Max}, {}, {});
        row("SetPosition to the least", stopped, playerInterface, "SetPosition",
            {path(track(1)), int64Min}, {}, {});
        row("SetPosition to -1", stopped, playerInterface, "SetPosition",
            {path(track(1)), qlonglong(-1)}, {}, {});
        // The id has to name the current track. A caller whose idea of the track is out of date
        // gets a normal reply and moves nothing, instead of jumping within a track it did not
        // mean.
        row("SetPosition on another track", stopped, playerInterface, "SetPosition",
            {path(track(2)), qlonglong(0)}, {}, {});
        row("SetPosition on a track not on the disc", stopped, playerInterface, "SetPosition",
            {path(track(99)), qlonglong(0)}, {}, {});
        row("SetPosition on no track", stopped, playerInterface, "SetPosition",
            {path(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")), qlonglong(0)}, {},
            {});
        row("SetPosition to the most, playing", playing, playerInterface, "SetPosition",
            {path(track(1)), int64Max}, {}, "Playing 01 volume 1");

        // OpenUri: a disc image or drive by its address; the disc in use stays for anything else.
        const QString sheet =
            QUrl::fromLocalFile(DiscImages::path(QStringLiteral("three-tracks.cue"))).toString();
        // The player's own error, for an address of a form it handles behind which no disc can be
        // opened. Another scheme gets NotSupported, and text that is not an address with a scheme
        // gets InvalidArgs.
        const QString refused = QStringLiteral("io.example.zbq.BroltPlayer.EMCIDeviceError");
        // Opening a disc starts it, even from stopped. The new disc shows through its track count,
        // as state() adds "of 3 tracks" when there are not two.
        row("OpenUri of a sheet", stopped, playerInterface, "OpenUri", {sheet}, {},
            "Playing 01 volume 1 of 3 tracks");
        row("OpenUri of a sheet, playing", playing, playerInterface, "OpenUri", {sheet}, {},
            "Playing 01 volume 1 of 3 tracks");
        row("OpenUri of a sheet, upper-case scheme", stopped, playerInterface, "OpenUri",
            {QStringLiteral("FILE") + sheet.mid(4)}, {}, "Playing 01 volume 1 of 3 tracks");
        row("OpenUri of a file that is no disc", playing, playerInterface, "OpenUri",
            {QStringLiteral("file:///etc/hosts")}, refused, {});
        row("OpenUri of a missing file", stopped, playerInterface, "OpenUri",
            {QStringLiteral("file:///nonexistent/album.cue")}, refused, {});
        row("OpenUri of a drive not there", playing, playerInterface, "OpenUri",
            {QStringLiteral("cdda://nosuchdrive")}, refused, {});
        row("OpenUri of a file on another host", stopped, playerInterface, "OpenUri",
            {QStringLiteral("file://elsewhere/album.cue")}, refused, {});
        row("OpenUri of another scheme", playing, playerInterface, "OpenUri",
            {QStringLiteral("smb://server/album.cue")},
            QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), {});
        row("OpenUri of a path", stopped, playerInterface, "OpenUri",
            {DiscImages::path(QStringLiteral("three-tracks.cue"))},
            QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), {});
        row("OpenUri of what is no address", stopped, playerInterface, "OpenUri",
            {QStringLiteral("not a uri at all")},
            QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), {});
        row("OpenUri without an address", stopped, playerInterface, "OpenUri", {}, unknownMethod,
            {});
        row("OpenUri by a number", stopped, playerInterface, "OpenUri", {7}, unknownMethod, {});

        // Properties read and written wrongly.
        row("Get a property no interface has", stopped, propertiesInterface, "Get",
            {playerInterface, QStringLiteral("Shuffle")}, unknownProperty, {});
        row("Get from an interface not there", stopped, propertiesInterface, "Get",
            {QStringLiteral("org.example.Nothing"), QStringLiteral("Volume")}, unknownInterface,
            {});
        row("Get by numbers", stopped, propertiesInterface, "Get", {1, 2}, unknownMethod, {});
        row("Get with an extra argument", stopped, propertiesInterface, "Get",
            {playerInterface, QStringLiteral("Volume"), 1}, unknownMethod, {});
        row("GetAll by a number", stopped, propertiesInterface, "GetAll", {1}, unknownMethod, {});
        row("GetAll", stopped, propertiesInterface, "GetAll", {playerInterface}, {}, {});
        // The bare 0.5 makes the signature ssd instead of ssv, so no Set method matches and the
        // property is never looked up.
        row("Set without a variant", stopped, propertiesInterface, "Set",
            {playerInterface, QStringLiteral("Volume"), 0.5}, unknownMethod, {});
        row("Set a property no interface has", stopped, propertiesInterface, "Set",
            {playerInterface, QStringLiteral("Shuffle"), boxed(true)}, unknownProperty, {});
        // Each value has the type of its property, so that a refusal comes from the property being
        // read-only and not from a mismatch of types.
        for (const auto& [interface, property, value] :
             std::initializer_list<std::tuple<QString, const char*, QVariant>>{
                 {playerInterface, "PlaybackStatus", QStringLiteral("Playing")},
                 {playerInterface, "Metadata", QVariantMap()},
                 {playerInterface, "Position", qlonglong(0)},
                 {playerInterface, "MinimumRate", 0.5},
                 {playerInterface, "MaximumRate", 2.0},
                 {playerInterface, "CanPlay", false},
                 {playerInterface, "CanControl", false},
                 {rootInterface, "Identity", QStringLiteral("Another")},
                 {rootInterface, "CanQuit", false}})
            QTest::addRow("Set %s", property)
                << playing << propertiesInterface << "Set"
                << QVariantList{interface, property, boxed(value)} << readOnly << QString();

        // Volume: the mixer's range, whatever is sent.
        row("Volume as a string", stopped, propertiesInterface, "Set",
            {playerInterface, QStringLiteral("Volume"), boxed(QStringLiteral("loud"))}, notTaken,
            {});
        // QtDBus takes a number of another type as that number.
        row("Volume as an integer", stopped, propertiesInterface, "Set",
            {playerInterface, QStringLiteral("Volume"), boxed(0)}, {}, "Stopped 01 00:03 volume 0");
        // All of these get a normal reply; the last column is the volume that results. 1.5 ends at
        // 1 and -0.5 at 0. NaN fails every ordered comparison, so a plain range check would let it
        // through; here the volume must stay at the 1 it started from.
        for (const auto& [name, volume, after] :
             std::initializer_list<std::tuple<const char*, double, const char*>>{
                 {"half", 0.5, "0.5"},
                 {"none", 0.0, "0"},
                 {"full", 1.0, "1"},
                 {"above full", 1.5, "1"},
                 {"negative", -0.5, "0"},
                 {"the largest", doubleMax, "1"},
                 {"the most negative", -doubleMax, "0"},
                 {"infinite", infinity, "1"},
                 {"minus infinity", -infinity, "0"},
                 {"not a number", notANumber, "1"}})
            QTest::addRow("Volume %s", name)
                << stopped << propertiesInterface << "Set"
                << QVariantList{playerInterface, QStringLiteral("Volume"), boxed(volume)}
                << QString() << QStringLiteral("Stopped 01 00:03 volume %1").arg(after);

        // Rate: 1 is accepted, 0 pauses, nothing else is a rate to play at.
        row("Rate as a string", playing, propertiesInterface, "Set",
            {playerInterface, QStringLiteral("Rate"), boxed(QStringLiteral("fast"))}, notTaken, {});
        // A null `after` means that the disc plays on unchanged. Minus 0 compares equal to 0 and
        // pauses too, while the smallest number above 0 must not: a comparison with a tolerance
        // would wrongly pause there. The paused rows expect 00:00, as the call comes within the
        // first second of playing.
        for (const auto& [name, rate, after] :
             std::initializer_list<std::tuple<const char*, double, const char*>>{
                 {"1", 1.0, nullptr},
                 {"0", 0.0, "Paused 01 00:00"},
                 {"minus 0", -0.0, "Paused 01 00:00"},
                 {"2", 2.0, nullptr},
                 {"0.5", 0.5, nullptr},
                 {"-1", -1.0, nullptr},
                 {"the largest", doubleMax, nullptr},
                 {"the smallest above 0", std::numeric_limits<double>::denorm_min(), nullptr},
                 {"infinite", infinity, nullptr},
                 {"not a number", notANumber, nullptr}})
            QTest::addRow("Rate %s", name)
                << playing << propertiesInterface << "Set"
                << QVariantList{playerInterface, QStringLiteral("Rate"), boxed(rate)} << QString()
                << (after ? QString::fromLatin1(after) : QString());
        // Pausing applies to a disc that plays: a stopped one stays "Stopped" at 00:03 and does
        // not become "Paused".
        row("Rate 0, stopped", stopped, propertiesInterface, "Set",
            {playerInterface, QStringLiteral("Rate"), boxed(0.0)}, {}, {});
    }

    void everyMemberAndProperty()
    {
        QFETCH(QString, before);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, error);
        QFETCH(QString, after);
        openPlayer(before);
        const QString was = state();
        Client client;
        // Sent first without waiting for the answer, a failing call must leave the player as it
        // was too.
        if (!error.isEmpty())
            QVERIFY(client.callWithoutAnswer(interface, member, arguments));
        // For a failing row this is the second sending, and as the bus keeps one sender's order,
        // its reply shows that the first was handled too. Successful calls are sent once only:
        // "Seek by 1 s" sent twice would end at 00:05 instead of 00:04.
        const QDBusMessage reply = client.call(interface, member, arguments);
        if (error.isEmpty()) {
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        } else {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), error);
        }
        // An empty `after` is replaced by the state taken before the call. A row that does not
        // mention the volume gets the untouched one added: "Paused 01 00:00" is compared as
        // "Paused 01 00:00 volume 1".
        QString expected = after.isEmpty() ? was : after;
        if (!after.isEmpty() && !after.contains(QLatin1String("volume")))
            expected += QStringLiteral(" volume 1");
        QCOMPARE(state(), expected);
        // The player answers on as before.
        const QDBusMessage status =
            client.call(propertiesInterface, QStringLiteral("Get"),
                        {playerInterface, QStringLiteral("PlaybackStatus")});
        QCOMPARE(status.type(), QDBusMessage::ReplyMessage);
    }

    // A signal is no command, from whomever and to whomever: only a method call is (a call
    // that asks for no answer included; see test_mpris).
    void signalsAreNoCommands_data()
    {
        QTest::addColumn<bool>("addressed");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("arguments");
        for (bool addressed : {false, true}) {
            const char* way = addressed ? "addressed" : "broadcast";
            auto row = [&](const char* member, const char* before, const QString& interface,
                           const QVariantList& arguments = {}) {
                QTest::addRow("%s, %s", member, way)
                    << addressed << before << interface << member << arguments;
            };
            // Each starting state is one that the command would visibly change if it ran: Seek by
            // 2 s would show 00:05, SetPosition 00:00, Raise a window no longer minimised, and
            // Quit "gone".
            row("Play", "stopped", playerInterface);
            row("PlayPause", "stopped", playerInterface);
            row("Pause", "playing", playerInterface);
            row("Stop", "playing", playerInterface);
            row("Next", "stopped", playerInterface);
            row("Previous", "stopped", playerInterface);
            // The arguments have the types that the real methods take, so a player that holds
            // still does so because this is a signal and not because the signature is wrong.
            row("Seek", "stopped", playerInterface, {qlonglong(2000000)});
            row("SetPosition", "stopped", playerInterface, {path(track(1)), qlonglong(0)});
            row("Raise", "minimised", rootInterface);
            row("Quit", "playing", rootInterface);
        }
    }

    void signalsAreNoCommands()
    {
        QFETCH(bool, addressed);
        QFETCH(QString, before);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        openPlayer(before);
        // Taken before the signal is sent, so that the last comparison covers all that the signal
        // could have set off.
        const QString was = state();
        Client client;
        QVERIFY(client.signal(addressed, interface, member, arguments));
        // The bus hands the player one sender's messages in order: once this call is answered,
        // the signal has been delivered, had the player asked for it.
        const QDBusMessage reply = client.call(propertiesInterface, QStringLiteral("Get"),
                                               {playerInterface, QStringLiteral("PlaybackStatus")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTest::qWait(200); // and anything it had queued would have run
        QCOMPARE(state(), was);
    }

    // The introspection says which properties announce their changes, as the interface's own
    // description has it: a generic client then waits for no signal that never comes.
    void introspectionSaysWhatIsAnnounced()
    {
        openPlayer(QStringLiteral("stopped"));
        Client client;
        const QDBusMessage reply = client.call(
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QXmlStreamReader xml(reply.arguments().value(0).toString());
        QString interface, property;
        QStringList found;
        // Reading stops at the end of the document or at the first error; hasError() below tells
        // the two apart.
        while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
            // Forgetting the property at its end tag keeps a later annotation, on a method for
            // instance, from being counted as that property's.
            if (xml.isEndElement() && xml.name() == QLatin1String("property"))
                property.clear();
            if (!xml.isStartElement())
                continue;
            const auto attributes = xml.attributes();
            // Elements arrive in document order, so an annotation belongs to the property last
            // opened. A property Volume of type d and access readwrite, with the annotation's
            // value "true", gives "Volume d readwrite true". One without the annotation adds
            // nothing and is then missed in the comparison.
            if (xml.name() == QLatin1String("interface"))
                interface = attributes.value("name").toString();
            else if (xml.name() == QLatin1String("property") && interface == playerInterface)
                property = attributes.value("name").toString() + " " +
                           attributes.value("type").toString() + " " +
                           attributes.value("access").toString();
            else if (xml.name() == QLatin1String("annotation") && !property.isEmpty() &&
                     attributes.value("name") ==
                         QLatin1String("org.freedesktop.DBus.Property.EmitsChangedSignal"))
                found << property + " " + attributes.value("value").toString();
        }
        // Checked before the lists, so that malformed or empty XML is reported as such and not as
        // missing properties.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Both lists are sorted because the order of properties in the XML carries no meaning.
        found.sort();
        // The whole list is compared, so a property added to the player interface with this
        // annotation has to be added here too. Position is "false" because it moves all the time
        // while playing, and CanControl is "false" as well.
        QStringList expected = {
            "PlaybackStatus s read true", "Rate d readwrite true", "Metadata a{sv} read true",
            "Volume d readwrite true",    "Position x read false", "MinimumRate d read true",
            "MaximumRate d read true",    "CanGoNext b read true", "CanGoPrevious b read true",
            "CanPlay b read true",        "CanPause b read true",  "CanSeek b read true",
            "CanControl b read false"};
        expected.sort();
        QCOMPARE(found, expected);
    }

    // Rate and its bounds read as a disc plays: at its own speed only.
    void rateIsFixed()
    {
        openPlayer(QStringLiteral("stopped"));
        Client client;
        for (const char* property : {"Rate", "MinimumRate", "MaximumRate"}) {
            const QDBusMessage reply = client.call(propertiesInterface, QStringLiteral("Get"),
                                                   {playerInterface, QString(property)});
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            // Get returns its value inside a D-Bus variant, which has to be unwrapped before
            // comparing. A reply without arguments gives an invalid QVariant here, which does not
            // equal 1.0.
            QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant(), QVariant(1.0));
        }
    }
};

// The usual QTEST_MAIN would create an application of Qt's own class, and the cast in app() would
// then be wrong.
int main(int argc, char** argv)
{
    return runUnderWatchedApplication<TestMprisBus>(argc, argv);
}

#include "test_mprisbus.moc"
