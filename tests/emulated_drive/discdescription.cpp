// SPDX-License-Identifier: GPL-3.0-or-later
#include "discdescription.h"

#include <algorithm>
#include <fstream>
#include <sstream>

// Parses the line-based disc description into a DiscDescription and answers questions about its
// track layout. read() starts from the defaults, changes only what the keys name and skips a key
// it does not know. It then sorts the tracks by number, and the rest leans on that order:
// trackAt() keeps the last track that matches, lastSessionStart() the first one, and sameDisc()
// compares tracks pair by pair.
DiscDescription DiscDescription::read(const std::string& path)
{
    DiscDescription disc;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key;
        // A blank line yields no key, so key[0] is looked at only when there is one.
        if (!(in >> key) || key[0] == '#')
            continue;
        if (key == "state") {
            std::string value;
            in >> value;
            // A value other than "disc" or "open", or none at all, means an empty tray.
            disc.state = value == "disc"   ? State::Disc
                         : value == "open" ? State::TrayOpen
                                           : State::NoDisc;
        } else if (key == "unplugged") {
            disc.plugged = false;
        } else if (key == "node") {
            in >> disc.node;
        } else if (key == "disc") {
            in >> disc.id;
        } else if (key == "track") {
            // Only the control field is hexadecimal, so the base goes back to decimal before the
            // session. A line that ends early, such as "track 1 0 0", leaves the session at its
            // default of 1.
            Track track;
            in >> track.number >> track.startLsn >> std::hex >> track.control >> std::dec >>
                track.session;
            disc.tracks.push_back(track);
        } else if (key == "leadout") {
            in >> disc.leadOutLsn;
        } else if (key == "audio") {
            // The path is the rest of the line, so it may contain spaces; only the blanks before
            // it are dropped.
            std::getline(in >> std::ws, disc.audioPath);
        } else if (key == "cdtext") {
            std::getline(in >> std::ws, disc.cdTextPath);
        } else if (key == "max_speed") {
            in >> disc.maxSpeed;
        } else if (key == "time_scale") {
            in >> disc.timeScale;
        } else if (key == "answer_ms") {
            in >> disc.answerMs;
        } else if (key == "seek_base_ms") {
            in >> disc.seekBaseMs;
        } else if (key == "seek_ms_per_sector") {
            in >> disc.seekMsPerSector;
        } else if (key == "spin_down_s") {
            in >> disc.spinDownSeconds;
        } else if (key == "spin_up_ms") {
            in >> disc.spinUpMs;
        } else if (key == "error_ms") {
            in >> disc.errorMs;
        } else if (key == "transport") {
            in >> disc.transport;
        } else if (key == "transport_ms") {
            in >> disc.transportMs;
        } else if (key == "not_ready") {
            disc.notReady = true;
        } else if (key == "unnoticed") {
            disc.unnoticed = true;
        } else if (key == "unreadable" || key == "wrong_once") {
            Range range;
            in >> range.first >> range.last;
            (key == "unreadable" ? disc.unreadable : disc.wrongOnce).push_back(range);
        } else if (key == "jitter") {
            in >> disc.jitterFrames;
        } else if (key == "seed") {
            in >> disc.seed;
        }
    }
    // The read time is divided by the speed, so 0 or a negative number becomes 1.
    disc.maxSpeed = std::max(1, disc.maxSpeed);
    std::sort(disc.tracks.begin(), disc.tracks.end(),
              [](const Track& a, const Track& b) { return a.number < b.number; });
    return disc;
}

const DiscDescription::Track* DiscDescription::trackAt(int lsn) const
{
    // With tracks at 0 and 15000, sector 14999 gives the first and 15000 the second. A sector
    // before the first track gives null, and one past the lead-out still gives the last track.
    const Track* found = nullptr;
    for (const Track& t : tracks)
        if (t.startLsn <= lsn)
            found = &t;
    return found;
}

const DiscDescription::Track* DiscDescription::track(int number) const
{
    for (const Track& t : tracks)
        if (t.number == number)
            return &t;
    return nullptr;
}

int DiscDescription::lastSessionStart() const
{
    // A single-session disc answers 0, as the kernel's sr driver does.
    int session = 1;
    for (const Track& t : tracks)
        session = std::max(session, t.session);
    if (session == 1)
        return 0;
    for (const Track& t : tracks)
        if (t.session == session)
            return t.startLsn;
    return 0;
}

bool DiscDescription::sameDisc(const DiscDescription& other) const
{
    // Timings, paths and planned read errors are left out, so a test can change them without the
    // drive reporting a new disc.
    if (state != other.state || id != other.id || leadOutLsn != other.leadOutLsn ||
        tracks.size() != other.tracks.size())
        return false;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].startLsn != other.tracks[i].startLsn ||
            tracks[i].control != other.tracks[i].control)
            return false;
    return true;
}
