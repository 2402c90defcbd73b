// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/errordisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>

QString ErrorDisplay::boxText(const QString& message)
{
    // back() needs a non-empty string, so emptiness is tested first. "Disc 5" gains a full stop
    // because '5' (0x35) is above '.' (0x2E); "Failed!" stays as it is because '!' is 0x21.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

static void cancelMouseMode()
{
    // A button held down when its handler failed must not stay pressed or keep the mouse.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isDown())
            button->setDown(false);
    }
}

void ErrorDisplay::show(const QString& title, const QString& message)
{
    // Done before exec() starts its nested event loop, where a remaining mouse grab would take the
    // clicks meant for the box.
    cancelMouseMode();
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(boxText(message)));
    // The box's event loop can destroy this window; the QPointer then turns null and the
    // re-activation is skipped.
    QPointer<QWidget> wasActive = QApplication::activeWindow();

    QMessageBox box(QMessageBox::Critical, title, boxText(message), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();

    if (wasActive) {
        wasActive->activateWindow();
        wasActive->raise();
    }
}
