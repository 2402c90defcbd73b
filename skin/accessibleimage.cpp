// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/accessibleimage.h"

#include "skin/skinaccessibletree.h"
#include "skin/timage.h"

// Presents a picture to screen readers as a button only while SkinAccessibleTree presents it and
// it has a click handler.
AccessibleImage::AccessibleImage(TImage* image)
    : AccessibleGraphicControl(image, QAccessible::Graphic)
{
}

bool AccessibleImage::isCommand() const
{
    return SkinAccessibleTree::isPresented(widget()) && control()->hasClickHandler();
}

QAccessible::State AccessibleImage::state() const
{
    QAccessible::State state = AccessibleGraphicControl::state();
    // Only adds to the base state; a presented picture keeps that unchanged.
    if (!SkinAccessibleTree::isPresented(widget()))
        state.invisible = true;
    return state;
}
