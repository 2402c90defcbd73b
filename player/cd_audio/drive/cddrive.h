// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/disctoc.h"

#include <QString>
#include <functional>

// A CD drive (or a disc image standing for one) as the engine uses it: CdioDrive, or CueImageDrive
// for sheets over audio files, chosen by AutoDrive;
// tests put a scripted drive behind the same interface for what images cannot show.
//
// open, close, checkMediaChanged, status and toc are called on the user-interface thread;
// startReading and read on the reader thread. An implementation keeps the two apart itself.
class CdDrive
{
public:
    enum class Status
    {
        Ready,
        NoDisc,
        TrayOpen,
        NotReady
    };
    enum class ReadResult
    {
        Ok,
        Unreadable,
        EndOfData,
        NoDisc,
        DriveGone, // unplugged: the device is looked for again by checkMediaChanged
        TryAgain   // the drive's transport failed: nothing of the block was kept; read it later
    };

    virtual ~CdDrive() = default;

    // Opens the drive or image shareable. Empty on success, else the text for the failure.
    virtual QString open(const QString& deviceName) = 0;
    virtual void close() = 0;

    // True when the disc was changed since the last call; status() and toc() then describe the
    // new disc. A drive that reads a new disc in the background answers false until it has, and
    // then calls `ready` (on any thread) for another look.
    // A drive unplugged is a disc removed; while it is gone each call looks for it again, without
    // a command to any drive, and a drive found again with a disc is a disc put in.
    virtual bool checkMediaChanged() = 0;
    // The drive's device is gone (unplugged); cheap enough for the UI thread while playing.
    virtual bool isGone() const { return false; }
    // Whether what is open is a disc image, not a drive.
    virtual bool isImage() const { return false; }
    // While playing: whether the disc has left the drive (its tray opened, the disc ejected) since
    // it was read. Asked between reads only, never waiting for one; the next
    // checkMediaChanged() then reads what the drive holds now.
    virtual bool discLeft() { return false; }
    // Called from any thread once a disc being read off the caller's has been: the next
    // checkMediaChanged() takes it. Set before open(), a drive's disc at opening is read that
    // way too, so that open() never waits for a drive to spin up.
    virtual void setDiscReady(std::function<void()> ready) { (void)ready; }
    virtual Status status() const = 0;
    virtual DiscToc toc() const = 0;
    // A disc has been found and is still being read in the background (see checkMediaChanged).
    virtual bool isOpeningDisc() const { return false; }
    // A drive that stops its disc when idle and takes seconds to start it again: the device keeps
    // the opening of its disc in memory.
    virtual bool spinsDown() const { return false; }

    // Whether a paused disc may go on; a drive may refuse, and the player then plays afresh.
    virtual bool resume() { return true; }

    // Prepares sequential reading from `lsn` (seek, drive speed). `soon`: play waits for it, with
    // nothing in hand, so the first sectors are read in shorter steps to come sooner.
    virtual void startReading(int lsn, bool soon) = 0;
    // As startReading, for a run that goes on from audio it holds: `held` is the `joinSectors`
    // sectors before `lsn`. A drive whose reads may come back shifted lines its reading up with
    // them, so that the join is sample-exact.
    static constexpr int joinSectors = 2;
    virtual void startReadingAfter(int lsn, const char* held)
    {
        (void)held;
        startReading(lsn, false);
    }
    // How a drive that verifies its reads checks them: fully (each sector read again and
    // compared), or, where the drive is too slow for that to keep ahead of play, by the overlap of
    // consecutive reads alone, which still places a jittering drive's reads sample-exact.
    enum class Checking
    {
        Full,
        Overlap
    };
    // Takes effect from the next sector read, which still joins what was read before it.
    virtual void setChecking(Checking checking) { (void)checking; }
    // Reads `sectors` audio sectors of 2352 bytes at `lsn` into `dest`.
    virtual ReadResult read(int lsn, int sectors, char* dest) = 0;
    // Set by the reader while it runs: a read that reads sector by sector gives up between
    // sectors once `abandoned` says so (what it gives is then of no use to anyone).
    virtual void setAbandonCheck(std::function<bool()> abandoned) { (void)abandoned; }

protected:
    CdDrive() = default;
    CdDrive(const CdDrive&) = delete;
    CdDrive& operator=(const CdDrive&) = delete;
};
