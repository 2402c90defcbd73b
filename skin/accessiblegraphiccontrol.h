// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

class TGraphicControl;

// What a screen reader meets in a picture or a label: a push button with a Press action when it
// runs a command, otherwise what the control shows. Pressing raises the control's click, so the
// command runs through the same handler as a click of the mouse, from the event loop, and its
// errors reach the error display the same way. It never offers the keyboard focus.
class AccessibleGraphicControl : public QAccessibleWidget
{
public:
    AccessibleGraphicControl(TGraphicControl* control, QAccessible::Role shownRole);

    QAccessible::Role role() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

protected:
    TGraphicControl* control() const;
    // Whether it is met as a push button; asked anew each time, since the handlers are bound
    // after the control is made.
    virtual bool isCommand() const;

private:
    QAccessible::Role m_shownRole;
};
