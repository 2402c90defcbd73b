// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/tapplication.h"

#include <QTest>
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

// A test's main: the program's environment and application object, titled as the program is,
// kept running when a test closes its last window.
template <class TestClass> int runUnderWatchedApplication(int argc, char** argv)
{
    TApplication::prepareEnvironment();
    WatchedApplication app(argc, argv);
    app.setTitle(QStringLiteral("Temra Sound Brolt Player (CD)"));
    app.setQuitOnLastWindowClosed(false);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}
