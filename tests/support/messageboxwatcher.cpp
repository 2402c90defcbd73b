// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/messageboxwatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

// Looks through the application's top-level widgets every 50 ms for a visible message box, notes
// its title, text and icon, and then presses OK or leaves it open.
MessageBoxWatcher::MessageBoxWatcher(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    m_timer.start(50);
}

void MessageBoxWatcher::poll()
{
    // whileShown may run an event loop, in which the timer fires again.
    if (m_busy)
        return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || box == m_left)
            continue;
        m_busy = true;
        ++m_count;
        m_title = box->windowTitle();
        m_text = box->text();
        m_icon = box->icon();
        // whileShown may close or delete the box, so it is tested again before the click.
        QPointer<QMessageBox> guard(box);
        if (whileShown)
            whileShown(box);
        if (!pressesOk)
            m_left = guard;
        else if (guard && guard->isVisible())
            guard->button(QMessageBox::Ok)->click();
        m_busy = false;
        return;
    }
}
