// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/tgraphiccontrol.h"

#include <QMetaMethod>
#include <QMouseEvent>

// Turns a left press and release into one clicked signal, which click() also emits without a
// mouse. m_pressed carries the state between the events, and a release that finds it unset does
// nothing.
TGraphicControl::TGraphicControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TGraphicControl::click()
{
    emit clicked();
}

bool TGraphicControl::hasClickHandler() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TGraphicControl::clicked));
}

void TGraphicControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    // Accepted for other buttons too, so the press does not go on to the parent window.
    event->accept();
}

void TGraphicControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press that makes a double click starts no click of its own.
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->accept();
}

void TGraphicControl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before the box is tested, so a release outside also ends the press.
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}
