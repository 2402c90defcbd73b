// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <dlfcn.h>

// The definition that the emulated drive's own stands in front of: the C library's, or a
// sanitizer's when its runtime comes first.
template <typename Function> Function* nextSymbol(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}
