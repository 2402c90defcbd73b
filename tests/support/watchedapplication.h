// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/tapplication.h"

#include <type_traits>

// Errors are caught where the toolkit calls a handler, never on their way out through the
// dispatch of an event: the program's application object leaves that dispatch as Qt has it.
static_assert(
    std::is_same_v<decltype(&TApplication::notify), bool (QApplication::*)(QObject*, QEvent*)>,
    "the application object must not catch errors in the event dispatch");

// The program's application object, counting every exception that reaches the top of an
// event's dispatch. Such an exception has already unwound through Qt's code; counting it lets a
// test fail on it instead of ending.
class WatchedApplication : public TApplication
{
public:
    using TApplication::TApplication;

    int escapedErrors() const { return m_escaped; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return TApplication::notify(receiver, event);
        } catch (...) {
            ++m_escaped;
            return false;
        }
    }

private:
    int m_escaped = 0;
};
