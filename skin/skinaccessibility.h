// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Tells Qt how a screen reader meets the skinned windows: each window a frame with its title,
// each command one push button that can be pressed, the other labels text, and the pictures
// left out. Installed by the application object before any window is built; Qt keeps the one
// factory it is given and asks it for every object it has not met yet.
class SkinAccessibility
{
public:
    static void install();

private:
    static QAccessibleInterface* create(const QString& className, QObject* object);
};
