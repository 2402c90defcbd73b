// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/joinalignment.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <algorithm>
#include <cstring>

namespace JoinAlignment {

std::optional<int> shiftFrames(const char* held, int heldSectors, const char* read, int readSectors)
{
    using namespace CdAudioFormat;
    const int heldFrames = heldSectors * int(framesPerSector);
    const int readFrames = readSectors * int(framesPerSector);
    const int maxShift = int(framesPerSector);
    // Nearest 0 first: over digital silence every shift agrees, and none is then heard.
    for (int distance = 0; distance <= maxShift; ++distance) {
        for (const int shift : {distance, -distance}) {
            if (distance == 0 && shift < 0)
                continue;
            // Read frames [first, last) against held frames [first + shift, last + shift).
            const int first = std::max(0, -shift);
            const int last = std::min(readFrames, heldFrames - shift);
            if (last - first < int(framesPerSector) / 2)
                continue; // too little overlap to tell
            if (std::memcmp(read + size_t(first) * bytesPerFrame,
                            held + size_t(first + shift) * bytesPerFrame,
                            size_t(last - first) * bytesPerFrame) == 0)
                return shift;
        }
    }
    return std::nullopt;
}

void keepEnd(std::vector<char>& end, const char* data, size_t bytes, size_t keep)
{
    end.insert(end.end(), data + bytes - std::min(bytes, keep), data + bytes);
    end.erase(end.begin(), end.end() - std::ptrdiff_t(std::min(end.size(), keep)));
}

} // namespace JoinAlignment
