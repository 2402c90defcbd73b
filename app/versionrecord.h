// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

// The program's version record: fixed fields and the string table, carried in the program file.
struct VersionRecord
{
    const char* fileVersion;
    const char* productVersion;
    unsigned fileFlagsMask;
    unsigned fileFlags;
    unsigned fileOs;
    unsigned fileType;
    unsigned fileSubtype;
    unsigned fileDate;
    unsigned language;
    unsigned codePage;
    const char* tableKey;

    struct Entry
    {
        const char* key;
        const char* value;
    };
    std::array<Entry, 13> strings;

    static const VersionRecord& current();
    const char* value(const char* key) const;
};
