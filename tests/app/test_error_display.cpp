// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/handlererror.h"
#include "player/cd_audio/emcideviceerror.h"
#include "skin/buttonkeyboard.h"
#include "tests/support/messageboxwatcher.h"
#include "tests/support/watchedapplication.h"
#include "tests/support/xinput.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <csignal>

namespace {

WatchedApplication* app()
{
    return static_cast<WatchedApplication*>(QCoreApplication::instance());
}

void failHandler()
{
    throw EMCIDeviceError(QStringLiteral("No MCI device open"));
}

// A window with one button whose handler fails, bound as the windows bind their handlers.
class FailingButtonWindow : public QWidget
{
public:
    explicit FailingButtonWindow(const QString& title)
    {
        setWindowTitle(title);
        button->setGeometry(10, 10, 80, 30);
        QObject::connect(button, &QPushButton::clicked, this, [this] {
            HandlerError::run([this] {
                ++runs;
                failHandler();
            });
        });
        resize(200, 100);
    }

    QPushButton* button = new QPushButton(QStringLiteral("Fail"), this);
    int runs = 0;
};

} // namespace

// Errors that escape a handler of a timer tick, a click or a key reach the error display once,
// as the windows call their handlers; none passes through Qt's dispatch of the event. The
// program keeps running, and timers keep ticking while the box is shown. A termination signal
// while the box is shown ends the program normally.
class TestErrorDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_escapedBefore = app()->escapedErrors(); }
    void cleanup()
    {
        if (!m_expectEscape)
            QCOMPARE(app()->escapedErrors(), m_escapedBefore);
        m_expectEscape = false;
    }

    // What the other cases rely on: an error thrown past a handler's guard into the dispatch is
    // seen.
    void anEscapeIntoTheDispatchIsSeen()
    {
        m_expectEscape = true;
        QTimer::singleShot(0, this, [] { failHandler(); });
        QTRY_COMPARE(app()->escapedErrors(), m_escapedBefore + 1);
    }

    void errorFromTimerTick()
    {
        int ticks = 0;
        int failures = 0;
        QTimer failing;
        failing.setSingleShot(true);
        connect(&failing, &QTimer::timeout, this, [&] {
            HandlerError::run([&] {
                ++failures;
                failHandler();
                ++failures; // never reached
            });
        });
        QTimer ticking;
        connect(&ticking, &QTimer::timeout, this, [&] { ++ticks; });

        MessageBoxWatcher watcher;
        int ticksWhileShown = 0;
        watcher.whileShown = [&](QMessageBox*) {
            const int atShow = ticks;
            QTest::qWait(500); // the box's own loop still delivers ticks
            ticksWhileShown = ticks - atShow;
        };
        ticking.start(50);
        failing.start(0);

        QTRY_COMPARE(watcher.count(), 1);
        QCOMPARE(watcher.lastText(), QStringLiteral("No MCI device open."));
        QCOMPARE(watcher.lastTitle(), QStringLiteral("Temra Sound Brolt Player (CD)"));
        QCOMPARE(watcher.lastIcon(), int(QMessageBox::Critical));
        QVERIFY2(ticksWhileShown >= 5, qPrintable(QString::number(ticksWhileShown)));
        const int ticksAfter = ticks;
        QTRY_VERIFY(ticks > ticksAfter);
        QTest::qWait(200);
        QCOMPARE(failures, 1);
        QCOMPARE(watcher.count(), 1);
    }

    void errorFromRealClick()
    {
        FailingButtonWindow window(QStringLiteral("click target"));
        QPushButton* button = window.button;
        const int& clicks = window.runs;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint centre = button->mapToGlobal(button->rect().center());

        MessageBoxWatcher watcher;
        bool buttonDown = true;
        bool mouseGrabbed = true;
        int clicksWhileShown = -1;
        watcher.whileShown = [&](QMessageBox*) {
            buttonDown = button->isDown();
            mouseGrabbed = QWidget::mouseGrabber() != nullptr;
            // While the box is shown the window takes no clicks.
            const int before = clicks;
            XInput::click(centre);
            QTest::qWait(300);
            clicksWhileShown = clicks - before;
        };
        QVERIFY(XInput::click(centre));
        QTRY_COMPARE(watcher.count(), 1);
        QCOMPARE(clicks, 1);
        QVERIFY(!buttonDown); // the failed click leaves no button held down
        QVERIFY(!mouseGrabbed);
        QCOMPARE(clicksWhileShown, 0);

        // The program goes on: the next click runs the handler again.
        watcher.whileShown = nullptr;
        QTest::qWait(300);
        QVERIFY(XInput::click(centre));
        QTRY_COMPARE(watcher.count(), 2);
        QCOMPARE(clicks, 2);
    }

    // Enter on the focused button clicks it through the window's keyboard.
    void errorFromKeyboardActivation()
    {
        FailingButtonWindow window(QStringLiteral("key target"));
        new ButtonKeyboard(&window, {window.button});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.button->setFocus();
        QTRY_VERIFY(window.isActiveWindow());

        MessageBoxWatcher watcher;
        QVERIFY(XInput::keys({QStringLiteral("Return")}));
        QTRY_COMPARE(watcher.count(), 1);
        QCOMPARE(window.runs, 1);
        QCOMPARE(watcher.lastText(), QStringLiteral("No MCI device open."));
        QCOMPARE(watcher.lastTitle(), QStringLiteral("Temra Sound Brolt Player (CD)"));
    }

    void terminationSignalWhileTheBoxIsShown_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void terminationSignalWhileTheBoxIsShown()
    {
        QFETCH(int, number);
        // Nobody presses OK: only the signal can end the box's loop and the program's.
        MessageBoxWatcher watcher;
        watcher.pressesOk = false;
        QPointer<QMessageBox> shown;
        watcher.whileShown = [&](QMessageBox* box) {
            shown = box;
            std::raise(number);
        };
        QTimer::singleShot(0, this, [] { HandlerError::run(failHandler); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        giveUp.start(10000);

        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(watcher.count(), 1);
        QVERIFY(shown.isNull() || !shown->isVisible());
    }

private:
    int m_escapedBefore = 0;
    bool m_expectEscape = false;
};

int main(int argc, char** argv)
{
    TApplication::prepareEnvironment();
    WatchedApplication app(argc, argv);
    app.setTitle(QStringLiteral("Temra Sound Brolt Player (CD)"));
    TestErrorDisplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_error_display.moc"
