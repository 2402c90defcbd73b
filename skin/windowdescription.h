// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <concepts>
#include <cstddef>
#include <optional>
#include <vector>

class QWidget;

// A colour as a window description names it: either fixed red, green, blue or one of the
// system's colours (window text, button face), read from the palette when the window is built.
struct Colour
{
    QPalette::ColorRole systemRole = QPalette::NoRole;
    QColor rgb;

    static Colour fixed(int red, int green, int blue)
    {
        return {QPalette::NoRole, {red, green, blue}};
    }
    static Colour system(QPalette::ColorRole role) { return {role, {}}; }
    QColor resolve(const QPalette& palette) const
    {
        return systemRole == QPalette::NoRole ? rgb : palette.color(systemRole);
    }
};

// A font by its character height in pixels at the designed density (the em height, without the
// internal leading), as the layout tables give it.
struct FontDescription
{
    QString face;
    int pixelSize = 11;
    bool bold = false;
    Colour colour = Colour::system(QPalette::WindowText);
};

enum class ControlKind
{
    Picture,    // TImage
    Label,      // TLabel
    PushButton, // QPushButton
    Timer,      // QTimer, started when its entry is read
    Component,  // anything else the window owns; made and told "loaded" by the window's own code
};

// A window's click or timer handler, `void Handler(QObject* Sender)`, named by its member
// function, so that a description naming a handler the window lacks does not compile.
class ControlHandler
{
public:
    ControlHandler(std::nullptr_t = nullptr) {}
    template <class Form>
    requires std::derived_from<Form, QWidget> ControlHandler(void (Form::*handler)(QObject*))
        : m_handler(static_cast<void (QWidget::*)(QObject*)>(handler)),
          m_form(&Form::staticMetaObject)
    {
    }

    explicit operator bool() const { return m_handler != nullptr; }
    bool operator==(const ControlHandler&) const = default;

    // Runs the handler on the window, which must be of the class that has it.
    void call(QWidget* window, QObject* sender) const;

private:
    void (QWidget::*m_handler)(QObject*) = nullptr;
    const QMetaObject* m_form = nullptr;
};

enum class PicturePlacement
{
    Corner,
    Centred
};

// The window's member that a built control goes into, of the control's own type.
class MemberRef
{
public:
    MemberRef() = default;
    template <class T> explicit MemberRef(T*& member) : m_member(&member), m_assign(&assign<T>) {}

    explicit operator bool() const { return m_member != nullptr; }
    void operator()(QObject* object) const { m_assign(m_member, object); }

private:
    template <class T> static void assign(void* member, QObject* object)
    {
        *static_cast<T**>(member) = qobject_cast<T*>(object);
    }

    void* m_member = nullptr;
    void (*m_assign)(void* member, QObject* object) = nullptr;
};

// Lets a description entry fill the window's member of the matching type.
template <class T> MemberRef into(T*& member)
{
    return MemberRef(member);
}

// One control of a window, in the order the window creates (and draws) them. Boxes are client
// pixels at the designed density.
struct ControlDescription
{
    QString name; // the window's member name, also the object name
    ControlKind kind = ControlKind::Picture;
    QRect box;
    QString caption;
    std::optional<FontDescription> font; // a font of its own; none means the window font
    QString picture;                     // resource path of the picture
    PicturePlacement placement = PicturePlacement::Corner;
    int tabOrder = -1; // push buttons: position in the tab order
    ControlHandler handler;
    int interval = 0;       // timers: milliseconds
    QString accessibleName; // pictures: what a screen reader announces (labels speak their text)

    // Where the built object goes: usually `into(Member)` so the window's member points at it.
    MemberRef store;
    // Components only: makes the object as a child of the window (required), and finishes it
    // once the whole description has been read and the layout scaled (if it needs finishing).
    QObject* (*create)(QWidget* window) = nullptr;
    void (*loaded)(QObject* component) = nullptr;
};

// Title-bar buttons beyond the window menu and the close box, which every window has.
struct TitleButtons
{
    bool minimise = false;
    bool maximise = false;
};

struct WindowSettings
{
    QString title;
    QSize clientSize;
    QPoint position; // outer top-left corner, screen pixels, never scaled or adjusted
    FontDescription font;
    Colour background = Colour::system(QPalette::Button);
    TitleButtons buttons;
    bool visible = false;
    int designedDpi = 96;
    int designedTextHeight = 13; // height of "0" in the window font at the designed density
};

struct WindowDescription
{
    WindowSettings window;
    std::vector<ControlDescription> controls;
};

// The colours the layout tables name.
inline const Colour clRed = Colour::fixed(255, 0, 0);
inline const Colour clLime = Colour::fixed(0, 255, 0);
inline const Colour clYellow = Colour::fixed(255, 255, 0);
inline const Colour clBlue = Colour::fixed(0, 0, 255);
inline const Colour clAqua = Colour::fixed(0, 255, 255);
inline const Colour clWhite = Colour::fixed(255, 255, 255);

// The windows' font: "MS Sans Serif", 11 pixels, regular, in the system's window-text colour.
FontDescription windowFont();
// A label's or button's own font: "MS Sans Serif", bold, in a colour of its own.
FontDescription boldSansSerif(int pixelSize, Colour colour);

// One entry a control, in the order a layout table lists its columns.
ControlDescription pictureEntry(const QString& name, QRect box, const QString& resource,
                                PicturePlacement placement, ControlHandler handler,
                                const QString& accessibleName, MemberRef store);
ControlDescription labelEntry(const QString& name, QRect box, const QString& caption,
                              std::optional<FontDescription> font, ControlHandler handler,
                              MemberRef store);
ControlDescription buttonEntry(const QString& name, QRect box, const QString& caption,
                               std::optional<FontDescription> font, int tabOrder,
                               ControlHandler handler, MemberRef store);
