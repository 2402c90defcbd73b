#include "app/deferrederror.h"
#include "app/emcideviceerror.h"
#include "app/tapplication.h"
#include "tests/support/messageboxwatcher.h"
#include "tests/support/xinput.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <csignal>

// Errors that escape a timer tick or a click reach the error display once; the program keeps
// running, and timers keep ticking while the box is shown. A termination signal while the box
// is shown ends the program normally.
class TestErrorDisplay : public QObject
{
    Q_OBJECT

private slots:
    void errorFromTimerTick()
    {
        int ticks = 0;
        int failures = 0;
        QTimer failing;
        failing.setSingleShot(true);
        connect(&failing, &QTimer::timeout, this, [&] {
            ++failures;
            throw EMCIDeviceError(QStringLiteral("No MCI device open"));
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
        QWidget window;
        window.setWindowTitle(QStringLiteral("click target"));
        auto* button = new QPushButton(QStringLiteral("Fail"), &window);
        button->setGeometry(10, 10, 80, 30);
        int clicks = 0;
        // As the windows bind their handlers: a click's error is raised again past the button.
        connect(button, &QPushButton::clicked, this, [&] {
            ++clicks;
            try {
                throw EMCIDeviceError(QStringLiteral("No MCI device open"));
            } catch (...) {
                DeferredError::raiseLater(&window, std::current_exception());
            }
        });
        window.resize(200, 100);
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
        QTimer::singleShot(0, this,
                           [] { throw EMCIDeviceError(QStringLiteral("No MCI device open")); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        giveUp.start(10000);

        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(watcher.count(), 1);
        QVERIFY(shown.isNull() || !shown->isVisible());
    }
};

int main(int argc, char** argv)
{
    TApplication::prepareEnvironment();
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Temra Sound Brolt Player (CD)"));
    TestErrorDisplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_error_display.moc"
