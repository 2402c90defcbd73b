// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "discdescription.h"
#include "drivelog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

struct cdrom_generic_command;

// A CD-ROM drive as the kernel's sr driver presents it, behind one node: the ioctls and MMC
// packets that libcdio's GNU/Linux driver and paranoia send, answered from a description file
// that is read again whenever it changes. Commands are serialized and a read holds the drive
// for the time it takes, as a real drive does. It may be unplugged and plugged in again, at the
// same node or at another of the paths it was given, as a USB drive is.
class EmulatedDrive
{
public:
    using OpenFunction = int (*)(const char*, int, ...);
    using StatFunction = int (*)(const char*, struct stat*);

    // Null unless BROLT_EMULATED_DRIVE names a path.
    static EmulatedDrive* instance();

    EmulatedDrive(const EmulatedDrive&) = delete;
    EmulatedDrive& operator=(const EmulatedDrive&) = delete;

    // One of the paths the drive may be at: the emulator answers for each, also where it is not.
    bool isPath(const char* path) const;
    // Whether the drive is plugged in at `path` now.
    bool isAt(const char* path);
    bool owns(int fd) const;

    int open(const char* path, int flags);
    void forget(int fd);
    int ioctl(int fd, unsigned long request, void* arg);
    void describe(struct stat* out) const;
    void describe(struct statx* out) const;
    // Puts a disc in without a description file, for a caller in the same process.
    void insert(const DiscDescription& disc, std::vector<uint8_t> cdText);

private:
    struct Sense
    {
        uint8_t key = 0;
        uint8_t asc = 0;
        uint8_t ascq = 0;
        bool ok() const { return key == 0; }
    };

    EmulatedDrive(std::vector<std::string> paths, std::string discPath, const std::string& logPath);

    void refresh();
    void adopt(DiscDescription next);
    void loadCdText();
    void waitFor(double milliseconds);
    Sense noDiscSense() const;
    const std::string& node() const;

    int packet(cdrom_generic_command* command);
    // Ends a packet command: its sense data, and a check condition unless it is ok.
    int complete(cdrom_generic_command* command, Sense sense);
    int transportFailure(unsigned long request, void* arg);
    Sense readCd(const uint8_t* cdb, uint8_t* buffer, unsigned length);
    Sense readToc(const uint8_t* cdb, uint8_t* buffer, unsigned length);
    Sense eventStatus(uint8_t* buffer, unsigned length);
    Sense inquiry(uint8_t* buffer, unsigned length) const;
    Sense readCapacity(uint8_t* buffer, unsigned length) const;
    void setSpeed(int timesOneX);

    const std::vector<std::string> m_paths;
    const std::string m_discPath;
    OpenFunction m_open;
    StatFunction m_stat;
    DriveLog m_log;
    // The plugging each descriptor was opened in, counted from 1; 0: not the drive's.
    std::array<std::atomic<unsigned>, 4096> m_fds{};
    std::atomic<unsigned> m_plugging{1};

    mutable std::mutex m_mutex;
    // Where the last look found the drive's node, for a look while a command holds the drive.
    std::mutex m_nodeMutex;
    std::string m_nodeSeen;
    DiscDescription m_disc;
    bool m_loaded = false; // the first disc seen is no change
    struct timespec m_discTime = {};
    off_t m_discSize = -1;
    ino_t m_discInode = 0;
    bool m_mediaChanged = false;
    uint8_t m_event = 0; // GET EVENT STATUS media event not yet reported
    int m_audioFd = -1;
    std::vector<uint8_t> m_cdText;
    std::set<int> m_servedWrong;
    std::mt19937 m_random;
    int m_speed = 0; // 0: the maximum
    int m_head = 0;
    double m_lastAccess = -1e9;
};
