// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tapplication.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"
#include "skin/timage.h"
#include "skin/tlabel.h"
#include "tests/support/discimages.h"
#include "tests/support/messageboxwatcher.h"
#include "tests/support/watchedapplication.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// A command pressed as a screen reader presses it runs the handler a click runs: on a closed
// device its error reaches the error display once, as a click's does, and the program goes on.
// The device cannot be closed from outside the program, so this one is tested in-process,
// through the same accessible objects Qt exports on the bus.
class TestAccessiblePress : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> m_form1;

    QAccessibleInterface* command(const QString& name)
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_form1.get());
        for (int i = 0; window != nullptr && i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            if (child->text(QAccessible::Name) == name)
                return child;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        qputenv("BROLT_CD_DEVICE",
                DiscImages::path(QStringLiteral("three-tracks.cue")).toLocal8Bit());
        m_form1 = std::make_unique<TForm1>();
        QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
    }

    void cleanup() { m_form1.reset(); }

    void pressOnClosedDevice_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"PLAY", "PAWS", "STOP", "PREV", "NEXT"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void pressOnClosedDevice()
    {
        QFETCH(QString, name);
        QAccessibleInterface* button = command(name);
        QVERIFY2(button != nullptr, qPrintable(name));
        QCOMPARE(button->role(), QAccessible::PushButton);
        QVERIFY(button->actionInterface() != nullptr);
        m_form1->MediaPlayer1->Close();

        MessageBoxWatcher watcher;
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(watcher.count(), 1);
        QCOMPARE(watcher.lastText(), QStringLiteral("No MCI device open."));
        QCOMPARE(watcher.lastTitle(), QStringLiteral("Temra Sound Brolt Player (CD)"));
        QTest::qWait(300);
        QCOMPARE(watcher.count(), 1);
        QVERIFY(m_form1->isVisible());
    }

    // Press raises the label's own click, once: the one handler a click on the label runs.
    void pressIsOneClickOfTheLabel()
    {
        QSignalSpy label(m_form1->Label6, &TGraphicControl::clicked);
        QSignalSpy icon(m_form1->Image6, &TGraphicControl::clicked);
        command(QStringLiteral("NEXT"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(label.count(), 1);
        QTest::qWait(100);
        QCOMPARE(label.count(), 1);
        QCOMPARE(icon.count(), 0);
        QTRY_COMPARE(m_form1->MediaPlayer1->Position() & 0xFF, 2u);
    }

    // A picture that runs a command with no label of its name is that command's button; one
    // that runs nothing is left out.
    void pictureWithoutItsLabel()
    {
        QWidget window;
        auto* picture = new TImage(&window);
        picture->setAccessibleName(QStringLiteral("EJECT"));
        auto* decoration = new TImage(&window);
        int clicks = 0;
        connect(picture, &TGraphicControl::clicked, this, [&] { ++clicks; });

        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(picture);
        QCOMPARE(button->role(), QAccessible::PushButton);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("EJECT"));
        QCOMPARE(button->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(clicks, 1);

        QAccessibleInterface* left = QAccessible::queryAccessibleInterface(decoration);
        QCOMPARE(left->role(), QAccessible::Graphic);
        QVERIFY(left->state().invisible);
        QVERIFY(left->actionInterface()->actionNames().isEmpty());
    }
};

int main(int argc, char** argv)
{
    return runUnderWatchedApplication<TestAccessiblePress>(argc, argv);
}

#include "test_accessible_press.moc"
