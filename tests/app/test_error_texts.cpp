// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/errordisplay.h"
#include "app/startupfailure.h"
#include "player/cd_audio/emcideviceerror.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

// The two boxes treat the end of a message differently: the error display adds "." only after a
// last character above ".", the start-up box after any last character other than ".".
class TestErrorTexts : public QObject
{
    Q_OBJECT

private slots:
    // A row gives one message and what each box makes of it, so the two rules for the closing full
    // stop can be compared side by side.
    void texts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QString>("startupSecondLine");
        QTest::newRow("letter") << "No MCI device open"
                                << "No MCI device open."
                                << "No MCI device open.";
        QTest::newRow("full stop") << "Done."
                                   << "Done."
                                   << "Done.";
        // "!" is 0x21 and "." is 0x2E, so the error display leaves the text alone while the
        // start-up box still adds its full stop.
        QTest::newRow("exclamation") << "Oops!"
                                     << "Oops!"
                                     << "Oops!.";
        QTest::newRow("parenthesis") << "(drive 1)"
                                     << "(drive 1)"
                                     << "(drive 1).";
        QTest::newRow("space") << "trailing "
                               << "trailing "
                               << "trailing .";
        // "/" is 0x2F, the very next code after ".", so this row holds the boundary: a comparison
        // with "at least 0x30" would fail it.
        QTest::newRow("slash is above full stop") << "a/b/"
                                                  << "a/b/."
                                                  << "a/b/.";
        QTest::newRow("digit") << "code 7"
                               << "code 7."
                               << "code 7.";
        // With no last character to look at, neither box adds anything. The start-up text must
        // still have its line break, so its second line exists and is empty.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void texts()
    {
        QFETCH(QString, message);
        QFETCH(QString, displayed);
        QFETCH(QString, startupSecondLine);
        QCOMPARE(ErrorDisplay::boxText(message), displayed);

        // Only the second line is compared in this test, so the address of any object will do as
        // the raise address.
        const int here = 0;
        const QString text = StartupFailure::boxText("EMCIDeviceError", message, &here);
        const QStringList lines = text.split(u'\n');
        // A failed QCOMPARE returns from the test, so lines[1] is read only when there are exactly
        // two lines.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], startupSecondLine);
    }

    // The first line names the class, the program file and the raise address as an offset into
    // it, in eight upper-case hexadecimal digits.
    void startupFirstLine()
    {
        QString text;
        try {
            // Thrown for real and caught by reference to the base class: the box text must still
            // name EMCIDeviceError, the class that was thrown, and not Exception.
            throw EMCIDeviceError(QStringLiteral("The device is not ready"));
        } catch (const Exception& error) {
            text = StartupFailure::boxText(error);
        }
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // The program name is escaped so that a character such as "." in it matches only itself.
        const QRegularExpression firstLine(
            QStringLiteral("^Exception EMCIDeviceError in module %1 at [0-9A-F]{8}\\.$")
                .arg(QRegularExpression::escape(program)));
        const QStringList lines = text.split(u'\n');
        QVERIFY2(firstLine.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("The device is not ready."));
        // The offset points into this program's code, not at a raw address.
        const quint64 offset = lines[0].section(u' ', -1).chopped(1).toULongLong(nullptr, 16);
        // The last word, say "0001A2B4.", loses its full stop and is read as hexadecimal, here
        // 107188. Text that is no number reads as 0 and fails the lower bound.
        QVERIFY(offset > 0 && offset < 64u * 1024 * 1024);
    }

    void startupTextIsCutAt1024Characters()
    {
        const int here = 0;
        // The message alone is longer than the limit, and the size checked is that of the whole
        // text, so the first line counts towards the 1024 characters too.
        const QString text = StartupFailure::boxText("EOutOfResources", QString(3000, u'x'), &here);
        QCOMPARE(text.size(), 1024);
    }

    // The box shows the message under the title with the error icon and one OK button.
    void errorDisplayBox()
    {
        QString seenTitle, seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons seenButtons;
        // Set up before show(), which returns only once the box is closed: the timer fires inside
        // the box's own event loop. The locals captured by reference are therefore still alive.
        QTimer::singleShot(100, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    seenTitle = box->windowTitle();
                    seenText = box->text();
                    seenIcon = box->icon();
                    seenButtons = box->standardButtons();
                    // Closing the box lets show() return, so everything the checks need is copied
                    // out first.
                    box->accept();
                }
            }
        });
        ErrorDisplay::show(QStringLiteral("Temra Sound Brolt Player (CD)"),
                           QStringLiteral("No MCI device open"));
        QCOMPARE(seenTitle, QStringLiteral("Temra Sound Brolt Player (CD)"));
        QCOMPARE(seenText, QStringLiteral("No MCI device open."));
        QCOMPARE(seenIcon, QMessageBox::Critical);
        QCOMPARE(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

// The boxes are widgets and need a QApplication, which this macro creates.
QTEST_MAIN(TestErrorTexts)
#include "test_error_texts.moc"
