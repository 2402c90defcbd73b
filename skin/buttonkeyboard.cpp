// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/buttonkeyboard.h"

#include <QKeyEvent>
#include <algorithm>

// Takes over the keyboard of a window's push buttons by filtering their events. The constructor
// fixes the order, eventFilter turns a key into a focus step, a click or nothing, and moveFocus
// carries out the step. The resulting FocusIn event comes back through the same filter and moves
// the default mark along. The buttons are held as plain pointers, so they must last as long as the
// filter uses them.
ButtonKeyboard::ButtonKeyboard(QWidget* window, std::vector<QPushButton*> buttons)
    : QObject(window), m_buttons(std::move(buttons))
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setFocusPolicy(Qt::StrongFocus);
        // Leaves the default mark to the FocusIn branch of eventFilter.
        m_buttons[i]->setAutoDefault(false);
        m_buttons[i]->installEventFilter(this);
        if (i > 0)
            QWidget::setTabOrder(m_buttons[i - 1], m_buttons[i]);
    }
}

void ButtonKeyboard::moveFocus(QPushButton* from, int step)
{
    const auto it = std::find(m_buttons.begin(), m_buttons.end(), from);
    if (it == m_buttons.end())
        return;
    const int count = int(m_buttons.size());
    const int index = int(it - m_buttons.begin());
    // Adding count keeps the left side of % from going negative: with two buttons, a step of -1
    // from index 0 gives (0 - 1 + 2) % 2 = 1, the last one.
    m_buttons[size_t((index + step + count) % count)]->setFocus(step > 0 ? Qt::TabFocusReason
                                                                         : Qt::BacktabFocusReason);
}

bool ButtonKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr)
        return false;

    if (event->type() == QEvent::FocusIn) {
        for (QPushButton* other : m_buttons)
            other->setDefault(other == button);
        // Not consumed, so the button still handles its own focus change.
        return false;
    }
    // Tab reaches the window as a shortcut override first; claim it so Qt's own focus chain
    // (which would also stop at other focusable widgets) does not run.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool ctrlOrAlt = mods & (Qt::ControlModifier | Qt::AltModifier);
    const bool alt = mods & Qt::AltModifier;

    int step = 0;
    bool click = false;
    bool swallow = false;
    switch (key->key()) {
    case Qt::Key_Tab:
        if (!ctrlOrAlt)
            step = (mods & Qt::ShiftModifier) ? -1 : 1;
        break;
    case Qt::Key_Backtab:
        if (!ctrlOrAlt)
            step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Only Alt stops an arrow key; with Ctrl or Shift held it still moves the focus.
        if (!alt)
            step = 1;
        else
            swallow = true;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (!alt)
            step = -1;
        else
            swallow = true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            click = true;
        else
            swallow = true;
        break;
    case Qt::Key_Escape:
        swallow = true;
        break;
    default:
        // Keys not listed, Space among them, go on to the button itself.
        return false;
    }

    if (event->type() == QEvent::ShortcutOverride) {
        // Taking the key here keeps it from any window shortcut; the key press follows.
        if (step != 0 || click || swallow)
            event->accept();
        return false;
    }
    if (step != 0)
        moveFocus(button, step);
    else if (click && !key->isAutoRepeat())
        button->click();
    // Consumed even when nothing was done, as for Escape, so the button never sees the key press.
    return true;
}
