// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/exception.h"

// Raised by the CD audio device: a failed open, or a command while the device is not open.
class EMCIDeviceError : public Exception
{
public:
    // Not inlined, so that the return address is the code that raised the error.
    [[gnu::noinline]] explicit EMCIDeviceError(const QString& message)
        : Exception("EMCIDeviceError", message, __builtin_return_address(0))
    {
    }

    // Its name on the session bus, where a disc the device could not open is answered with it.
    static QString busName()
    {
        return QStringLiteral("io.example.zbq.BroltPlayer.EMCIDeviceError");
    }
};
