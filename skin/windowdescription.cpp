// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/windowdescription.h"

#include <QWidget>

// Supplies what layout tables are written with: handler dispatch, two font descriptions and a
// function each for picture, label and button entries. The entry functions begin with the shared
// entry() and add what their kind needs, leaving other fields at the struct's defaults.
void ControlHandler::call(QWidget* window, QObject* sender) const
{
    // The handler was cast from its own class to a QWidget member pointer, so running it on an
    // object of another class is undefined behaviour. Subclasses pass; the check is gone where
    // Qt's assertions are disabled.
    Q_ASSERT(window->metaObject()->inherits(m_form));
    (window->*m_handler)(sender);
}

FontDescription windowFont()
{
    return {QStringLiteral("MS Sans Serif"), 11, false, Colour::system(QPalette::WindowText)};
}

FontDescription boldSansSerif(int pixelSize, Colour colour)
{
    return {QStringLiteral("MS Sans Serif"), pixelSize, true, colour};
}

namespace {

// What every kind of entry has: its name, kind, box, handler and where the made control goes.
ControlDescription entry(const QString& name, ControlKind kind, QRect box, ControlHandler handler,
                         MemberRef store)
{
    ControlDescription c;
    c.name = name;
    c.kind = kind;
    c.box = box;
    // An empty handler or store is falsy, and the builder then skips binding or storing.
    c.handler = handler;
    c.store = store;
    return c;
}

} // namespace

ControlDescription pictureEntry(const QString& name, QRect box, const QString& resource,
                                PicturePlacement placement, ControlHandler handler,
                                const QString& accessibleName, MemberRef store)
{
    ControlDescription c = entry(name, ControlKind::Picture, box, handler, store);
    // Only the path is kept; the builder loads the picture.
    c.picture = resource;
    c.placement = placement;
    c.accessibleName = accessibleName;
    return c;
}

ControlDescription labelEntry(const QString& name, QRect box, const QString& caption,
                              std::optional<FontDescription> font, ControlHandler handler,
                              MemberRef store)
{
    ControlDescription c = entry(name, ControlKind::Label, box, handler, store);
    c.caption = caption;
    // Given std::nullopt, the label uses the window's font and colour.
    c.font = std::move(font);
    return c;
}

ControlDescription buttonEntry(const QString& name, QRect box, const QString& caption,
                               std::optional<FontDescription> font, int tabOrder,
                               ControlHandler handler, MemberRef store)
{
    ControlDescription c = entry(name, ControlKind::PushButton, box, handler, store);
    c.caption = caption;
    c.font = std::move(font);
    // Lower numbers come first; they need not be consecutive.
    c.tabOrder = tabOrder;
    return c;
}
