// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A disc named on the command line, as the device name the player opens: a disc image or a
// drive's device file by its path (relative to the working folder), a file:// address, or a
// cdda:// address (cdda://sr0, cdda://sr0/, cdda:///dev/sr0, cdda:// for the system's drive).
class DiscArgument
{
public:
    // The absolute path of the image or device file; empty for the system's drive. Raises
    // EMCIDeviceError, naming the argument, for what names no disc the player can open: no such
    // file, a file that is no disc image, a FIFO or socket, an address of another scheme.
    static QString deviceName(const QString& argument);

    // Whether `argument` is an address (scheme://...) rather than a path.
    static bool isAddress(const QString& argument);
    // Whether `path` is a device file (a drive's, as far as its name can tell).
    static bool isDeviceFile(const QString& path);
    // Whether `path` is named as a disc image: a .cue or .toc file.
    static bool namesDiscImage(const QString& path);
};
