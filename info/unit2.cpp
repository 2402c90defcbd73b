// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/unit2.h"

#include "info/gotoweb.h"
#include "info/windowmanagerrequests.h"
#include "skin/timage.h"
#include "skin/tlabel.h"
#include "skin/windowbuilder.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QWindow>

TForm2* Form2 = nullptr;

WindowDescription TForm2::description()
{
    using K = ControlKind;
    WindowDescription d;
    d.window.title = QStringLiteral("Temra's Brolt Player Information");
    d.window.clientSize = {326, 297};
    d.window.position = {395, 115};
    d.window.font = windowFont();
    d.window.background = Colour::system(QPalette::Button);
    d.window.buttons = {.minimise = false, .maximise = false};
    d.window.visible = false;

    const QString none;

    ControlDescription link;
    link.name = QStringLiteral("GoToWeb1");
    link.kind = K::Component;
    link.store = into(GoToWeb1);
    link.create = [](QWidget* window) -> QObject* { return new TGoToWeb(window); };

    // clang-format off
    d.controls = {
        pictureEntry("Image1", {-40, 0, 369, 297}, ":/assets/background.bmp", PicturePlacement::Corner, nullptr, none, into(Image1)),
        labelEntry("Label1", {8, 8, 174, 16}, "ZBQ Zovozerivador (Zorvik)", boldSansSerif(13, clRed), nullptr, into(Label1)),
        labelEntry("Label2", {8, 88, 259, 16}, "Programed for Temra Rudeda By Zorvik:", boldSansSerif(13, clLime), nullptr, into(Label2)),
        labelEntry("Label3", {24, 208, 273, 13}, QStringLiteral("\u00A9 2026 Zorvik, contact@zbq-zovozerivador.example"), boldSansSerif(11, clLime), nullptr, into(Label3)),
        // Declared with the window but given neither a place nor a text: it shows nothing.
        labelEntry("Label4", {0, 0, 0, 0}, QString(), std::nullopt, nullptr, into(Label4)),
        buttonEntry("Button2", {120, 128, 97, 17}, "ZBQ Zovozerivador", std::nullopt, 0, &TForm2::Button1Click, into(Button2)),
        buttonEntry("Button3", {8, 128, 107, 17}, "Zorvik Zovozerivador", std::nullopt, 1, &TForm2::Button3Click, into(Button3)),
        buttonEntry("Button4", {224, 128, 83, 17}, "Temra Rudeda", std::nullopt, 2, &TForm2::Button4Click, into(Button4)),
        buttonEntry("Button5", {120, 152, 97, 17}, PartnerSite, std::nullopt, 3, &TForm2::Button5Click, into(Button5)),
        buttonEntry("Button6", {120, 256, 75, 25}, "OK", std::nullopt, 4, &TForm2::Button6Click, into(Button6)),
        link,
    };
    // clang-format on
    return d;
}

TForm2::TForm2(QWidget* playerWindow) : m_playerWindow(playerWindow)
{
    Form2 = this;
    const WindowDescription layout = description();
    WindowBuilder(this, layout).build();
    // Only the player window ends the program when it closes; closing this one hides it.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_focusedButton = Button2;
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget*, QWidget* now) { noteFocus(now); });
    // A peer of the player window, not its transient: either may lie above the other. It leaves
    // the screen and comes back with the player window all the same.
    if (m_playerWindow != nullptr)
        m_playerWindow->installEventFilter(this);
    if (layout.window.visible)
        show();
}

TForm2::~TForm2()
{
    // The base class hides the window as it goes, which moves the focus.
    disconnect(m_focusWatch);
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::showEvent(QShowEvent* event)
{
    // The native window exists by now but is not mapped yet, so the window manager learns this
    // before it shows: the player window's taskbar entry stands for both. Both windows are in
    // the program's one window group already, which Qt gives every window.
    WindowManagerRequests::skipTaskbar(windowHandle());
    QWidget::showEvent(event);
}

void TForm2::setVisible(bool visible)
{
    // A window minimised on its own is not on the screen: making it visible restores it.
    if (visible && isVisible() && isMinimized()) {
        WindowManagerRequests::restore(windowHandle());
        return;
    }
    const bool showing = visible && !isVisible();
    QWidget::setVisible(visible);
    // Shown, it becomes the active window, as a transient would by itself: the window manager
    // gives focus to a new peer only when asked.
    if (showing)
        activateWindow();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_playerWindow && event->type() == QEvent::WindowStateChange)
        followPlayerWindow();
    return QWidget::eventFilter(watched, event);
}

void TForm2::followPlayerWindow()
{
    // Withdrawn and shown again rather than minimised and restored from here: Qt loses track of
    // a window's minimising after it has minimised and restored the window itself.
    if (m_playerWindow->isMinimized()) {
        if (isVisible() && !isMinimized()) {
            m_hiddenWithPlayer = true;
            QWidget::setVisible(false);
        }
    } else if (m_hiddenWithPlayer) {
        m_hiddenWithPlayer = false;
        QWidget::setVisible(true); // without taking the activation from the restored player
    }
}

void TForm2::noteFocus(QWidget* now)
{
    // Only while shown: the window system may activate it once more as it goes, and Qt then
    // moves the focus off the hidden button.
    auto* button = qobject_cast<QPushButton*>(now);
    if (button != nullptr && button->window() == this && isVisible() && !isMinimized())
        m_focusedButton = button;
}

void TForm2::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_focusedButton &&
        focusWidget() != m_focusedButton)
        m_focusedButton->setFocus(Qt::ActiveWindowFocusReason);
    QWidget::changeEvent(event);
}

void TForm2::Button1Click(QObject*)
{
    GoToWeb1->setUrl(QString::fromLatin1(MakerGroupPage));
    GoToWeb1->GoToWeb();
}

void TForm2::Button3Click(QObject*)
{
    GoToWeb1->setUrl(QString::fromLatin1(MakerPage));
    GoToWeb1->GoToWeb();
}

void TForm2::Button4Click(QObject*)
{
    GoToWeb1->setUrl(QString::fromLatin1(TemraRudedaPage));
    GoToWeb1->GoToWeb();
}

void TForm2::Button5Click(QObject*)
{
    GoToWeb1->setUrl(QString::fromLatin1(PartnerPage));
    GoToWeb1->GoToWeb();
}

void TForm2::Button6Click(QObject*)
{
    Form2->setVisible(false);
}
