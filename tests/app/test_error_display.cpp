#include "app/emcideviceerror.h"
#include "app/tapplication.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Errors that escape a timer tick or a click reach the error display once; the program keeps
// running, and timers keep ticking while the box is shown.
class TestErrorDisplay : public QObject
{
    Q_OBJECT

    static QMessageBox* shownBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    static void xdotool(const QStringList& args)
    {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
    }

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
        ticking.start(50);
        failing.start(0);

        QTRY_VERIFY(shownBox() != nullptr);
        QMessageBox* box = shownBox();
        QCOMPARE(box->text(), QStringLiteral("No MCI device open."));
        QCOMPARE(box->windowTitle(), QStringLiteral("Temra Sound Brolt Player (CD)"));
        const int ticksAtShow = ticks;
        QTRY_VERIFY(ticks >= ticksAtShow + 5); // the box's own loop still delivers ticks
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(shownBox() == nullptr);
        const int ticksAfter = ticks;
        QTRY_VERIFY(ticks > ticksAfter);
        QCOMPARE(failures, 1);
    }

    void errorFromRealClick()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("click target"));
        auto* button = new QPushButton(QStringLiteral("Fail"), &window);
        button->setGeometry(10, 10, 80, 30);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&] {
            ++clicks;
            throw EMCIDeviceError(QStringLiteral("No MCI device open"));
        });
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint centre = button->mapToGlobal(button->rect().center());

        xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())});
        xdotool({"click", "1"});
        QTRY_VERIFY(shownBox() != nullptr);
        QCOMPARE(clicks, 1);
        QVERIFY(!button->isDown()); // the failed click leaves no button held down
        QVERIFY(QWidget::mouseGrabber() == nullptr);
        // While the box is shown the window takes no clicks.
        xdotool({"click", "1"});
        QTest::qWait(300);
        QCOMPARE(clicks, 1);
        shownBox()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(shownBox() == nullptr);

        // The program goes on: the next click runs the handler again.
        xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())});
        xdotool({"click", "1"});
        QTRY_VERIFY(shownBox() != nullptr);
        QCOMPARE(clicks, 2);
        shownBox()->button(QMessageBox::Ok)->click();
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
