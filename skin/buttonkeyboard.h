// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPushButton>
#include <vector>

// The keyboard of a window whose only focusable controls are its push buttons, in tab order:
// Tab and Right/Down move the focus to the next button, Shift+Tab and Left/Up to the previous
// one, wrapping; Enter clicks the focused button, and Space presses it as push buttons do; Esc
// and other keys do nothing. The focused button is drawn as the window's default button.
class ButtonKeyboard : public QObject
{
    Q_OBJECT

public:
    // The buttons in tab order; the keyboard belongs to (and is a child of) their window.
    ButtonKeyboard(QWidget* window, std::vector<QPushButton*> buttons);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveFocus(QPushButton* from, int step);

    std::vector<QPushButton*> m_buttons;
};
