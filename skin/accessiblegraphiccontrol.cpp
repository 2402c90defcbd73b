// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/accessiblegraphiccontrol.h"

#include "skin/tgraphiccontrol.h"

#include <QMetaObject>

AccessibleGraphicControl::AccessibleGraphicControl(TGraphicControl* control,
                                                   QAccessible::Role shownRole)
    : QAccessibleWidget(control, shownRole), m_shownRole(shownRole)
{
}

TGraphicControl* AccessibleGraphicControl::control() const
{
    return static_cast<TGraphicControl*>(widget());
}

bool AccessibleGraphicControl::isCommand() const
{
    return control()->hasClickHandler();
}

QAccessible::Role AccessibleGraphicControl::role() const
{
    return isCommand() ? QAccessible::PushButton : m_shownRole;
}

QStringList AccessibleGraphicControl::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (isCommand() && control()->isEnabled())
        names.prepend(pressAction());
    return names;
}

void AccessibleGraphicControl::doAction(const QString& actionName)
{
    if (actionName != pressAction() || !isCommand() || !control()->isEnabled()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // Queued like a click from the mouse: the screen reader's request returns at once, and the
    // command runs from the event loop even when it waits for the drive.
    QMetaObject::invokeMethod(control(), &TGraphicControl::click, Qt::QueuedConnection);
}
