// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cd_audio/scripteddrive.h"

#include <cstring>
#include <thread>

// Plays a drive from memory: the test sets disc and status, and the device gets them back through
// the drive interface. insert() and setStatus() replace both together under the mutex and raise a
// change flag, which the next checkMediaChanged() takes or open() drops. read() makes its bytes
// from the sector number, after an optional delay. It takes its settings from atomics and not from
// the mutex, so a slow read holds up none of the test's calls.
DiscToc ScriptedDrive::disc(int tracks, int sectors)
{
    DiscToc toc;
    // disc(3, 100) starts its tracks at 0, 100 and 200 and has its lead-out at 300.
    for (int t = 0; t < tracks; ++t)
        toc.tracks.push_back({t + 1, t * sectors, true, {}, {}});
    toc.leadOutLsn = tracks * sectors;
    return toc;
}

ScriptedDrive::~ScriptedDrive()
{
    *m_gone = true;
}

void ScriptedDrive::insert(const DiscToc& toc)
{
    std::lock_guard lock(m_mutex);
    m_toc = toc;
    m_status = Status::Ready;
    m_changed = true;
}

void ScriptedDrive::setStatus(Status status)
{
    std::lock_guard lock(m_mutex);
    m_toc = DiscToc();
    m_status = status;
    m_changed = true;
}

QString ScriptedDrive::open(const QString&)
{
    std::lock_guard lock(m_mutex);
    m_changed = false; // what is in the drive now is what the device starts with
    return {};
}

bool ScriptedDrive::checkMediaChanged()
{
    std::lock_guard lock(m_mutex);
    ++m_mediaChecks;
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

CdDrive::Status ScriptedDrive::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

DiscToc ScriptedDrive::toc() const
{
    std::lock_guard lock(m_mutex);
    return m_toc;
}

std::vector<int> ScriptedDrive::readStarts() const
{
    std::lock_guard lock(m_mutex);
    return m_readStarts;
}

void ScriptedDrive::startReading(int lsn, bool)
{
    std::lock_guard lock(m_mutex);
    m_readStarts.push_back(lsn);
}

void ScriptedDrive::setSectorTime(std::chrono::milliseconds perSector, bool atOnce)
{
    m_sectorMs = int(perSector.count());
    m_atOnce = atOnce;
}

void ScriptedDrive::setAbandonCheck(std::function<bool()> abandoned)
{
    m_abandoned = std::move(abandoned);
}

CdDrive::ReadResult ScriptedDrive::read(int lsn, int sectors, char* dest)
{
    // Looked at only before a read: with 10 set, five sectors begun after 8 still succeed, and the
    // next read finds no disc.
    const int ejectAfter = m_ejectAfter;
    if (ejectAfter >= 0 && m_sectorsRead >= ejectAfter)
        return ReadResult::NoDisc;
    if (const int ms = m_sectorMs; ms > 0) {
        m_reading = true;
        if (m_atOnce)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms * sectors));
        for (int i = 0; !m_atOnce && i < sectors; ++i) {
            // The first sector's wait is never given up. Giving up ends only the waiting; the
            // buffer is still filled below.
            if (i > 0 && m_abandoned && m_abandoned()) {
                ++m_abandonedReads;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        m_reading = false;
    }
    m_sectorsRead += sectors;
    // A quiet but not silent pattern, so that a recording can tell it from nothing.
    for (int i = 0; i < sectors * CdAudioFormat::bytesPerSector; ++i)
        dest[i] = char((lsn + i / CdAudioFormat::bytesPerSector) % 7 + 1);
    return ReadResult::Ok;
}
