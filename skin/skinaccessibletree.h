// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

class QWidget;
class TImage;
class TLabel;

// Which controls of a skinned window a screen reader meets. A command's icon bears the name of
// the label under it ("PLAY"); the two run the same command, so they are one push button, the
// label, whose box takes in the icon's. Pictures that run nothing (the background) and labels
// with no text are left out.
class SkinAccessibleTree
{
public:
    static QList<QWidget*> presentedChildren(const QWidget* window);
    static bool isPresented(const QWidget* control);

    // The icons that are one command with this label; none unless it runs a command.
    static QList<TImage*> iconsOf(const TLabel* label);
    // The command label that presents this icon, if any.
    static TLabel* commandLabelOf(const TImage* icon);
};
