// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/skinaccessibility.h"

#include "skin/accessibleimage.h"
#include "skin/accessiblelabel.h"
#include "skin/accessibleskinwindow.h"
#include "skin/timage.h"
#include "skin/tlabel.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

// Gives Qt a single factory that matches class names to the skin's accessible interfaces.
void SkinAccessibility::install()
{
    QAccessible::installFactory(&SkinAccessibility::create);
}

QAccessibleInterface* SkinAccessibility::create(const QString& className, QObject* object)
{
    // Qt asks once for each class of the object's ancestry, most derived first.
    if (className == QLatin1String("TLabel"))
        return new AccessibleLabel(static_cast<TLabel*>(object));
    if (className == QLatin1String("TImage"))
        return new AccessibleImage(static_cast<TImage*>(object));
    // Windows are matched by exact name, so a new window class has to be added here to get this
    // interface.
    if (className == QLatin1String("TForm1") || className == QLatin1String("TForm2"))
        return new AccessibleSkinWindow(static_cast<QWidget*>(object));
    // Null declines this class name, and Qt goes on to the next ancestor, ending with its own
    // interfaces.
    return nullptr;
}
