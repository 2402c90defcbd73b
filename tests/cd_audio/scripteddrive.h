// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/drive/cddrive.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A drive whose disc, tray and answers the test decides: what images cannot show (no disc, the
// tray open, a disc put in later, a drive that refuses to resume, a disc ejected while playing).
class ScriptedDrive : public CdDrive
{
public:
    // A disc of `tracks` audio tracks of `sectors` each.
    static DiscToc disc(int tracks, int sectors);

    ScriptedDrive() = default;
    // Says so to whoever watches it (see gone()): the last holder of the drive let it go.
    ~ScriptedDrive() override;

    void insert(const DiscToc& toc);
    void setStatus(Status status); // no disc, tray open, not ready
    void setRefusesResume(bool refuses) { m_refusesResume = refuses; }
    void ejectAfterReading(int sectors) { m_ejectAfter = sectors; }
    // A slow drive: each sector takes this long, and a read gives up between sectors once the
    // reader no longer wants it, as paranoia's reads do; `atOnce` makes a read one long wait
    // that cannot give up, as one of paranoia's steps.
    void setSectorTime(std::chrono::milliseconds perSector, bool atOnce = false);
    std::vector<int> readStarts() const;
    bool isReading() const { return m_reading; }
    int abandonedReads() const { return m_abandonedReads; }
    int closes() const { return m_closes; }
    int mediaChecks() const { return m_mediaChecks; } // times the device looked for a change
    // Set once the drive is destroyed; outlives it, so that a test can look after the device.
    std::shared_ptr<const std::atomic<bool>> gone() const { return m_gone; }

    QString open(const QString&) override;
    void close() override { ++m_closes; }
    bool checkMediaChanged() override;
    Status status() const override;
    DiscToc toc() const override;
    bool resume() override { return !m_refusesResume; }
    void startReading(int lsn, bool soon) override;
    ReadResult read(int lsn, int sectors, char* dest) override;
    void setAbandonCheck(std::function<bool()> abandoned) override;

private:
    mutable std::mutex m_mutex;
    DiscToc m_toc;
    Status m_status = Status::NoDisc;
    bool m_changed = false;
    std::vector<int> m_readStarts;
    std::atomic<bool> m_refusesResume{false};
    std::atomic<int> m_ejectAfter{-1};
    std::atomic<int> m_sectorsRead{0};
    std::atomic<int> m_mediaChecks{0};
    std::atomic<int> m_sectorMs{0};
    std::atomic<bool> m_atOnce{false};
    std::atomic<bool> m_reading{false};
    std::atomic<int> m_abandonedReads{0};
    std::atomic<int> m_closes{0};
    std::function<bool()> m_abandoned; // set by the reader while no read runs
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
};
