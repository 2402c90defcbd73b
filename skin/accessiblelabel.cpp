// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/accessiblelabel.h"

#include "skin/skinaccessibletree.h"
#include "skin/timage.h"
#include "skin/tlabel.h"

// Presents a label to screen readers either as readable text or as the button for its command. The
// caption is the source of the name and of the text, and isCommand decides whether the text
// interface is offered at all. Character positions come from measuring the caption in the label's
// own face, through advanceTo, which both characterRect and offsetAtPoint use.
AccessibleLabel::AccessibleLabel(TLabel* label)
    : AccessibleGraphicControl(label, QAccessible::StaticText)
{
}

TLabel* AccessibleLabel::label() const
{
    return static_cast<TLabel*>(widget());
}

QString AccessibleLabel::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return label()->caption();
    return AccessibleGraphicControl::text(t);
}

QRect AccessibleLabel::rect() const
{
    QRect box = AccessibleGraphicControl::rect();
    // Widens the box in screen coordinates. At design size, a label at (24, 216) of 32 by 13 with
    // an icon at (24, 184) of 33 by 41 gives (24, 184) of 33 by 45.
    for (const TImage* icon : SkinAccessibleTree::iconsOf(label())) {
        if (icon->isVisible())
            box |= QRect(icon->mapToGlobal(QPoint(0, 0)), icon->size());
    }
    return box;
}

void* AccessibleLabel::interface_cast(QAccessible::InterfaceType type)
{
    // A command is announced by its name, as a push button is; only text is read as text.
    if (type == QAccessible::TextInterface)
        return isCommand() ? nullptr : static_cast<QAccessibleTextInterface*>(this);
    return AccessibleGraphicControl::interface_cast(type);
}

void AccessibleLabel::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString AccessibleLabel::text(int startOffset, int endOffset) const
{
    const QString& caption = label()->caption();
    // Start is clamped first, since it is the lower bound for end. For "Track Time:", 6 to 50
    // becomes 6 to 11 and gives "Time:"; an end before the start gives an empty string.
    startOffset = qBound(0, startOffset, int(caption.size()));
    endOffset = qBound(startOffset, endOffset, int(caption.size()));
    return caption.mid(startOffset, endOffset - startOffset);
}

int AccessibleLabel::characterCount() const
{
    return int(label()->caption().size());
}

int AccessibleLabel::advanceTo(int offset) const
{
    return label()->face().size(label()->caption().left(offset)).width();
}

QRect AccessibleLabel::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return {};
    const int left = advanceTo(offset);
    const int right = advanceTo(offset + 1);
    return {label()->mapToGlobal(QPoint(left, 0)), QSize(right - left, label()->height())};
}

int AccessibleLabel::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = label()->mapFromGlobal(point);
    if (!label()->rect().contains(local))
        return -1;
    // Finds the first character whose right edge lies beyond the point; space to the right of the
    // last one gives -1.
    for (int offset = 0; offset < characterCount(); ++offset) {
        if (local.x() < advanceTo(offset + 1))
            return offset;
    }
    return -1;
}

QString AccessibleLabel::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
