// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cdio/cdio.h>

// What a drive answers TEST UNIT READY, told by the sense data it gives with a refusal: a drive
// that answers "not ready" or "no medium" is there and talking; one whose transport fails (a hung
// USB bridge, a reset, a time-out on the way) gives no sense data at all.
class UnitReady
{
public:
    enum class Answer
    {
        Ready,    // ready, or refused for a reason that is no hold-up (a unit attention, say)
        NotReady, // NOT READY: spinning up, or busy with its disc
        NoMedium, // MEDIUM NOT PRESENT: no disc, or the tray is open
        Silent,   // no answer: the command failed on its way to or from the drive
        Gone      // its descriptor is dead: the drive was unplugged
    };

    static Answer ask(CdIo_t* cdio);
};
