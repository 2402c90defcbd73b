// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platformarguments.h"

#include <QtTest>

// Which windowing system the program asks Qt for, by what the desktop's environment offers.
class TestPlatformArguments : public QObject
{
    Q_OBJECT

private slots:
    // A choice is expected only when both displays are offered and the user named no platform. An
    // empty result leaves the decision to Qt.
    void platformFor_data()
    {
        QTest::addColumn<QByteArray>("userPlatform");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("x11Display");
        QTest::addColumn<QByteArray>("chosen");
        // Qt tries the platforms of such a list in order, so xcb comes first and wayland is the
        // fallback.
        QTest::newRow("Wayland with XWayland") << QByteArray() << QByteArray("wayland-0")
                                               << QByteArray(":0") << QByteArray("xcb;wayland");
        QTest::newRow("Wayland alone")
            << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray();
        QTest::newRow("X11 alone")
            << QByteArray() << QByteArray() << QByteArray(":0") << QByteArray();
        QTest::newRow("no display") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        // The displays are those of the first row, so only the user's own setting can make the
        // result empty.
        QTest::newRow("user's wayland")
            << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray();
        QTest::newRow("user's xcb")
            << QByteArray("xcb") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray();
        QTest::newRow("user's offscreen")
            << QByteArray("offscreen") << QByteArray() << QByteArray(":0") << QByteArray();
    }

    void platformFor()
    {
        QFETCH(QByteArray, userPlatform);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, x11Display);
        QFETCH(QByteArray, chosen);
        QCOMPARE(PlatformArguments::platformFor(userPlatform, waylandDisplay, x11Display), chosen);
    }

    // The arguments as QApplication reads them: the name, then "-platform" with the choice, and
    // the terminating null pointer.
    void argumentsFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Wayland with XWayland")
            << QByteArray("wayland-0") << QStringList{"brolt-player", "-platform", "xcb;wayland"};
        // An empty choice must add no "-platform" at all, not one with an empty value.
        QTest::newRow("X11 alone") << QByteArray() << QStringList{"brolt-player"};
    }

    void argumentsFromTheEnvironment()
    {
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QStringList, expected);
        // A platform set where the tests run would count as the user's choice and fail the first
        // row, so it goes before the arguments are built.
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("DISPLAY", ":0");
        // In the "X11 alone" row this leaves the variable set but empty on Unix, which must count
        // as no Wayland display.
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
        // An array rather than a pointer to a literal, because argument strings are writable char
        // pointers.
        char name[] = "brolt-player";
        PlatformArguments arguments(name);
        QStringList got;
        for (int i = 0; i < arguments.count(); ++i)
            got << QString::fromLocal8Bit(arguments.values()[i]);
        QCOMPARE(got, expected);
        // The count leaves out the terminator: with "-platform" and its value it is 3, and
        // values()[3] is the null pointer.
        QCOMPARE(arguments.values()[arguments.count()], nullptr);
    }
};

// No application object is made, as the arguments are needed before one exists.
QTEST_APPLESS_MAIN(TestPlatformArguments)
#include "test_platform_arguments.moc"
