// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/layoutscaling.h"
#include "skin/textfaces.h"
#include "skin/windowdescription.h"

#include <QObject>
#include <optional>
#include <vector>

class QWidget;

// Builds a window from its description, the way the window is created at start-up:
//   1. the window's settings (title, frame, title-bar buttons, font, background);
//   2. the controls in description order, each with its box, caption, font, picture and the
//      window's handler (`void Image2Click(QObject* Sender)`) bound to its click or tick; a
//      timer starts as its entry is read;
//   3. the layout scaled to the screen;
//   4. "loaded", in description order: labels size themselves to their texts, components finish
//      (a media player opens its device).
// Push buttons are kept above pictures and labels, and get the window's button keyboard.
// Showing the window is left to the window, once its construction has succeeded.
//
// Errors from a component's loaded step, or EOutOfResources when no timer can be had, escape
// build(); the half-built controls are children of the window and go with it.
class WindowBuilder
{
public:
    WindowBuilder(QWidget* window, const WindowDescription& description);

    void build();

private:
    void applyWindowSettings();
    QObject* createControl(const ControlDescription& control);
    void bindHandler(QObject* source, const ControlDescription& control);
    void placeControl(QWidget* widget, const ControlDescription& control);
    QFont controlFont(const ControlDescription& control) const;

    QWidget* m_window;
    const WindowDescription& m_description;
    std::optional<LayoutScaling> m_scaling;
    TextFaces m_faces;
    std::vector<QObject*> m_built; // parallel to the description's controls
};
