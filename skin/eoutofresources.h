// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/exception.h"

// Raised when the system cannot give the program a resource it needs, such as a timer.
class EOutOfResources : public Exception
{
public:
    [[gnu::noinline]] explicit EOutOfResources(const QString& message)
        : Exception("EOutOfResources", message, __builtin_return_address(0))
    {
    }
};
