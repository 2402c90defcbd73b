// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/ownedthread.h"
#include "player/cd_audio/drive/cddrive.h"
#include "player/cd_audio/drive/cdiodisc.h"
#include "player/cd_audio/drive/cuedatalink.h"
#include "player/cd_audio/drive/mediawatch.h"
#include "player/cd_audio/drive/tocdatapaths.h"
#include "player/cd_audio/drive/unitready.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A real drive or a disc image (.cue/.bin, .toc), through libcdio: opened read-only and
// non-blocking so that it opens with no disc and shares the drive. A drive's audio is read
// through paranoia (plain sector reads where paranoia cannot run); an image's with plain reads.
//
// A disc put in is opened on a thread of its own, as that waits for the drive to spin up: the
// look that finds the change starts it, and a later look takes the disc it opened. The drive owns
// these threads and joins them when it goes (within OwnedThread's bound); one that a close left
// behind still opens its disc meanwhile, for no one.
//
// A drive unplugged (its descriptor answers ENODEV for good) drops its disc; while it is gone,
// each look finds whether its path is back (by the file alone) or, for the system's drive, where
// it now is, and opens it there.
//
// A drive whose reads keep failing in its transport, or that stays not ready, for
// `givingUpAfter` is taken as gone too, its disc dropped; it is not opened again until it answers
// TEST UNIT READY (asked off the caller's thread, one question at a time), or its device file
// goes and comes back. While its reads fail, the looks between them ask it nothing.
class CdioDrive : public CdDrive
{
public:
    CdioDrive();
    ~CdioDrive() override;

    QString open(const QString& deviceName) override;
    void close() override;
    bool checkMediaChanged() override;
    bool isGone() const override;
    bool isImage() const override;
    bool discLeft() override;
    void setDiscReady(std::function<void()> ready) override;
    Status status() const override;
    DiscToc toc() const override;
    bool isOpeningDisc() const override;
    bool spinsDown() const override;
    void startReading(int lsn, bool soon) override;
    void startReadingAfter(int lsn, const char* held) override;
    ReadResult read(int lsn, int sectors, char* dest) override;
    void setAbandonCheck(std::function<bool()> abandoned) override;
    void setChecking(Checking checking) override;

    // How long reads may keep failing in the drive's transport, or find it not ready, before
    // the drive counts as gone: longer than a bus reset with the bridge's return, or the slowest
    // spin-up (some 10 s), and short enough that the silence is not left unexplained for long.
    static constexpr std::chrono::seconds givingUpAfter{20};
    // Every command of libcdio's waits this long at most (a READ CD eight times as long): its
    // own 6 s (48 s for a READ CD) would hold a hung drive's thread, and the end of the program,
    // for close to a minute.
    static constexpr unsigned commandTimeoutMs = 3000;

private:
    // A disc being opened off the user-interface thread; it outlives a drive closed meanwhile.
    struct Opening
    {
        std::mutex mutex;
        bool done = false;
        std::unique_ptr<CdioDisc> disc; // set once opened, unless no drive was found
        QByteArray path;                // where it was opened
        // What a drive that had stopped answering said to TEST UNIT READY before the opening.
        UnitReady::Answer answer = UnitReady::Answer::Ready;
        // The drive's handle at a close that came while the disc was being opened: closing it
        // would wait for the opening's command in the drive, so it goes when the opening does.
        std::unique_ptr<CdioDisc> closed;
    };
    // What an opening found, taken once it is done.
    struct Opened
    {
        std::unique_ptr<CdioDisc> disc;
        QByteArray path;
        UnitReady::Answer answer = UnitReady::Answer::Ready;
    };
    // What a look at the medium tells the drive that holds a disc (or none, `holdsDisc` false).
    enum class LookSays
    {
        Nothing,
        Changed, // swapped, taken out, or put in
        Gone,    // unplugged
        Silent   // no answer: the transport fails
    };

    // Opens the disc at the drive's path; `find`: at the system's drive, wherever it is now;
    // `probe`: only once the drive answers TEST UNIT READY on that handle, which stays open.
    void startOpening(bool find = false, CdIo_t* probe = nullptr);
    void take(std::unique_ptr<CdioDisc> disc);
    // The opening under way, once it is done: what it found, and no opening any more; nothing
    // while there is none or it is still under way.
    std::optional<Opened> finishedOpening();
    void lose();
    bool lookForDrive();
    // For a drive that stopped answering: drops its disc, and asks it again until it answers.
    bool lookForAnswer();
    // What the last look at the drive's medium found, while it holds a disc: true when the disc
    // has left (taken out, or the drive unplugged), for the next look at the disc to read it.
    bool discLeftByLook();
    static LookSays reading(const MediaWatch::Look& look, bool holdsDisc);
    // Asks for the next look at the drive's medium, off this thread.
    void lookAgain();
    ReadResult readLocked(int lsn, int sectors, char* dest);
    // A read that failed in the transport or found the drive not ready: past `givingUpAfter` of
    // such reads in a row, the drive is taken as gone.
    ReadResult failedRead(std::chrono::steady_clock::time_point began);
    void setSpeedOnce();
    // Paranoia's checking as last asked, for the seek about to be made.
    void applyChecking(ParanoiaReader& paranoia);
    // Reads from a little before `lsn` and goes on from where that reading repeats `held` (the
    // `joinSectors` before `lsn`); false when the reading was given up or the drive's transport
    // failed.
    bool joinAt(ParanoiaReader& paranoia, int lsn, const char* held);
    // Reads `sectors` from paranoia's place at `lsn` into `dest`, counting in `lost` those it
    // could not read; a result when the read ended early (given up, or the transport failed).
    std::optional<ReadResult> readSectors(ParanoiaReader& paranoia, int lsn, int sectors,
                                          char* dest, int& lost);
    int firstAudioLsn() const;
    // Where the audio that `lsn` is in ends: the lead-out, a data track or the end of a session.
    int audioEndFrom(int lsn) const;
    // For a reading from the disc's first audio sector: the first sector into m_ahead, from the
    // disc's first sound where the reading starts in the silence before it.
    void startAtFirstSound(ParanoiaReader& paranoia, int& lost);
    // For a reading that comes to the last `tailSectors` before `end`: those sectors into
    // m_ahead, from plain reads lined up with `before` (the `joinSectors` the reading gave just
    // before them); m_ahead is left as it was where no read lined up.
    void readTail(ParanoiaReader& paranoia, int end, const char* before);
    // The next sector of paranoia's reading into m_ahead; false when it could not be read.
    bool readAhead(ParanoiaReader& paranoia, int& lost);

    mutable std::mutex m_mutex; // the reader thread and the UI thread share the handle
    QString m_openPath;
    bool m_isImage = false;
    bool m_findsDefault = false;     // opened as the system's drive, with no path named
    std::atomic<bool> m_gone{false}; // unplugged: looked for again at each look
    // It stopped answering (or stays not ready); its disc is dropped once a look has seen it.
    std::atomic<bool> m_hung{false};
    bool m_hungSeen = false;
    // Reads have failed in a row since then (the transport, or the drive not ready).
    std::optional<std::chrono::steady_clock::time_point> m_failingSince;
    std::atomic<bool> m_failing{false};
    bool m_notReady = false;               // the last such failure was the drive not ready
    std::atomic<bool> m_openingNow{false}; // m_opening is set: for the UI thread, without waiting
    MediaWatch m_watch;
    CueDataLink m_link;
    TocDataPaths m_tocPaths;
    std::unique_ptr<CdioDisc> m_disc;
    std::shared_ptr<Opening> m_opening;
    std::list<OwnedThread> m_openingThreads; // the one of m_opening, and any a close left behind
    std::function<void()> m_discReady;
    DiscToc m_toc;
    Status m_status = Status::NoDisc;
    int m_nextLsn = -1;
    // Paranoia's reading, already read, that comes next from m_nextLsn on: after a join it runs
    // a few samples off the sector boundaries.
    std::vector<char> m_ahead;
    // The last sectors a read gave, up to m_nextLsn: reading on from there joins audio that ends
    // with them.
    std::vector<char> m_lastRead;
    bool m_speedSet = false;
    Checking m_checking = Checking::Full; // as asked
    Checking m_applied = Checking::Full;  // as paranoia checks this disc now
    bool m_changePending = false;
    bool m_transportFailed = false; // lining a reading up failed in the drive's transport
    int m_unreadable = 0;           // sectors of this disc that could not be read
    std::function<bool()> m_abandoned;
};
