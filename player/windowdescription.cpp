/*
 * Fills in the font and control records from which a window's layout is put together. Nothing is
 * created here: the callers collect the returned records in a WindowDescription, and the store
 * callback kept in each control record is run later with the object made for it.
 */
#include "player/windowdescription.h"

FontDescription windowFont()
{
    return {QStringLiteral("MS Sans Serif"), 11, false, Colour::system(QPalette::WindowText),
            Charset::Default};
}

// Differs from windowFont in being bold and in taking its size and colour from the caller.
FontDescription boldSansSerif(int pixelSize, Colour colour)
{
    return {QStringLiteral("MS Sans Serif"), pixelSize, true, colour, Charset::Default};
}

// Caption, font and tab order keep the defaults of ControlDescription, since a picture entry sets
// none of them.
ControlDescription pictureEntry(const QString& name, QRect box, const QString& resource,
                                PicturePlacement placement, const QString& handler,
                                const QString& accessibleName, std::function<void(QObject*)> store)
{
    ControlDescription c;
    c.name = name;
    c.kind = ControlKind::Picture;
    c.box = box;
    c.picture = resource;
    c.placement = placement;
    c.handler = handler;
    c.accessibleName = accessibleName;
    c.store = std::move(store);
    return c;
}

ControlDescription labelEntry(const QString& name, QRect box, const QString& caption,
                              std::optional<FontDescription> font, const QString& handler,
                              std::function<void(QObject*)> store)
{
    ControlDescription c;
    c.name = name;
    c.kind = ControlKind::Label;
    c.box = box;
    c.caption = caption;
    // An empty optional is kept as it is, so the record tells "no font of its own" apart from a
    // given font.
    c.font = std::move(font);
    c.handler = handler;
    c.store = std::move(store);
    return c;
}

ControlDescription buttonEntry(const QString& name, QRect box, const QString& caption,
                               std::optional<FontDescription> font, int tabOrder,
                               const QString& handler, std::function<void(QObject*)> store)
{
    ControlDescription c;
    c.name = name;
    c.kind = ControlKind::PushButton;
    c.box = box;
    c.caption = caption;
    c.font = std::move(font);
    // Of the three kinds of entry, only buttons are given a place in the tab order.
    c.tabOrder = tabOrder;
    c.handler = handler;
    c.store = std::move(store);
    return c;
}
