// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// What pictures and labels share: they draw over the window's background without a window of
// their own, take no keyboard focus, and own the mouse in their whole box. A click is a left
// press in the box and a release in the same box; the control keeps the mouse in between, so
// leaving and coming back before the release still clicks. The second press of a double click
// gives no click. Among overlapping controls the one created last is on top and gets the mouse.
class TGraphicControl : public QWidget
{
    Q_OBJECT

public:
    explicit TGraphicControl(QWidget* parent);

    // Raises a click as the mouse does, for assistive technology that presses the control.
    void click();
    // Whether a handler runs on its clicks: a command rather than decoration.
    bool hasClickHandler() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
