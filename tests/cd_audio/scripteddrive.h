// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/cddrive.h"

#include <atomic>
#include <mutex>
#include <vector>

// A drive whose disc, tray and answers the test decides: what images cannot show (no disc, the
// tray open, a disc put in later, a drive that refuses to resume, a disc ejected while playing).
class ScriptedDrive : public CdDrive
{
public:
    // A disc of `tracks` audio tracks of `sectors` each.
    static DiscToc disc(int tracks, int sectors);

    void insert(const DiscToc& toc);
    void setStatus(Status status); // no disc, tray open, not ready
    void setRefusesResume(bool refuses) { m_refusesResume = refuses; }
    void ejectAfterReading(int sectors) { m_ejectAfter = sectors; }
    std::vector<int> readStarts() const;
    int mediaChecks() const { return m_mediaChecks; } // times the device looked for a change

    QString open(const QString&) override;
    void close() override {}
    bool checkMediaChanged() override;
    Status status() const override;
    DiscToc toc() const override;
    bool resume() override { return !m_refusesResume; }
    void startReading(int lsn) override;
    ReadResult read(int lsn, int sectors, char* dest) override;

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
};
