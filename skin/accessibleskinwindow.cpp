// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/accessibleskinwindow.h"

#include "skin/skinaccessibletree.h"

#include <QWidget>

// Lets a screen reader walk a window through the list from SkinAccessibleTree::presentedChildren.
// The count, the lookup and the index each fetch that list anew, so an index holds only until the
// presented controls change.
AccessibleSkinWindow::AccessibleSkinWindow(QWidget* window)
    : QAccessibleWidget(window, QAccessible::Window)
{
}

int AccessibleSkinWindow::childCount() const
{
    return int(SkinAccessibleTree::presentedChildren(widget()).size());
}

QAccessibleInterface* AccessibleSkinWindow::child(int index) const
{
    const QList<QWidget*> children = SkinAccessibleTree::presentedChildren(widget());
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int AccessibleSkinWindow::indexOfChild(const QAccessibleInterface* child) const
{
    if (child == nullptr)
        return -1;
    // A control that is not presented is missing from the list and gives -1.
    const auto* control = qobject_cast<const QWidget*>(child->object());
    return int(SkinAccessibleTree::presentedChildren(widget()).indexOf(control));
}
