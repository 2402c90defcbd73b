// SPDX-License-Identifier: GPL-3.0-or-later
// The information window as a user meets it: real windows on the test display under its window
// manager, real clicks and keys through the X server, and web pages "opened" by a stand-in
// opener that records what it was asked to open.
#include "app/tapplication.h"
#include "info/gotoweb.h"
#include "info/unit2.h"
#include "player/unit1.h"
#include "skin/timage.h"
#include "skin/tlabel.h"
#include "tests/support/discimages.h"
#include "tests/support/stderrcapture.h"
#include "tests/support/xinput.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// What the X server says about a window, frame excluded.
struct XGeometry
{
    QRect client; // absolute
    bool viewable = false;
};

XGeometry xwininfo(const QWidget* window)
{
    const QString out = run(QStringLiteral("xwininfo"), {"-id", QString::number(window->winId())});
    auto field = [&out](const char* name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(name));
        return pattern.match(out).captured(1).toInt();
    };
    return {QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                  field("Height")),
            out.contains(QLatin1String("Map State: IsViewable"))};
}

QString xprop(const QWidget* window, const QString& property)
{
    return run(QStringLiteral("xprop"), {"-id", QString::number(window->winId()), property});
}

// Left, right, top, bottom of the window manager's frame.
QList<int> frameExtents(const QWidget* window)
{
    QList<int> extents;
    const QString out = xprop(window, QStringLiteral("_NET_FRAME_EXTENTS"));
    for (const QString& number : out.section(QLatin1Char('='), 1).split(QLatin1Char(',')))
        extents.append(number.trimmed().toInt());
    return extents.size() == 4 ? extents : QList<int>{0, 0, 0, 0};
}

QPoint outerCorner(const QWidget* window)
{
    const QList<int> frame = frameExtents(window);
    return xwininfo(window).client.topLeft() - QPoint(frame[0], frame[2]);
}

QString groupLeader(const QWidget* window)
{
    const QRegularExpression pattern(QStringLiteral("group leader: (0x[0-9a-f]+)"));
    return pattern.match(xprop(window, QStringLiteral("WM_HINTS"))).captured(1);
}

// The managed windows from bottom to top, as the window manager stacks them.
QList<WId> stackingOrder()
{
    QList<WId> windows;
    const QString out =
        run(QStringLiteral("xprop"), {"-root", QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    for (const QString& id : out.section(QLatin1Char('#'), 1).split(QLatin1Char(',')))
        windows.append(id.trimmed().toULong(nullptr, 16));
    return windows;
}

bool isTopOfItsWindow(const QWidget* window)
{
    return window->isActiveWindow() && QApplication::activeWindow() == window;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestInformationWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_record;        // one line per opener start: argument count, then the arguments
    QString m_withOpener;    // PATH with the stand-in opener first
    QString m_withoutOpener; // PATH holding only the tools the test drives the display with
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;

    QPushButton* button(const QString& name) const
    {
        return m_form2->findChild<QPushButton*>(name);
    }

    // xdotool's synchronous move waits for a motion that never comes when the pointer is
    // already there, so it first steps off the target.
    static bool moveTo(QPoint global)
    {
        const QPoint off = global + QPoint(1, 1);
        return XInput::run({"mousemove", QString::number(off.x()), QString::number(off.y())}) &&
               XInput::moveTo(global);
    }

    // Clicks the middle of a control, placed by where the X server has its window.
    static bool clickOn(const QWidget* window, const QWidget* control)
    {
        return moveTo(xwininfo(window).client.topLeft() + control->geometry().center()) &&
               XInput::run({"click", "1"});
    }

    void clickAbout() { QVERIFY(clickOn(m_form1.get(), m_form1->Button3)); }

    // Shows the window through About and waits until it is the active window.
    void showThroughAbout()
    {
        clickAbout();
        QTRY_VERIFY(m_form2->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(m_form2.get()));
        QTRY_VERIFY(isTopOfItsWindow(m_form2.get()));
    }

    // Proves that every earlier key reached the window: the focus moves on one Tab and back.
    void settleKeys(QPushButton* focused)
    {
        QVERIFY(XInput::keys({"Tab"}));
        QTRY_VERIFY(m_form2->focusWidget() != focused);
        QVERIFY(XInput::keys({"shift+Tab"}));
        QTRY_COMPARE(m_form2->focusWidget(), focused);
    }

    QList<QByteArray> recorded() const
    {
        QList<QByteArray> lines = readAll(m_record).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run inside scripts/with-test-session");

        const QString disc = DiscImages::path(QStringLiteral("three-tracks.cue"));
        QVERIFY2(QFile::exists(disc), qPrintable(disc));
        qputenv("BROLT_CD_DEVICE", QFile::encodeName(disc));

        const QString opener = m_dir.filePath("opener");
        QVERIFY(QDir().mkpath(opener));
        m_record = m_dir.filePath("opened");
        writeFile(opener + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >>'" +
                                            QFile::encodeName(m_record) + "'\necho >>'" +
                                            QFile::encodeName(m_record) + "'\n");
        QVERIFY(QFile::setPermissions(opener + "/xdg-open",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString tools = m_dir.filePath("tools");
        QVERIFY(QDir().mkpath(tools));
        for (const char* tool : {"xdotool", "xwininfo", "xprop", "wmctrl"}) {
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            QVERIFY2(!found.isEmpty(), tool);
            QVERIFY(QFile::link(found, tools + "/" + tool));
        }
        m_withOpener = opener + ":" + tools;
        m_withoutOpener = tools;
        qputenv("PATH", QFile::encodeName(m_withOpener));

        m_form1 = std::make_unique<TForm1>();
        m_form2 = std::make_unique<TForm2>(m_form1.get());
        QCOMPARE(Form1, m_form1.get());
        QCOMPARE(Form2, m_form2.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
        QTRY_VERIFY(m_form1->isActiveWindow());
    }

    void cleanupTestCase()
    {
        m_form2.reset();
        m_form1.reset();
    }

    void startsHiddenWithItsControls()
    {
        QVERIFY(!m_form2->isVisible());
        const QString shown =
            run(QStringLiteral("xdotool"),
                {"search", "--onlyvisible", "--name", "^Temra's Brolt Player Information$"});
        QVERIFY(shown.trimmed().isEmpty());
        QCOMPARE(m_form2->windowTitle(), QStringLiteral("Temra's Brolt Player Information"));

        struct Member
        {
            QObject* object;
            const char* name;
        };
        const Member members[] = {
            {m_form2->Image1, "Image1"},   {m_form2->GoToWeb1, "GoToWeb1"},
            {m_form2->Button2, "Button2"}, {m_form2->Label1, "Label1"},
            {m_form2->Label2, "Label2"},   {m_form2->Button3, "Button3"},
            {m_form2->Button4, "Button4"}, {m_form2->Button5, "Button5"},
            {m_form2->Label3, "Label3"},   {m_form2->Label4, "Label4"},
            {m_form2->Button6, "Button6"},
        };
        for (const Member& member : members) {
            QVERIFY2(member.object != nullptr, member.name);
            QCOMPARE(member.object->objectName(), QString::fromLatin1(member.name));
            QCOMPARE(member.object->parent(), m_form2.get());
        }
        QCOMPARE(m_form2->Button2->text(), QStringLiteral("ZBQ Zovozerivador"));
        QCOMPARE(m_form2->Button3->text(), QStringLiteral("Zorvik Zovozerivador"));
        QCOMPARE(m_form2->Button4->text(), QStringLiteral("Temra Rudeda"));
        QCOMPARE(m_form2->Button5->text(), QUrl(QString::fromLatin1(TForm2::PartnerPage)).host());
        QCOMPARE(m_form2->Button6->text(), QStringLiteral("OK"));
        QCOMPARE(m_form2->Label1->caption(), QStringLiteral("ZBQ Zovozerivador (Zorvik)"));
        QCOMPARE(m_form2->Label2->caption(),
                 QStringLiteral("Programed for Temra Rudeda By Zorvik:"));
        QVERIFY(m_form2->Label3->caption().contains(QLatin1String("2026")));
        QVERIFY(m_form2->Label3->caption().contains(QLatin1String("Zorvik")));
        QVERIFY(m_form2->Label3->caption().contains(
            QLatin1String("contact@zbq-zovozerivador.example")));
        // Declared, but with no text and no room on the window.
        QVERIFY(m_form2->Label4->caption().isEmpty());
        QCOMPARE(m_form2->Label4->width(), 0);
        for (QPushButton* b : m_form2->findChildren<QPushButton*>()) {
            // Every caption fits inside its button's frame.
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width() - 4,
                     qPrintable(b->text()));
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->text().contains(QLatin1Char('&')));
        }
    }

    void aboutShowsItAtItsPlace()
    {
        showThroughAbout();
        const XGeometry shown = xwininfo(m_form2.get());
        QVERIFY(shown.viewable);
        QCOMPARE(shown.client.size(), QSize(326, 297));
        QCOMPARE(outerCorner(m_form2.get()), QPoint(395, 115));

        // A peer of the player window, not its transient, in the same window group; the
        // player window's taskbar entry stands for both.
        QVERIFY(xprop(m_form2.get(), "WM_TRANSIENT_FOR").contains(QLatin1String("not found")));
        const QString group = groupLeader(m_form2.get());
        QVERIFY(!group.isEmpty());
        QCOMPARE(group, groupLeader(m_form1.get()));
        QVERIFY(xprop(m_form2.get(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
        QVERIFY(!xprop(m_form1.get(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
        // Fixed size, and the window manager offers neither maximising nor minimising.
        const QString hints = xprop(m_form2.get(), "WM_NORMAL_HINTS");
        QVERIFY(hints.contains(QLatin1String("minimum size: 326 by 297")));
        QVERIFY(hints.contains(QLatin1String("maximum size: 326 by 297")));
        const QString actions = xprop(m_form2.get(), "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")));
        QVERIFY(!actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE")));
        QVERIFY(!actions.contains(QLatin1String("_NET_WM_ACTION_RESIZE")));
        // The title bar asks for the window menu and no minimise or maximise button (openbox
        // still lists "Iconify" in its window menu: it ignores that part of the request).
        const QStringList motif =
            xprop(m_form2.get(), "_MOTIF_WM_HINTS").section('=', 1).split(',');
        QCOMPARE(motif.size(), 5);
        const uint decorations = motif[2].trimmed().toUInt(nullptr, 16);
        constexpr uint menu = 0x10, minimise = 0x20, maximise = 0x40;
        QCOMPARE(decorations & (menu | minimise | maximise), menu);
    }

    // Right after the first showing the maker group's button has the focus.
    void enterAndSpaceOpenTheMakerGroupFirst()
    {
        QCOMPARE(m_form2->focusWidget(), m_form2->Button2);
        QVERIFY(XInput::keys({"Return"}));
        QTRY_COMPARE(recorded(), QList<QByteArray>{"1|https://zbq-zovozerivador.example/|"});
        QVERIFY(XInput::keys({"space"}));
        QTRY_COMPARE(recorded().size(), 2);
        QCOMPARE(recorded().last(), QByteArray("1|https://zbq-zovozerivador.example/|"));
        QFile::remove(m_record);
    }

    void escapeDoesNothing()
    {
        QVERIFY(XInput::keys({"Escape"}));
        settleKeys(m_form2->Button2);
        QVERIFY(m_form2->isVisible());
        QVERIFY(xwininfo(m_form2.get()).viewable);
        QVERIFY(recorded().isEmpty());
    }

    void keysCycleTheButtonsInTabOrder()
    {
        const struct
        {
            const char* key;
            const char* focused;
        } steps[] = {
            {"Tab", "Button3"},       {"Tab", "Button4"},   {"Tab", "Button5"},
            {"Tab", "Button6"},       {"Tab", "Button2"},   {"shift+Tab", "Button6"},
            {"shift+Tab", "Button5"}, {"Right", "Button6"}, {"Down", "Button2"},
            {"Left", "Button6"},      {"Up", "Button5"},    {"Up", "Button4"},
            {"Down", "Button5"},      {"Left", "Button4"},  {"Left", "Button3"},
            {"Left", "Button2"},
        };
        for (const auto& step : steps) {
            QVERIFY(XInput::keys({QString::fromLatin1(step.key)}));
            QTRY_COMPARE(m_form2->focusWidget(), button(QString::fromLatin1(step.focused)));
        }
        QVERIFY(recorded().isEmpty());
    }

    void linkButtonsOpenTheirPagesOncePerClick_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("maker group")
            << "Button2" << QByteArray("https://zbq-zovozerivador.example/");
        QTest::newRow("maker") << "Button3" << QByteArray("https://zorvik.example/");
        QTest::newRow("Temra Rudeda") << "Button4" << QByteArray("https://temra-rudeda.example/");
        QTest::newRow("partner") << "Button5" << QByteArray("https://cd-friends.example/");
    }

    void linkButtonsOpenTheirPagesOncePerClick()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, page);
        QFile::remove(m_record);
        const QRect before = xwininfo(m_form2.get()).client;
        QPushButton* link = button(name);
        QVERIFY(clickOn(m_form2.get(), link));
        QTRY_COMPARE(recorded(), QList<QByteArray>{"1|" + page + "|"});
        QCOMPARE(m_form2->focusWidget(), link);
        QVERIFY(clickOn(m_form2.get(), link));
        QTRY_COMPARE(recorded(), (QList<QByteArray>{"1|" + page + "|", "1|" + page + "|"}));
        QCOMPARE(m_form2->GoToWeb1->Url(), QString::fromLatin1(page));
        QCOMPARE(xwininfo(m_form2.get()).client, before);
        QVERIFY(isTopOfItsWindow(m_form2.get()));
    }

    void withoutAnOpenerNothingVisibleHappens()
    {
        QFile::remove(m_record);
        qputenv("PATH", QFile::encodeName(m_withoutOpener));
        QVERIFY(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty());
        const QList<QWindow*> windowsBefore = QGuiApplication::topLevelWindows();
        const QRect before = xwininfo(m_form2.get()).client;
        const QString errors = m_dir.filePath("stderr");
        QSignalSpy clicks(m_form2->Button4, &QPushButton::clicked);
        {
            const StderrCapture capture(errors);
            QVERIFY(clickOn(m_form2.get(), m_form2->Button4));
            QTRY_COMPARE(clicks.count(), 1);
        }
        qputenv("PATH", QFile::encodeName(m_withOpener));
        QCOMPARE(readAll(errors), QByteArray());
        QCOMPARE(QGuiApplication::topLevelWindows(), windowsBefore);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(xwininfo(m_form2.get()).client, before);
        QVERIFY(isTopOfItsWindow(m_form2.get()));
        QVERIFY(recorded().isEmpty());
        // Still usable: the next click with an opener back on PATH opens its page.
        QVERIFY(clickOn(m_form2.get(), m_form2->Button4));
        QTRY_COMPARE(recorded(), QList<QByteArray>{"1|https://temra-rudeda.example/|"});
        QFile::remove(m_record);
    }

    // At its designed place the window covers "About", and the window manager keeps it above
    // the player window; the user moves it aside, and it comes back there when shown again.
    void aboutWhileShownChangesNothing()
    {
        QVERIFY(QProcess::execute("wmctrl", {"-i", "-r", QString::number(m_form2->winId()), "-e",
                                             "0,760,480,-1,-1"}) == 0);
        QTRY_COMPARE(outerCorner(m_form2.get()), QPoint(760, 480));
        QVERIFY(clickOn(m_form2.get(), m_form2->Button3));
        QTRY_COMPARE(recorded().size(), 1);
        QFile::remove(m_record);
        const QRect before = xwininfo(m_form2.get()).client;

        clickAbout();
        QTRY_VERIFY(isTopOfItsWindow(m_form1.get()));
        QCOMPARE(m_form1->focusWidget(), m_form1->Button3);
        // The next key still goes to the player window: About did not activate this one.
        QVERIFY(XInput::keys({"Tab"}));
        QTRY_COMPARE(m_form1->focusWidget(), m_form1->Button2);
        QVERIFY(isTopOfItsWindow(m_form1.get()));
        QVERIFY(m_form2->isVisible());
        QCOMPARE(xwininfo(m_form2.get()).client, before);
        QCOMPARE(m_form2->focusWidget(), m_form2->Button3);
        QVERIFY(recorded().isEmpty());
        // Back to "About" for the tests that follow.
        QVERIFY(XInput::keys({"Tab"}));
        QTRY_COMPARE(m_form1->focusWidget(), m_form1->Button3);
    }

    void okHidesItAndAboutShowsItUnchanged()
    {
        QVERIFY(clickOn(m_form2.get(), m_form2->Label2));
        QTRY_VERIFY(isTopOfItsWindow(m_form2.get()));
        const QRect placed = xwininfo(m_form2.get()).client;
        QCOMPARE(outerCorner(m_form2.get()), QPoint(760, 480));

        QVERIFY(clickOn(m_form2.get(), m_form2->Button6));
        QTRY_VERIFY(!m_form2->isVisible());
        QTRY_VERIFY(!xwininfo(m_form2.get()).viewable);
        QTRY_VERIFY(isTopOfItsWindow(m_form1.get()));
        QVERIFY(m_form1->isVisible());
        QCOMPARE(Form2, m_form2.get());

        showThroughAbout();
        QCOMPARE(xwininfo(m_form2.get()).client, placed);
        QCOMPARE(m_form2->focusWidget(), m_form2->Button6);
        QCOMPARE(m_form2->Label3->caption(), m_form2->description().controls[3].caption);
        QVERIFY(recorded().isEmpty());
    }

    void everyCloseRequestHidesIt_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("close box") << QStringList{"wmctrl", "-i", "-c", "WINDOW"};
        QTest::newRow("close keystroke") << QStringList{"xdotool", "key", "alt+F4"};
        QTest::newRow("window menu")
            << QStringList{"xdotool", "key", "--delay", "200", "alt+space", "c"};
    }

    void everyCloseRequestHidesIt()
    {
        QFETCH(QStringList, command);
        if (!m_form2->isVisible())
            showThroughAbout();
        QTRY_VERIFY(isTopOfItsWindow(m_form2.get()));
        const QRect placed = xwininfo(m_form2.get()).client;
        QWidget* const focused = m_form2->focusWidget();
        QVERIFY(focused != nullptr);
        command.replaceInStrings("WINDOW", QString::number(m_form2->winId()));
        QCOMPARE(QProcess::execute(command.takeFirst(), command), 0);
        QTRY_VERIFY(!m_form2->isVisible());
        QTRY_VERIFY(isTopOfItsWindow(m_form1.get()));
        QVERIFY(m_form1->isVisible());
        QVERIFY(xwininfo(m_form1.get()).viewable);
        QCOMPARE(Form2, m_form2.get());

        showThroughAbout();
        QCOMPARE(xwininfo(m_form2.get()).client, placed);
        QCOMPARE(m_form2->focusWidget(), focused);
    }

    // Picture columns 40 to 365 fill the client width and its 297 rows the client height, the
    // window's own colour shows nowhere, and the labels' letters lie over the picture in their
    // pure colours with the picture between them. Checked with the program's picture, and with
    // one whose every column differs, so that a sideways shift cannot pass unseen.
    void pictureAndLabelsOnTheScreen_data()
    {
        QTest::addColumn<bool>("columnPattern");
        QTest::newRow("background picture") << false;
        QTest::newRow("column pattern") << true;
    }

    void pictureAndLabelsOnTheScreen()
    {
        QFETCH(bool, columnPattern);
        const QPixmap original = m_form2->Image1->picture();
        QImage picture = original.toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), QSize(367, 297));
        if (columnPattern) {
            // No pixel is pure red or lime: blue is never 0.
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, 0x40 + (x >> 8) * 0x40));
            m_form2->Image1->setPicture(QPixmap::fromImage(picture));
        }

        QVERIFY(moveTo({5, 1000}));
        QTRY_VERIFY(isTopOfItsWindow(m_form2.get()));
        const QRect client = xwininfo(m_form2.get()).client;
        QCOMPARE(client.size(), QSize(326, 297));
        auto grab = [&] {
            return m_form2->screen()
                ->grabWindow(0, client.x(), client.y(), client.width(), client.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // Painting may lag behind the change; take the screen once the last column shows.
        QImage shot;
        QTRY_COMPARE((shot = grab()).pixel(325, 296), picture.pixel(365, 296));

        QList<QRect> buttons;
        for (QPushButton* b : m_form2->findChildren<QPushButton*>())
            buttons.append(b->geometry());
        const struct
        {
            TLabel* label;
            QPoint corner;
            QRgb colour;
        } labels[] = {
            {m_form2->Label1, {8, 8}, qRgb(255, 0, 0)},
            {m_form2->Label2, {8, 88}, qRgb(0, 255, 0)},
            {m_form2->Label3, {24, 208}, qRgb(0, 255, 0)},
        };

        int wrong = 0;
        for (int y = 0; y < client.height(); ++y) {
            for (int x = 0; x < client.width(); ++x) {
                const QPoint at(x, y);
                if (std::any_of(buttons.begin(), buttons.end(),
                                [&](const QRect& r) { return r.contains(at); }))
                    continue;
                const QRgb seen = shot.pixel(x, y);
                bool letter = false;
                for (const auto& l : labels)
                    letter |= l.label->geometry().contains(at) && seen == l.colour;
                wrong += seen != picture.pixel(x + 40, y) && !letter;
            }
        }
        QCOMPARE(wrong, 0);

        for (const auto& l : labels) {
            QCOMPARE(l.label->pos(), l.corner);
            const QRect box = l.label->geometry();
            QVERIFY(QRect(QPoint(0, 0), client.size()).contains(box));
            int letterPixels = 0;
            int pictureBetween = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QRgb seen = shot.pixel(x, y);
                    letterPixels += seen == l.colour && picture.pixel(x + 40, y) != l.colour;
                    pictureBetween += seen == picture.pixel(x + 40, y);
                }
            }
            const char* name = l.label->metaObject()->className();
            QVERIFY2(letterPixels > 4 * l.label->caption().size(), name);
            QVERIFY2(pictureBetween > box.width() * box.height() / 2, name);
        }
        m_form2->Image1->setPicture(original);
    }

    // Minimising the player window takes the information window along, and restoring it brings
    // that back; the information window has no taskbar entry to be restored from on its own.
    void minimisingThePlayerTakesBothWindows()
    {
        QVERIFY(xwininfo(m_form1.get()).viewable);
        QVERIFY(xwininfo(m_form2.get()).viewable);
        const QRect placed = xwininfo(m_form2.get()).client;
        QVERIFY(QProcess::execute("xdotool",
                                  {"windowminimize", QString::number(m_form1->winId())}) == 0);
        QTRY_VERIFY(!xwininfo(m_form1.get()).viewable);
        QTRY_VERIFY(!xwininfo(m_form2.get()).viewable);
        QVERIFY(QProcess::execute("wmctrl", {"-i", "-a", QString::number(m_form1->winId())}) == 0);
        QTRY_VERIFY(xwininfo(m_form1.get()).viewable);
        QTRY_VERIFY(xwininfo(m_form2.get()).viewable);
        QCOMPARE(xwininfo(m_form2.get()).client, placed);
        QVERIFY(m_form2->isVisible());
        QTRY_VERIFY(!m_form2->isMinimized());
        QTRY_VERIFY(isTopOfItsWindow(m_form1.get()));
    }

    // Minimised on its own (openbox offers Iconify in its window menu), the information window
    // leaves the player window alone, stays away when the player window is minimised and
    // restored, and About brings it back. The two are peers: a click on the player window puts
    // it above the information window.
    void minimisedAloneAboutRestoresIt()
    {
        for (const bool withPlayer : {true, false}) {
            QVERIFY(xwininfo(m_form2.get()).viewable);
            QVERIFY(QProcess::execute("xdotool",
                                      {"windowminimize", QString::number(m_form2->winId())}) == 0);
            QTRY_VERIFY(!xwininfo(m_form2.get()).viewable);
            QTRY_VERIFY(m_form2->isMinimized());
            QVERIFY(xwininfo(m_form1.get()).viewable);

            if (withPlayer) {
                QVERIFY(QProcess::execute(
                            "xdotool", {"windowminimize", QString::number(m_form1->winId())}) == 0);
                QTRY_VERIFY(!xwininfo(m_form1.get()).viewable);
                QVERIFY(QProcess::execute("wmctrl",
                                          {"-i", "-a", QString::number(m_form1->winId())}) == 0);
                QTRY_VERIFY(xwininfo(m_form1.get()).viewable);
                QTRY_VERIFY(isTopOfItsWindow(m_form1.get()));
                QTest::qWait(500); // time enough for a window that would come back along
                QVERIFY(!xwininfo(m_form2.get()).viewable);
            }

            clickAbout();
            QTRY_VERIFY(xwininfo(m_form2.get()).viewable);
            QTRY_VERIFY(!m_form2->isMinimized());
            QVERIFY(m_form2->isVisible());
            QTRY_VERIFY(stackingOrder().indexOf(m_form2->winId()) >
                        stackingOrder().indexOf(m_form1->winId()));
        }

        // About on a window that is shown, covered or not, does nothing.
        QVERIFY(clickOn(m_form1.get(), m_form1->Image1));
        QTRY_VERIFY(stackingOrder().indexOf(m_form1->winId()) >
                    stackingOrder().indexOf(m_form2->winId()));
        QTRY_VERIFY(isTopOfItsWindow(m_form1.get()));
        // On a busy machine the window manager may still be placing the window just restored:
        // its place is taken once it holds.
        QRect before;
        QTRY_VERIFY([&] {
            const QRect now = xwininfo(m_form2.get()).client;
            QTest::qWait(200);
            before = xwininfo(m_form2.get()).client;
            return before == now;
        }());
        clickAbout();
        QTest::qWait(500);
        QVERIFY(stackingOrder().indexOf(m_form1->winId()) >
                stackingOrder().indexOf(m_form2->winId()));
        QVERIFY(isTopOfItsWindow(m_form1.get()));
        QCOMPARE(xwininfo(m_form2.get()).client, before);
    }
};

int main(int argc, char* argv[])
{
    // As the program does: the windows scale themselves, Qt does not.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    TApplication app(argc, argv);
    TestInformationWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unit2.moc"
