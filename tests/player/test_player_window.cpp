// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cdaudioplayer.h"
#include "skin/tgraphiccontrol.h"
#include "skin/timage.h"
#include "skin/tlabel.h"
#include "tests/player/playerfixture.h"
#include "tests/support/xinput.h"

#include <QAccessible>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

// Drives the real player window with X input and compares what comes back with fixed expectations.
// Before each case, data rows included, init opens a window through the fixture and connects the
// controls' clicked signals so that their object names collect in m_clicks. The input cases send
// clicks or keys and then compare that list; most of them end with one more click at a known
// point, which marks the end of the input. The picture cases compare a grab of the screen with an
// image put together from the resource files. Cases that depend on the readout's text stop Timer1
// first, because a tick rewrites it.
Q_DECLARE_METATYPE(ControlHandler)

using Clicks = QStringList;
using Points = QList<QPoint>;

// The player window as a user meets it at 96 pixels per inch: real window under the X server,
// real clicks and keys through XTest, screenshots from the X server.
class TestPlayerWindow : public QObject
{
    Q_OBJECT

    PlayerFixture m_fixture;
    // Object names in the order the clicked signals arrived. An unexpected or repeated click shows
    // up as an extra entry.
    Clicks m_clicks;
    TForm1* form() const { return m_fixture.form1.get(); }

    // A click the tests end each case with, so that anything an earlier input caused has
    // arrived by the time it does.
    static constexpr QPoint sentinel{210, 195}; // inside the PREV icon

    // Grabs from the screen, not from the widget, so the result is what the X server really shows.
    // Window id 0 stands for the whole screen, hence the global coordinates.
    QImage clientShot() const
    {
        const QPoint origin = form()->mapToGlobal(QPoint(0, 0));
        return form()
            ->screen()
            ->grabWindow(0, origin.x(), origin.y(), form()->width(), form()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // What the pictures alone make of the client area: the background picture's columns 31 on
    // and rows 16 on, and each icon at its box's corner with its mask showing the picture.
    QImage pictures() const
    {
        QImage expected(334, 265, QImage::Format_RGB32);
        const QImage background =
            QImage(QStringLiteral(":/assets/background.bmp")).convertToFormat(QImage::Format_RGB32);
        // Client pixel (0, 0) comes from picture pixel (31, 16) and client pixel (333, 264) from
        // (364, 280), so the background has to be at least 365 by 281 pixels.
        for (int y = 0; y < 265; ++y)
            for (int x = 0; x < 334; ++x)
                expected.setPixel(x, y, background.pixel(x + 31, y + 16));
        // The corners repeat the top-left points of Image2 to Image6 in designedBoxes_data; a
        // change to one list needs the same change in the other.
        const std::pair<const char*, QPoint> icons[] = {{"icon-play", {24, 184}},
                                                        {"icon-paws", {80, 184}},
                                                        {"icon-stop", {136, 184}},
                                                        {"icon-prev", {200, 184}},
                                                        {"icon-next", {264, 184}}};
        for (const auto& [name, corner] : icons) {
            // ARGB32 turns the icon's mask into alpha. Pixels that are not fully opaque are left
            // out below, so the background copied earlier stays in their place.
            const QImage icon = QImage(QStringLiteral(":/assets/%1.ico").arg(name))
                                    .convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (qAlpha(icon.pixel(x, y)) == 255)
                        expected.setPixel(corner + QPoint(x, y), icon.pixel(x, y) | 0xFF000000);
        }
        return expected;
    }

    // Geometry is relative to the parent, which matches the screenshot's coordinates for a direct
    // child of the form. For Button2 it runs to column 336, past the client's last column, 333.
    QRect buttonRect(const QPushButton* button) const { return button->geometry(); }

    // An unknown name gives nullopt, which differs from an entry whose handler is null. The rows
    // of hitTesting that expect nullptr therefore still fail if the control is missing from the
    // description.
    std::optional<ControlHandler> handlerOf(const QString& control)
    {
        for (const ControlDescription& c : form()->description().controls)
            if (c.name == control)
                return c.handler;
        return std::nullopt;
    }

    // The designed caption, or a null string for an unknown name. designedBoxes compares it with
    // the label's present caption to see whether the readout has been rewritten.
    QString description(const QString& control)
    {
        for (const ControlDescription& c : form()->description().controls)
            if (c.name == control)
                return c.caption;
        return {};
    }

    // The player window's own focus, which it keeps while the information window it opened is
    // the active one (that window has a Button2 of its own).
    QWidget* focused() const { return form()->focusWidget(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }

    // Input arrives in the order it was sent, so once Image5 is in the list the earlier input has
    // been handled too. With {"Image2"} expected, the list must become {"Image2", "Image5"}; a
    // stray click between them makes the comparison time out. A failed check returns from this
    // helper alone, and the calling test goes on with its next statement.
    void finishWithSentinel(const Clicks& expected)
    {
        QVERIFY(XInput::clickAt(form(), sentinel));
        QTRY_COMPARE(m_clicks, expected + Clicks{QStringLiteral("Image5")});
    }

private slots:
    // Runs before each data row as well as before each test function, so no case sees clicks,
    // captions or focus left by another.
    void init()
    {
        m_clicks.clear();
        // Two clicks at one place within the double-click time make a double click, also
        // across cases; start each case after that time.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        // Done before the window opens, so that it does not appear under a pointer left there by
        // the case before.
        XInput::moveTo({1200, 1000}); // keep the pointer off the window
        m_fixture.open();
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        // An exposed window need not have the keyboard yet. The window manager activates it some
        // time later, and keys sent before that would go elsewhere.
        QTRY_VERIFY(form()->isActiveWindow());
        // The controls exist only once the fixture has opened the window, so the connections come
        // last. Each lambda keeps a plain pointer to its own sender, which is alive whenever its
        // signal runs.
        for (auto* control : form()->findChildren<TGraphicControl*>())
            connect(control, &TGraphicControl::clicked, this,
                    [this, control] { m_clicks << control->objectName(); });
        for (auto* button : form()->findChildren<QPushButton*>())
            connect(button, &QPushButton::clicked, this,
                    [this, button] { m_clicks << button->objectName(); });
    }

    // Qt Test calls this after failed and skipped cases too, so the next init starts with the
    // window closed.
    void cleanup() { m_fixture.close(); }

    void windowSettings()
    {
        QCOMPARE(form()->windowTitle(), QStringLiteral("Temra Sound"));
        QCOMPARE(form()->size(), QSize(334, 265));
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(form()->minimumSize(), form()->maximumSize());
        // This position includes the frame, which the window manager adds and places in its own
        // time, hence the retries.
        QTRY_COMPARE(form()->frameGeometry().topLeft(), QPoint(465, 142));
        QVERIFY(form()->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form()->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form()->findChildren<QScrollBar*>().isEmpty());

        // What the window manager offers in the window menu and title bar.
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {"-id", QString::number(form()->winId()), "_NET_WM_ALLOWED_ACTIONS"});
        // Also fails when xprop is not installed or cannot start.
        QVERIFY(xprop.waitForFinished());
        const QString actions = QString::fromLatin1(xprop.readAllStandardOutput());
        QVERIFY2(actions.contains("_NET_WM_ACTION_MINIMIZE"), qPrintable(actions));
        QVERIFY2(actions.contains("_NET_WM_ACTION_CLOSE"), qPrintable(actions));
        // The bare word matches both the horizontal and the vertical maximize action. The two
        // positive checks above keep the negative ones from passing on empty output.
        QVERIFY2(!actions.contains("MAXIMIZE"), qPrintable(actions));
        QVERIFY2(!actions.contains("_NET_WM_ACTION_RESIZE"), qPrintable(actions));
    }

    // At 96 ppi with the re-created window font no control moves from its designed box, and the
    // labels' boxes are those of their designed texts.
    void designedBoxes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("box");
        // Boxes are x, y, width and height in client coordinates. Some overlap on purpose of the
        // layout: Image2 covers rows 184 to 224 and Label2 starts at row 216, so they share nine
        // rows, which hitTesting relies on.
        const std::pair<const char*, QRect> rows[] = {
            {"Image1", {-72, 0, 449, 265}},  {"Image2", {24, 184, 33, 41}},
            {"Image3", {80, 184, 33, 41}},   {"Image4", {136, 184, 33, 33}},
            {"Image5", {200, 184, 33, 33}},  {"Image6", {264, 184, 33, 33}},
            {"Label2", {24, 216, 32, 13}},   {"Label3", {80, 216, 37, 13}},
            {"Label4", {136, 216, 34, 13}},  {"Label5", {200, 216, 34, 13}},
            {"Label6", {264, 216, 34, 13}},  {"Label8", {8, 72, 117, 20}},
            {"Label9", {8, 104, 93, 20}},    {"Label10", {128, 72, 13, 20}},
            {"Label11", {104, 104, 30, 20}}, {"Button2", {288, 0, 49, 17}},
            {"Button3", {136, 240, 75, 17}},
        };
        for (const auto& [name, box] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << box;
    }
    void designedBoxes()
    {
        QFETCH(QString, control);
        QFETCH(QRect, box);
        form()->Timer1->stop(); // keep the readout's designed texts
        auto* widget = form()->findChild<QWidget*>(control);
        QVERIFY(widget);
        // A tick may have come between opening the window and stopping the timer. A label's width
        // follows its caption, so a rewritten readout can no longer be held against its designed
        // box and the row is skipped.
        if (auto* label = qobject_cast<TLabel*>(widget);
            label && label->caption() != description(control))
            QSKIP("the readout has already ticked");
        QCOMPARE(widget->geometry(), box);
        // Label7 has no row in the table; its position alone is checked, not its size.
        QCOMPARE(form()->Label7->pos(), QPoint(8, 8));
        // Box and offset together give the crop that pictures() uses: -72 + 41 = -31 and 0 - 16 =
        // -16, so the client's corner shows picture pixel (31, 16).
        QCOMPARE(form()->Image1->pictureOffset(), QPoint(41, -16));
    }

    // The client area shows the pictures wherever no control draws, the labels' letters in
    // their exact colours with the picture between them, and never the window's own colour.
    void screenshot()
    {
        form()->Timer1->stop();
        const QImage expected = pictures();
        // Filled by mismatch on each try, so after the wait below it holds the very grab that
        // matched, and the later counts read that one.
        QImage shot;
        const auto labels = form()->findChildren<TLabel*>();
        // Returns a text naming the first wrong pixel, or an empty string when there is none. The
        // wait repeats the call, which gives a late repaint time to arrive and puts the
        // coordinates into the failure message.
        auto mismatch = [&]() -> QString {
            shot = clientShot();
            for (int y = 0; y < 265; ++y) {
                for (int x = 0; x < 334; ++x) {
                    const QPoint p(x, y);
                    // The push buttons' faces are not part of the composed image, so their boxes
                    // are left out.
                    if (buttonRect(form()->Button2).contains(p) ||
                        buttonRect(form()->Button3).contains(p))
                        continue;
                    const QRgb got = shot.pixel(p);
                    bool ok = got == expected.pixel(p);
                    // Inside a label a pixel may be the picture or exactly the text colour. A
                    // blend of the two, as smoothed letters would leave, is neither and fails.
                    for (TLabel* label : labels)
                        if (label->geometry().contains(p) && got == label->textColour().rgb())
                            ok = true;
                    if (!ok)
                        return QStringLiteral("client (%1,%2): %3 instead of %4")
                            .arg(x)
                            .arg(y)
                            .arg(got, 8, 16)
                            .arg(expected.pixel(p), 8, 16);
                }
            }
            return {};
        };
        QTRY_COMPARE(mismatch(), QString());

        // The comparison above would also accept a label that drew nothing, or one filled with its
        // text colour. These counts rule out both: with 40 letter pixels, more than 10 picture
        // pixels must remain.
        for (TLabel* label : labels) {
            int letters = 0;
            int picture = 0;
            const QRect box = label->geometry();
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    letters += shot.pixel(x, y) == label->textColour().rgb();
                    picture += shot.pixel(x, y) == expected.pixel(x, y);
                }
            QVERIFY2(letters > 10, qPrintable(label->objectName()));
            QVERIFY2(picture > letters / 4, qPrintable(label->objectName()));
        }
        // Through each icon's mask, and in its box beside and below it, the picture shows.
        int throughMasks = 0;
        for (TImage* icon :
             {form()->Image2, form()->Image3, form()->Image4, form()->Image5, form()->Image6}) {
            const QImage art = icon->picture().toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    throughMasks += qAlpha(art.pixel(x, y)) == 0;
            // The art is 32 columns wide in a box of 33, so this reads the box's last column
            // beside the art. For Image2 that is x = 24 + 32 = 56, y = 184 + 5 = 189.
            QCOMPARE(shot.pixel(icon->x() + 32, icon->y() + 5),
                     expected.pixel(icon->x() + 32, icon->y() + 5));
        }
        // Without a transparent pixel in at least one icon, the screenshot would have said nothing
        // about the masks.
        QVERIFY(throughMasks > 0);
    }

    // "Quit" in its own font, 11 pixels bold red, as the labels draw bold: every stroke two
    // pixels wide and the caption 4 columns wider than the regular face draws it, centred where
    // that one is, and the button's 3 rightmost columns cut off by the client edge.
    void quitCaptionIsBold()
    {
        QPushButton* quit = form()->Button2;
        // 288 + 49 - 334 = 3, the columns that lie outside the client area.
        QCOMPARE(quit->x() + quit->width() - form()->width(), 3);
        const QRgb red = qRgb(255, 0, 0);
        struct Ink
        {
            // Starts as a null rectangle; uniting that with the first red pixel gives just that
            // pixel, so no special first step is needed.
            QRect bounds;
            int pixels = 0;
            int thinStrokes = 0; // red runs of one pixel along a row
        };
        // Counts pixels of exactly this red within the first width columns. Coordinates are
        // relative to the button in both images, so the two bounds can be compared directly.
        auto inkOf = [red](const QImage& image, int width) {
            Ink ink;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < width; ++x) {
                    if (image.pixel(x, y) != red)
                        continue;
                    ++ink.pixels;
                    ink.bounds |= QRect(x, y, 1, 1);
                    // A run of two gives each of its pixels a red neighbour and adds nothing,
                    // while a single red pixel adds one. Columns outside the measured width count
                    // as not red.
                    const bool left = x > 0 && image.pixel(x - 1, y) == red;
                    const bool right = x + 1 < width && image.pixel(x + 1, y) == red;
                    ink.thinStrokes += !left && !right;
                }
            }
            return ink;
        };

        // The regular face of that font, as Qt draws it on a plain button of the same box.
        QPushButton regular(quit->text());
        regular.setFont(quit->font());
        regular.setPalette(quit->palette());
        regular.resize(quit->size());
        // grab() renders the widget without showing it, so this reference needs no window on the
        // screen.
        const Ink plain =
            inkOf(regular.grab().toImage().convertToFormat(QImage::Format_RGB32), quit->width());
        // Guards the reference itself: if it had no red, or no thin strokes, the comparisons with
        // the bold caption would prove nothing.
        QVERIFY(plain.pixels > 20);
        QVERIFY(plain.thinStrokes > 0);

        // The caption on the screen, where the client area shows the button.
        const int shown = form()->width() - quit->x();
        const QPoint origin = form()->mapToGlobal(quit->pos());
        Ink bold;
        // The assignment sits inside the condition so that each retry takes a new grab, and the
        // one that ends the wait is kept for the checks below.
        QTRY_VERIFY((bold = inkOf(form()
                                      ->screen()
                                      ->grabWindow(0, origin.x(), origin.y(), shown, quit->height())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32),
                                  shown))
                        .pixels > 0);
        QCOMPARE(bold.thinStrokes, 0);
        // Integer arithmetic from left to right: 41 plain pixels give 123 / 2 = 61, so the bold
        // caption needs at least 62.
        QVERIFY2(bold.pixels > plain.pixels * 3 / 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(bold.pixels).arg(plain.pixels)));
        QCOMPARE(bold.bounds.width(), plain.bounds.width() + 4);
        QCOMPARE(bold.bounds.top(), plain.bounds.top());
        QCOMPARE(bold.bounds.bottom(), plain.bounds.bottom());
        // center() rounds to whole pixels, so a difference of one column is allowed.
        QVERIFY(std::abs(bold.bounds.center().x() - plain.bounds.center().x()) <= 1);
        qInfo("\"Quit\": %d red pixels, %d columns; the regular face %d, %d columns", bold.pixels,
              bold.bounds.width(), plain.pixels, plain.bounds.width());
    }

    // Who gets a click at a client point, and which handler the description gives it.
    void hitTesting_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("control");
        // A column of this type works because ControlHandler is declared as a metatype at the top;
        // QFETCH needs it as well.
        QTest::addColumn<ControlHandler>("handler");
        // Where boxes overlap, the label wins over the icon and the icon over the background.
        // Point (30, 220) lies in Image2 and Label2 and belongs to Label2; (56, 222) is one column
        // right of Label2's box, which ends at 55, and falls to Image2. Point (335, 8) is inside
        // Button2's box but outside the 334 client columns, so an empty name stands for no click.
        const std::tuple<const char*, QPoint, const char*, ControlHandler> rows[] = {
            {"PLAY icon interior", {40, 200}, "Image2", &TForm1::Image2Click},
            {"PAWS icon interior", {96, 190}, "Image3", &TForm1::Image3Click},
            {"STOP icon interior", {150, 200}, "Image4", &TForm1::Image4Click},
            {"PREV icon interior", {215, 186}, "Image5", &TForm1::Image5Click},
            {"NEXT icon interior", {280, 210}, "Image6", &TForm1::Image6Click},
            {"PLAY box right of icon", {56, 190}, "Image2", &TForm1::Image2Click},
            {"PLAY box below icon, right of label", {56, 222}, "Image2", &TForm1::Image2Click},
            {"NEXT box right of icon", {296, 200}, "Image6", &TForm1::Image6Click},
            {"PLAY label over icon box", {30, 220}, "Label2", &TForm1::Label2Click},
            {"PAWS label over icon box", {90, 224}, "Label3", &TForm1::Label3Click},
            {"STOP label on icon box's last row", {140, 216}, "Label4", &TForm1::Label4Click},
            {"PREV label", {210, 222}, "Label5", &TForm1::Label5Click},
            {"NEXT label", {270, 222}, "Label6", &TForm1::Label6Click},
            {"PLAY label below the letters", {24, 228}, "Label2", &TForm1::Label2Click},
            {"PAWS label below the icon box", {100, 227}, "Label3", &TForm1::Label3Click},
            {"title line", {100, 20}, "Label7", nullptr},
            {"track heading", {20, 80}, "Label8", nullptr},
            {"track readout", {132, 80}, "Label10", nullptr},
            {"time readout", {110, 110}, "Label11", nullptr},
            {"bare background", {300, 120}, "Image1", nullptr},
            {"below the STOP icon box", {150, 230}, "Image1", nullptr},
            {"About", {170, 248}, "Button3", &TForm1::Button3Click},
            {"Quit, visible part", {330, 8}, "Button2", &TForm1::Button2Click},
            {"Quit, the cut-off columns", {335, 8}, "", nullptr},
        };
        for (const auto& [name, point, control, handler] : rows)
            QTest::newRow(name) << point << QString::fromLatin1(control) << handler;
    }
    void hitTesting()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, control);
        QFETCH(ControlHandler, handler);
        if (!control.isEmpty())
            QVERIFY(handlerOf(control) == handler);
        QVERIFY(XInput::clickAt(form(), point));
        // Quit hides the window, so there is nothing left to take the sentinel click; the hidden
        // window ends this case instead.
        if (control == "Button2") {
            QTRY_COMPARE(m_clicks, Clicks{control});
            QTRY_VERIFY(!form()->isVisible()); // Quit closed the window
            return;
        }
        finishWithSentinel(control.isEmpty() ? Clicks{} : Clicks{control});
        // Checked after the sentinel, whose arrival also shows that the player window still takes
        // clicks while this one is up.
        if (control == "Button3")
            QVERIFY(m_fixture.form2->isVisible());
    }

    // Press, move through some points, release: the control pressed keeps the mouse and clicks
    // only when the release is inside its box.
    void pressMoveRelease_data()
    {
        // Image1's box spans the whole client area, so a press on the background that is released
        // over an icon is still inside the box of the control pressed and clicks Image1. From
        // Label5 up to (210, 200) the release leaves the label's box, and neither the label nor
        // the icon there gets a click.
        QTest::addColumn<Points>("path"); // pressed at the first point, released at the last
        QTest::addColumn<Clicks>("clicks");
        QTest::newRow("release where pressed") << Points{{40, 200}, {42, 202}} << Clicks{"Image2"};
        QTest::newRow("release outside") << Points{{40, 200}, {300, 120}} << Clicks{};
        QTest::newRow("out and back")
            << Points{{40, 200}, {300, 120}, {45, 205}} << Clicks{"Image2"};
        QTest::newRow("onto another control") << Points{{40, 200}, {90, 220}} << Clicks{};
        QTest::newRow("label out and back")
            << Points{{210, 222}, {210, 150}, {205, 220}} << Clicks{"Label5"};
        QTest::newRow("label to the icon above") << Points{{210, 222}, {210, 200}} << Clicks{};
        QTest::newRow("background onto an icon")
            << Points{{300, 120}, {40, 200}} << Clicks{"Image1"};
    }
    void pressMoveRelease()
    {
        QFETCH(Points, path);
        QFETCH(Clicks, clicks);
        QVERIFY(XInput::moveTo(form()->mapToGlobal(path.first())));
        QVERIFY(XInput::press());
        // Starts at 1 because the first point was used for the press.
        for (qsizetype i = 1; i < path.size(); ++i)
            QVERIFY(XInput::moveTo(form()->mapToGlobal(path[i])));
        QVERIFY(XInput::release());
        finishWithSentinel(clicks);
    }

    void doubleClick_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("control");
        QTest::newRow("STOP icon") << QPoint(150, 200) << QString("Image4");
        QTest::newRow("NEXT label") << QPoint(270, 222) << QString("Label6");
    }
    void doubleClick()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, control);
        QVERIFY(XInput::doubleClickAt(form(), point));
        // One entry for the two presses: a double click must give a single clicked signal. The
        // sentinel is at another place, so it is not joined to the double click.
        finishWithSentinel({control});
    }

    // Only the two buttons take the focus, "Quit" first; the keys of the window's keyboard.
    void keys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<Clicks>("clicks");
        QTest::newRow("at start") << QStringList{} << "Button2" << Clicks{};
        QTest::newRow("Tab") << QStringList{"Tab"} << "Button3" << Clicks{};
        QTest::newRow("Tab wraps") << QStringList{"Tab", "Tab"} << "Button2" << Clicks{};
        QTest::newRow("Shift+Tab") << QStringList{"shift+Tab"} << "Button3" << Clicks{};
        QTest::newRow("Shift+Tab twice")
            << QStringList{"shift+Tab", "shift+Tab"} << "Button2" << Clicks{};
        QTest::newRow("Right") << QStringList{"Right"} << "Button3" << Clicks{};
        QTest::newRow("Down twice") << QStringList{"Down", "Down"} << "Button2" << Clicks{};
        QTest::newRow("Left") << QStringList{"Left"} << "Button3" << Clicks{};
        QTest::newRow("Up") << QStringList{"Up"} << "Button3" << Clicks{};
        QTest::newRow("Ctrl+Tab") << QStringList{"ctrl+Tab"} << "Button2" << Clicks{};
        QTest::newRow("Esc") << QStringList{"Escape"} << "Button2" << Clicks{};
        QTest::newRow("a letter") << QStringList{"q"} << "Button2" << Clicks{};
        QTest::newRow("Shift+Enter") << QStringList{"shift+Return"} << "Button2" << Clicks{};
        QTest::newRow("Enter on About")
            << QStringList{"Tab", "Return"} << "Button3" << Clicks{"Button3"};
        QTest::newRow("Space on About")
            << QStringList{"Tab", "space"} << "Button3" << Clicks{"Button3"};
        QTest::newRow("Enter on Quit") << QStringList{"Return"} << "" << Clicks{"Button2"};
        QTest::newRow("Space on Quit") << QStringList{"space"} << "" << Clicks{"Button2"};
    }
    void keys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, focus);
        QFETCH(Clicks, clicks);
        QTRY_VERIFY(form()->isActiveWindow()); // the keys go to the player window
        QTRY_COMPARE(focusedName(), QStringLiteral("Button2"));
        if (!keys.isEmpty())
            QVERIFY(XInput::keys(keys));
        if (focus.isEmpty()) { // Quit ran
            QTRY_COMPARE(m_clicks, clicks);
            QTRY_VERIFY(!form()->isVisible());
            return;
        }
        if (!clicks.isEmpty())
            QTRY_COMPARE(m_clicks, clicks);
        else
            QVERIFY(XInput::keys({"Tab", "shift+Tab"})); // a later input to wait behind
        QTRY_COMPARE(focusedName(), focus);
        auto* button = qobject_cast<QPushButton*>(focused());
        QVERIFY(button);
        QVERIFY(button->isDefault()); // the focused button is drawn as the default one
        auto* other = button == form()->Button2 ? form()->Button3 : form()->Button2;
        QVERIFY(!other->isDefault());
        if (m_fixture.form2->isVisible()) {
            m_fixture.form2->hide();
            form()->activateWindow();
            QTRY_VERIFY(form()->isActiveWindow());
        }
        finishWithSentinel(clicks);
    }

    // A shorter readout leaves nothing of the longer text; the left edge stays.
    void shorterReadout()
    {
        form()->Timer1->stop();
        TLabel* label = form()->Label11;
        label->setCaption(QStringLiteral("188:255"));
        const QRect wide = label->geometry();
        QCOMPARE(wide.topLeft(), QPoint(104, 104));
        // 30 is Label11's width with its designed text, from designedBoxes_data.
        QVERIFY(wide.width() > 30);
        // The geometry is read straight after each call, without a wait, so setCaption has to
        // resize the label before it returns.
        label->setCaption(QStringLiteral("1:02"));
        const QRect narrow = label->geometry();
        QCOMPARE(narrow.topLeft(), QPoint(104, 104));
        QVERIFY(narrow.width() < wide.width());
        const QImage expected = pictures();
        // Counts wrong pixels in the columns the label has given up, from narrow.right() + 1 to
        // wide.right(). The bare picture is the right expectation there, as no other control draws
        // in that strip.
        auto leftovers = [&] {
            const QImage shot = clientShot();
            int count = 0;
            for (int y = wide.top(); y <= wide.bottom(); ++y)
                for (int x = narrow.right() + 1; x <= wide.right(); ++x)
                    count += shot.pixel(x, y) != expected.pixel(x, y);
            return count;
        };
        // The repaint comes after setCaption returns, hence the retries.
        QTRY_COMPARE(leftovers(), 0);
    }

    void accessibleNames()
    {
        const std::pair<QWidget*, QString> named[] = {
            {form()->Image2, "PLAY"}, {form()->Image3, "PAWS"}, {form()->Image4, "STOP"},
            {form()->Image5, "PREV"}, {form()->Image6, "NEXT"}, {form()->Label2, "PLAY"},
            {form()->Label3, "PAWS"}, {form()->Label4, "STOP"}, {form()->Label5, "PREV"},
            {form()->Label6, "NEXT"},
        };
        for (const auto& [widget, name] : named) {
            // Qt keeps ownership of the interface, so it must not be deleted here.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), name);
        }
        // A tick would overwrite the caption set next. The query after it shows that the
        // accessible name follows the present caption, not the designed one.
        form()->Timer1->stop();
        form()->Label10->setCaption(QStringLiteral("07"));
        QCOMPARE(QAccessible::queryAccessibleInterface(form()->Label10)->text(QAccessible::Name),
                 QStringLiteral("07"));
    }

    // The readout timer ticks once a second and writes the device's position.
    void readoutTicks()
    {
        QVERIFY(form()->Timer1->isActive());
        QCOMPARE(form()->Timer1->interval(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(form()->Label10->caption() != QStringLiteral("--"), 5000);
        // Label10 shows the lowest byte in at least two digits, so 7 reads "07". The position is
        // read after the caption was written, which works as long as that byte stays the same in
        // between; this case starts no playback.
        const uint32_t position = form()->MediaPlayer1->Position();
        QCOMPARE(form()->Label10->caption(), QString::asprintf("%.2d", int(position & 0xFF)));
    }
};

// A class with Q_OBJECT defined in a source file needs its moc output included after it, or its
// meta-object is undefined when linking.
PLAYER_TEST_MAIN(TestPlayerWindow)
#include "test_player_window.moc"
