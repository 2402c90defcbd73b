// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// What the emulated drive holds, as the test wrote it: one "key values..." line each.
class DiscDescription
{
public:
    enum class State
    {
        Disc,
        NoDisc,
        TrayOpen
    };

    struct Track
    {
        int number = 1;
        int startLsn = 0;
        int control = 0; // 0x4 data, 0x2 copy permitted, 0x1 pre-emphasis
        int session = 1;
    };

    struct Range
    {
        int first = 0;
        int last = -1;
        bool contains(int lsn) const { return lsn >= first && lsn <= last; }
    };

    // An unreadable or missing file reads as an empty tray.
    static DiscDescription read(const std::string& path);

    bool hasDisc() const { return state == State::Disc && !tracks.empty(); }
    const Track* trackAt(int lsn) const;
    const Track* track(int number) const;
    int lastSessionStart() const;
    bool sameDisc(const DiscDescription& other) const;

    State state = State::NoDisc;
    // Unplugged, the drive's node is gone and every descriptor opened before fails for good;
    // plugged in again it may come back at another node.
    bool plugged = true;
    std::string node; // empty: the first path the drive was given
    std::string id;
    std::vector<Track> tracks;
    int leadOutLsn = 0;
    std::string audioPath;
    std::string cdTextPath;

    int maxSpeed = 24;
    double timeScale = 0.0;
    double answerMs = 0.0;
    double seekBaseMs = 0.0;
    double seekMsPerSector = 0.0;
    double spinDownSeconds = 0.0; // 0: never spins down
    double spinUpMs = 0.0;
    double errorMs = 0.0; // a drive's own retries before it reports a medium error

    // Every command that reaches the drive fails in its transport (a host status of error, reset
    // or time-out, no sense data), each after transportMs, until the description says otherwise.
    std::string transport; // empty: none
    double transportMs = 0.0;
    // The drive holds its disc but answers NOT READY (02/04/01, becoming ready) to every command
    // about it, until the description says otherwise.
    bool notReady = false;
    // The change to this description raises no media-change flag: another program on the desktop
    // read the drive's one flag first.
    bool unnoticed = false;

    std::vector<Range> unreadable;
    std::vector<Range> wrongOnce;
    int jitterFrames = 0;
    unsigned seed = 1;
};
