// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QMessageBox;

// A message box runs its own event loop, so the code that raised it is suspended until it
// closes. The watcher looks for boxes from inside that loop: it records each box, lets the test
// look around while it is shown, then presses OK.
class MessageBoxWatcher : public QObject
{
    Q_OBJECT

public:
    explicit MessageBoxWatcher(QObject* parent = nullptr);

    // Runs while the box is shown, before OK is pressed.
    std::function<void(QMessageBox*)> whileShown;
    // Whether OK is pressed once whileShown returns; off for a box that something else closes.
    bool pressesOk = true;

    int count() const { return m_count; }
    QString lastTitle() const { return m_title; }
    QString lastText() const { return m_text; }
    int lastIcon() const { return m_icon; }

private:
    void poll();

    QTimer m_timer;
    int m_count = 0;
    QString m_title;
    QString m_text;
    int m_icon = 0;
    bool m_busy = false;
    QPointer<QMessageBox> m_left; // seen, and left open
};
