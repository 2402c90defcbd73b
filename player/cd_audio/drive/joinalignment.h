// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Where a fresh read of a drive lines up with audio already in hand. A drive that jitters
// returns its reads a few samples off, and paranoia keeps a run of reads in line with its first
// one, not with the disc: reading on after a seek from the end of audio read earlier would slip
// by that much at the join. The fresh read starts a little before the join; the shift at which
// it repeats the audio in hand says how far it is off.
namespace JoinAlignment {
// The frames by which `read` (`readSectors` sectors read from the sector where `held` starts) is
// late against `held` (`heldSectors` sectors): read frame i holds held frame i + shift. The shift
// nearest 0 within a sector either way at which the overlap agrees sample for sample; none
// when no shift does (a sector read wrong, or a different disc).
std::optional<int> shiftFrames(const char* held, int heldSectors, const char* read,
                               int readSectors);
// Keeps in `end` the last `keep` bytes of a stream that went on with `bytes` of `data`.
void keepEnd(std::vector<char>& end, const char* data, size_t bytes, size_t keep);
} // namespace JoinAlignment
