// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/accessiblegraphiccontrol.h"

#include <QAccessibleTextInterface>

class TLabel;

// A label: static text named by its caption, whose text a screen reader can read and follow
// (the readout); or, when it runs a command, that command's push button, taking in the box of
// the command's icon so that the icon and the label are one button.
class AccessibleLabel : public AccessibleGraphicControl, public QAccessibleTextInterface
{
public:
    explicit AccessibleLabel(TLabel* label);

    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Read-only text, with neither a caret nor a selection.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    TLabel* label() const;
    // Left edge of the character at offset, from the label's left edge.
    int advanceTo(int offset) const;
};
