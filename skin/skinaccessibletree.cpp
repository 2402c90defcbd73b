// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/skinaccessibletree.h"

#include "skin/timage.h"
#include "skin/tlabel.h"

#include <QWidget>

namespace {

// Decides which direct children of a window a screen reader meets, and pairs icons with labels.
// Both directions of the pairing rest on one match among siblings: each side has a click handler,
// and the icon's non-empty accessible name equals the label's caption. The handlers themselves are
// not compared, so changing the text on one side splits the pair.
bool sameCommand(const TLabel* label, const TImage* icon)
{
    return label->hasClickHandler() && icon->hasClickHandler() &&
           !icon->accessibleName().isEmpty() && icon->accessibleName() == label->caption();
}

} // namespace

QList<QWidget*> SkinAccessibleTree::presentedChildren(const QWidget* window)
{
    QList<QWidget*> presented;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child that is a window of its own, such as a dialog parented here, is skipped.
        if (!child->isWindow() && isPresented(child))
            presented.append(child);
    }
    return presented;
}

bool SkinAccessibleTree::isPresented(const QWidget* control)
{
    // A clickable icon without a matching label stays, since no label would speak for its command.
    if (const auto* picture = qobject_cast<const TImage*>(control))
        return picture->hasClickHandler() && commandLabelOf(picture) == nullptr;
    if (const auto* label = qobject_cast<const TLabel*>(control))
        return !label->caption().isEmpty();
    return true;
}

QList<TImage*> SkinAccessibleTree::iconsOf(const TLabel* label)
{
    QList<TImage*> icons;
    if (label->parentWidget() == nullptr || !label->hasClickHandler())
        return icons;
    for (TImage* icon : label->parentWidget()->findChildren<TImage*>(Qt::FindDirectChildrenOnly)) {
        if (sameCommand(label, icon))
            icons.append(icon);
    }
    return icons;
}

TLabel* SkinAccessibleTree::commandLabelOf(const TImage* icon)
{
    if (icon->parentWidget() == nullptr || !icon->hasClickHandler())
        return nullptr;
    for (TLabel* label : icon->parentWidget()->findChildren<TLabel*>(Qt::FindDirectChildrenOnly)) {
        if (sameCommand(label, icon))
            return label;
    }
    return nullptr;
}
