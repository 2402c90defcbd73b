#pragma once

#include <exception>

class QObject;

// An error raised by a handler that the toolkit called from its own event handling (a button's
// click, a D-Bus call) must not unwind through the toolkit's code, which is built without
// exception support and would leak what its frames hold. It is caught at that boundary and
// raised again from an event of its own, where the application's central catch shows it.
class DeferredError
{
public:
    static void raiseLater(QObject* context, std::exception_ptr error);
};
