// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/accessiblegraphiccontrol.h"

class TImage;

// A picture: left out of the tree when it runs nothing (the background) or when the label
// under it stands for its command; a push button named by its description otherwise.
class AccessibleImage : public AccessibleGraphicControl
{
public:
    explicit AccessibleImage(TImage* image);

    QAccessible::State state() const override;

protected:
    bool isCommand() const override;
};
