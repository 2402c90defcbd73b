// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

// A skinned window: a frame named by its title, whose children are the controls a screen reader
// meets, in the order the window makes them (see SkinAccessibleTree).
class AccessibleSkinWindow : public QAccessibleWidget
{
public:
    explicit AccessibleSkinWindow(QWidget* window);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
};
