// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/disctoc.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class AudioRingBuffer;
class CdDrive;
class DiscReader;
class PlaybackClock;
class PulseOutput;
class QTimer;
class UiThreadPoster;

// The player window's media player component: the CD audio device as the rest of the program
// sees it. It plays the disc digitally (read from the drive or image, sent to the sound server),
// and keeps the classic CD audio contract: TMSF positions, the playing / paused / other modes,
// "No MCI device open" for a command on a closed device, and no other device errors reported.
//
// Everything here is called on the user-interface thread; the engine's own threads never call
// back into it directly.
class CdAudioPlayer : public QObject
{
    Q_OBJECT

public:
    enum class Mode
    {
        NotReady,
        Stopped,
        Playing,
        Paused,
        Open
    };
    Q_ENUM(Mode)

    enum class DiscChange
    {
        Inserted,
        Removed,
        Replaced // another disc, or the same one put in again
    };
    Q_ENUM(DiscChange)

    explicit CdAudioPlayer(QObject* parent = nullptr);
    // With another drive behind the same interface (a scripted one in tests).
    CdAudioPlayer(std::unique_ptr<CdDrive> drive, QObject* parent = nullptr);
    ~CdAudioPlayer() override; // closes a device still open, ignoring the result

    // Which drive or image to open: a device file, a .cue or a .toc. Empty means the system's
    // default CD drive.
    void setDeviceName(const QString& deviceName);

    // Opens the device shareable with the TMSF time format. Raises EMCIDeviceError with the
    // system's text for the failure, or "Unknown error code".
    void Open();

    // Each raises EMCIDeviceError("No MCI device open") when the device is not open; other
    // device errors are not reported.
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void Previous();
    void Next();
    // Moves to `framesIntoTrack` sample frames into `track`: before its start is its start; at or
    // past its end, the next track's start; past the end of the last track, the end of the disc,
    // stopped there as when play reaches it. Playing, it plays on from there; paused or stopped,
    // the position moves and play resumes or starts there. A track not on the disc: nothing.
    void Seek(int track, int64_t framesIntoTrack);

    void Close();

    // Puts another disc in: opens `deviceName` (as setDeviceName names one) off this thread while
    // the disc in use plays on; once it is open, the device gives up the old disc and plays the new
    // one from its start (a disc in a drive as soon as it has been read). `done` is called on this
    // thread with an empty text when the new disc is in, or with why it was refused; the old disc
    // then stays as it was. A later change overtakes one still opening.
    void changeDisc(const QString& deviceName, std::function<void(const QString& error)> done);

    // Position heard now, to the nearest CD frame, in TMSF: track in the low byte, then minutes,
    // seconds, frames (minutes and seconds from the start of the track). 0 when the device
    // cannot report one.
    uint32_t Position() const;

    // The length of the medium in TMSF: the lead-out, as the end of the last track. 0 without a
    // disc. Play rewinds first when Position equals it.
    uint32_t Length() const;

    Mode mode() const;
    bool isOpen() const;
    // Dropouts: times the sound server ran out of audio mid-play while the device is open.
    int underruns() const;

    // The disc's table of contents (tracks, starts, audio or data, lead-out, CD-Text); empty
    // without a disc.
    DiscToc toc() const;
    int trackCount() const;
    uint32_t trackStart(int track) const; // TMSF of the start of `track`

    // The volume of the player's own stream in the sound server, on the scale of the desktop's
    // mixer: 1.0 is its slider at 100 %, where the disc's samples are heard untouched, 0.5 at
    // 50 % (-18.06 dB). What the server gives the player's stream (it may remember the last
    // one) until set; a change in the mixer is announced as one made here.
    double volume() const;
    // Below 0 is taken as 0, above 1 as 1, not a number as no change. Applied to the stream
    // playing, or else to the next one.
    void setVolume(double volume);

    bool AutoRewind = true;

    // Looks at the drive at each of `tick`'s timeouts instead of on a timer of its own, so that
    // one wake-up a second serves the window's readout and the look at the drive.
    void followTick(QTimer* tick);

signals:
    // What changed, each emitted on the UI thread once the command or the event that changed it
    // is done: the mode (by a command or by itself: end of disc, disc removed...); the disc in the
    // drive; the track of Position (by a command or by playing on into the next); and a move of
    // the position by a command rather than by playing (PREV, NEXT, Rewind, Seek).
    void modeChanged(CdAudioPlayer::Mode mode);
    void discChanged(CdAudioPlayer::DiscChange change);
    void trackChanged(int track);
    void seeked(uint32_t position);
    void volumeChanged(double volume);

private:
    class Announcement;

    // Opens `drive` as the device named `deviceName`; the failure's text, or empty. Also runs off
    // the UI thread, for a change of disc.
    static QString openDrive(CdDrive& drive, const QString& deviceName,
                             std::function<void()> discReady);
    // Looks at the drive again on this thread, for a disc read off it.
    std::function<void()> discReadyCall();
    // The rest of Open, once m_drive is open.
    void attachDrive();
    void finishChange(uint64_t change, const std::shared_ptr<CdDrive>& drive,
                      const QString& deviceName, const QString& error,
                      const std::function<void(const QString&)>& done);
    void requireOpen() const;
    bool hasDisc() const;
    void pollMedia();
    void takeDisc();
    void announce(Mode modeBefore);
    void watchTrack();
    int64_t currentFrame() const;
    int64_t startOfMedium() const;
    void startRun(int64_t fromFrame);
    void stopRun();
    // PAWS keeps the run: its stream corked with what the server and the ring hold.
    void pauseRun();
    bool resumeRun(); // false, with the run let go, when there was none or it cannot go on
    void releaseRun();
    void seekTo(int64_t frame);
    void setModeByItself(Mode mode);

    // From the engine's threads, delivered on the UI thread only while the run they belong to
    // is still m_generation (0: no run, or playing on the silent clock); stale ones are dropped.
    void runDrained();
    void driveGone();
    void outputLost();
    void outputConnected();
    void silentRunEnded();
    void announceVolume();

    QString m_deviceName;
    std::shared_ptr<CdDrive> m_drive; // shared with the reader thread, which may outlive a Close
    std::shared_ptr<AudioRingBuffer> m_ring;
    std::unique_ptr<PlaybackClock> m_clock;
    std::unique_ptr<PulseOutput> m_output;
    // The engine's threads post to this object through it; what comes after this object is gone
    // is dropped.
    UiThreadPoster* m_poster = nullptr;
    // After a Close, the stopped reader, until the next Open or the device's end joins its thread.
    std::unique_ptr<DiscReader> m_reader;
    std::shared_future<void> m_readerDone; // the last reader is done with the drive
    // Readers of discs given up for another, each until it is done with its own drive.
    std::vector<std::pair<std::unique_ptr<DiscReader>, std::shared_future<void>>> m_retired;
    uint64_t m_change = 0; // the last change of disc asked for
    // libcdio's and libcue's sheet parsers keep their state in globals: one disc opens at a time.
    std::shared_ptr<std::mutex> m_opening = std::make_shared<std::mutex>();
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_silentEndTimer = nullptr;
    QTimer* m_mediaTimer = nullptr; // none while following another's tick
    QTimer* m_trackTimer = nullptr;
    bool m_open = false;
    uint64_t m_generation = 0;    // the ring's run while playing (or paused) to the server
    bool m_runKept = false;       // paused with the run kept
    bool m_playWhenFound = false; // PLAY came while the disc put in was still being read
    bool m_outputLostReported = false;
    Mode m_mode = Mode::NotReady;
    DiscToc m_toc;
    int64_t m_position = 0; // disc frame while not playing
    // What is still to be announced, and the track last announced.
    std::optional<DiscChange> m_discChange;
    bool m_seeked = false;
    int m_announcedTrack = 0;
    int m_announcing = 0; // commands under way
    // The volume set or heard, for an output made by a later Open, and the one last announced.
    std::optional<double> m_volume;
    double m_announcedVolume = 1.0;
};
