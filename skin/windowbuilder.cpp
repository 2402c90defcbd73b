// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/windowbuilder.h"

#include "base/handlererror.h"
#include "skin/buttonkeyboard.h"
#include "skin/eoutofresources.h"
#include "skin/fontcatalog.h"
#include "skin/tbutton.h"
#include "skin/timage.h"
#include "skin/tlabel.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

// Turns a window description into live child objects of a window. build() applies the window's
// settings first, because creating the controls reads the scaling, font and palette set there; it
// then creates the controls, orders the push buttons and runs the finishing step. m_built gets one
// object per description entry, so one index serves both lists. The description is held by
// reference and must outlive the build.
int screenDpi(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
}

} // namespace

WindowBuilder::WindowBuilder(QWidget* window, const WindowDescription& description)
    : m_window(window), m_description(description)
{
}

void WindowBuilder::build()
{
    applyWindowSettings();

    for (const ControlDescription& control : m_description.controls) {
        QObject* object = createControl(control);
        m_built.push_back(object);
        // Stored at once, so the window's member is set before the next entry is created.
        if (control.store)
            control.store(object);
    }

    std::vector<std::pair<int, QPushButton*>> tabStops;
    for (size_t i = 0; i < m_built.size(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(m_built[i])) {
            // Raised in description order, so of two overlapping buttons the later one ends on
            // top.
            button->raise(); // a window of its own would lie above every picture and label
            tabStops.emplace_back(m_description.controls[i].tabOrder, button);
        }
    }
    // Stable, so equal tab orders keep description order: buttons A, B, C with orders 2, 1, 1
    // become B, C, A.
    std::stable_sort(tabStops.begin(), tabStops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QPushButton*> buttons;
    for (const auto& stop : tabStops)
        buttons.push_back(stop.second);
    if (!buttons.empty())
        new ButtonKeyboard(m_window, std::move(buttons));

    // A second pass, because a component's loaded step may count on all controls existing and all
    // members being stored. Labels keep their described box until this point.
    for (size_t i = 0; i < m_built.size(); ++i) {
        const ControlDescription& control = m_description.controls[i];
        if (auto* label = qobject_cast<TLabel*>(m_built[i]))
            label->adjustBounds();
        else if (control.kind == ControlKind::Component && control.loaded)
            control.loaded(m_built[i]);
    }
}

void WindowBuilder::applyWindowSettings()
{
    const WindowSettings& settings = m_description.window;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (settings.buttons.minimise)
        flags |= Qt::WindowMinimizeButtonHint;
    if (settings.buttons.maximise)
        flags |= Qt::WindowMaximizeButtonHint;
    m_window->setWindowFlags(flags);
    m_window->setWindowTitle(settings.title);
    m_window->setObjectName(settings.title);

    // Must come before the font and size calls below and before any control is created, since they
    // all dereference this optional.
    m_scaling.emplace(settings, screenDpi(m_window));
    m_window->setFont(m_scaling->windowFont());
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, settings.background.resolve(palette));
    palette.setColor(QPalette::WindowText, settings.font.colour.resolve(palette));
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);

    // Fixed size: the window manager then offers neither resizing nor maximising.
    m_window->setFixedSize(m_scaling->clientSize(settings.clientSize));
    m_window->move(settings.position);
}

// A font of its own is scaled from its designed pixel size; a control without one shares the
// window's already scaled font.
QFont WindowBuilder::controlFont(const ControlDescription& control) const
{
    if (!control.font)
        return m_scaling->windowFont();
    return FontCatalog::font(*control.font, m_scaling->ownFontPixelSize(control.font->pixelSize));
}

void WindowBuilder::placeControl(QWidget* widget, const ControlDescription& control)
{
    widget->setObjectName(control.name);
    widget->setGeometry(m_scaling->box(control.box));
}

QObject* WindowBuilder::createControl(const ControlDescription& control)
{
    switch (control.kind) {
    case ControlKind::Picture: {
        auto* image = new TImage(m_window);
        placeControl(image, control);
        image->setPlacement(control.placement);
        // With no path the pixmap stays null: the image paints nothing but still takes clicks in
        // its box.
        if (!control.picture.isEmpty())
            image->setPicture(QPixmap(control.picture));
        image->setAccessibleName(control.accessibleName);
        bindHandler(image, control);
        return image;
    }
    case ControlKind::Label: {
        auto* label = new TLabel(m_window);
        placeControl(label, control);
        const QFont font = controlFont(control);
        label->setLabelFont(font, m_faces.face(font));
        // A label without a font of its own takes the window font's colour. System colours are
        // read from the window's palette, which by now holds the described background and text
        // colours.
        const Colour colour =
            control.font ? control.font->colour : m_description.window.font.colour;
        label->setTextColour(colour.resolve(m_window->palette()));
        label->setCaption(control.caption);
        bindHandler(label, control);
        return label;
    }
    case ControlKind::PushButton: {
        auto* button = new TButton(control.caption, m_window);
        placeControl(button, control);
        const QFont font = controlFont(control);
        button->setFont(font);
        // Set apart from the widget's font, because the button paints its caption with this face.
        // Equal fonts get the same loaded face from m_faces.
        button->setCaptionFace(m_faces.face(font));
        // Without a font of its own the button keeps the text colour its palette already has.
        if (control.font) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, control.font->colour.resolve(palette));
            button->setPalette(palette);
        }
        bindHandler(button, control);
        return button;
    }
    case ControlKind::Timer: {
        auto* timer = new QTimer(m_window);
        timer->setObjectName(control.name);
        timer->setInterval(control.interval);
        bindHandler(timer, control);
        timer->start();
        // start() returns nothing, so isActive() is what tells whether a timer was really
        // obtained.
        if (!timer->isActive())
            throw EOutOfResources(QStringLiteral("Not enough timers available"));
        return timer;
    }
    case ControlKind::Component: {
        // Only the name is applied to a component here; its entry's box, font and handler are not.
        QObject* component = control.create(m_window);
        component->setObjectName(control.name);
        return component;
    }
    }
    return nullptr;
}

void WindowBuilder::bindHandler(QObject* source, const ControlDescription& control)
{
    // Leaving the signal unconnected matters: hasClickHandler() reads the connection to tell a
    // command from decoration.
    if (!control.handler)
        return;
    // The lambda holds the window pointer and a copy of the handler, not the builder or the
    // description, so a click can still run after both are gone.
    QWidget* window = m_window;
    // The handler runs directly in the event's dispatch; what it raises ends it and goes on to
    // the error display, without unwinding through the dispatch.
    auto run = [window, handler = control.handler, source] {
        HandlerError::run([&] { handler.call(window, source); });
    };
    // The window is the connection's context object, so the connection ends with the window as
    // well as with the source.
    if (auto* graphic = qobject_cast<TGraphicControl*>(source))
        QObject::connect(graphic, &TGraphicControl::clicked, window, run);
    else if (auto* button = qobject_cast<QPushButton*>(source))
        QObject::connect(button, &QPushButton::clicked, window, run);
    else if (auto* timer = qobject_cast<QTimer*>(source))
        QObject::connect(timer, &QTimer::timeout, window, run);
}
