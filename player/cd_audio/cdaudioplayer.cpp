// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cdaudioplayer.h"

#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/common/playplan.h"
#include "player/cd_audio/common/tmsf.h"
#include "player/cd_audio/discreader.h"
#include "player/cd_audio/drive/autodrive.h"
#include "player/cd_audio/emcideviceerror.h"
#include "player/cd_audio/output/audioringbuffer.h"
#include "player/cd_audio/output/playbackclock.h"
#include "player/cd_audio/output/pulseoutput.h"
#include "player/cd_audio/uithreadposter.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

namespace {
// Read ahead of the server's own seconds: the reader wakes once this much has been played, reads
// it in one burst and sleeps again; the ring holds a little more, so the server's requests keep
// finding audio while a burst is being read.
constexpr int64_t burstBytes = 6 * CdAudioFormat::bytesPerSecond;
constexpr int64_t readAheadBytes = 8 * CdAudioFormat::bytesPerSecond;
constexpr int mediaPollMs = 1000;
constexpr int reconnectMs = 1000;
// The longest Close waits for a read of the drive in progress; past it the reader thread closes
// the drive itself once its read returns.
constexpr auto readerStopBound = std::chrono::milliseconds(300);
} // namespace

using CdAudioFormat::framesPerSector;

// Announces what a command or an event of the engine changed, once it is done; a command run
// by another (Pause's fallback to Play) is part of the outer one's announcement.
class CdAudioPlayer::Announcement
{
public:
    explicit Announcement(CdAudioPlayer* player) : m_player(player), m_modeBefore(player->m_mode)
    {
        ++m_player->m_announcing;
    }
    ~Announcement()
    {
        if (--m_player->m_announcing == 0)
            m_player->announce(m_modeBefore);
    }
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

private:
    CdAudioPlayer* m_player;
    Mode m_modeBefore;
};

CdAudioPlayer::CdAudioPlayer(QObject* parent) : CdAudioPlayer(std::make_unique<AutoDrive>(), parent)
{
}

CdAudioPlayer::CdAudioPlayer(std::unique_ptr<CdDrive> drive, QObject* parent)
    : QObject(parent), m_drive(std::move(drive)), m_clock(std::make_unique<PlaybackClock>()),
      m_poster(new UiThreadPoster(this)), m_reconnectTimer(new QTimer(this)),
      m_silentEndTimer(new QTimer(this)), m_mediaTimer(new QTimer(this)),
      m_trackTimer(new QTimer(this))
{
    m_reconnectTimer->setInterval(reconnectMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_output->isConnected())
            outputConnected(); // only the stream had failed
        else
            m_output->connect();
    });
    m_silentEndTimer->setSingleShot(true);
    connect(m_silentEndTimer, &QTimer::timeout, this, &CdAudioPlayer::silentRunEnded);
    // Started with the readout's tick and as coarse, so that one wake-up serves both; it ticks on
    // while playing, looking at nothing then, to stay in step.
    m_mediaTimer->setInterval(mediaPollMs);
    connect(m_mediaTimer, &QTimer::timeout, this, &CdAudioPlayer::pollMedia);
    m_trackTimer->setSingleShot(true);
    m_trackTimer->setTimerType(Qt::PreciseTimer);
    connect(m_trackTimer, &QTimer::timeout, this,
            [this] { const Announcement announcement(this); });
}

CdAudioPlayer::~CdAudioPlayer()
{
    // Going with its window, the device has no one left to tell.
    blockSignals(true);
    Close();
}

void CdAudioPlayer::followTick(QTimer* tick)
{
    delete std::exchange(m_mediaTimer, nullptr);
    connect(tick, &QTimer::timeout, this, &CdAudioPlayer::pollMedia);
}

void CdAudioPlayer::setDeviceName(const QString& deviceName)
{
    m_deviceName = deviceName;
}

QString CdAudioPlayer::openDrive(CdDrive& drive, const QString& deviceName,
                                 std::function<void()> discReady)
{
    // A drive's disc is read off the caller's thread, so that neither the window at start nor a
    // change of disc waits for a spin-up.
    drive.setDiscReady(std::move(discReady));
    if (const QString error = drive.open(deviceName); !error.isEmpty())
        return error;
    // An image of a CD-ROM or Video CD is no disc of music: refused as a file of another kind is.
    if (const DiscToc toc = drive.toc(); drive.isImage() && !toc.isEmpty() && !toc.hasAudio()) {
        drive.close();
        return QStringLiteral("%1: no audio tracks; a data disc holds nothing to play")
            .arg(deviceName);
    }
    return {};
}

void CdAudioPlayer::Open()
{
    if (m_open)
        return;
    if (m_readerDone.valid())
        m_readerDone.wait(); // a read left running by the last Close has closed the drive
    m_reader.reset();
    QString error;
    {
        const std::lock_guard opening(*m_opening);
        error = openDrive(*m_drive, m_deviceName, discReadyCall());
    }
    if (!error.isEmpty())
        throw EMCIDeviceError(error);
    attachDrive();
}

void CdAudioPlayer::attachDrive()
{
    m_ring = std::make_shared<AudioRingBuffer>(size_t(readAheadBytes), size_t(burstBytes));
    // The engine's threads only post to the UI thread, each event with the run it belongs to;
    // that run may be over by then, and the event is dropped.
    const UiThreadPoster::Post toThisThread = m_poster->post();
    const auto post = [this, toThisThread](void (CdAudioPlayer::*handler)()) {
        return [this, toThisThread, handler](uint64_t generation) {
            toThisThread([this, handler, generation] {
                if (generation == m_generation)
                    (this->*handler)();
            });
        };
    };
    PulseOutput::Events events;
    events.drained = post(&CdAudioPlayer::runDrained);
    events.lost = post(&CdAudioPlayer::outputLost);
    events.connected = post(&CdAudioPlayer::outputConnected);
    events.volumeChanged = [this, toThisThread] { toThisThread([this] { announceVolume(); }); };
    m_output = std::make_unique<PulseOutput>(*m_ring, std::move(events));
    if (m_volume)
        m_output->setVolume(*m_volume);
    m_reader = std::make_unique<DiscReader>(m_drive, m_ring, m_output->dataArrivedCall(),
                                            post(&CdAudioPlayer::driveGone));
    m_open = true;
    takeDisc();
    m_announcedTrack = Tmsf::fromValue(Position()).track;
    if (m_mediaTimer)
        m_mediaTimer->start();
    // A disc read meanwhile by a drive opened off this thread is taken now.
    if (m_drive->isOpeningDisc())
        pollMedia();
}

std::function<void()> CdAudioPlayer::discReadyCall()
{
    // A disc put in is read off this thread; once it has been, the device looks again at once.
    return [this, toThisThread = m_poster->post()] { toThisThread([this] { pollMedia(); }); };
}

void CdAudioPlayer::Close()
{
    if (!m_open)
        return;
    const Announcement announcement(this);
    if (m_mediaTimer)
        m_mediaTimer->stop();
    if (m_mode == Mode::Playing)
        stopRun();
    releaseRun();
    // The window does not wait for a slow read: the reader closes the drive once it is done.
    m_readerDone = m_reader->stop(readerStopBound, [drive = m_drive] { drive->close(); });
    if (const std::optional<double> heard = m_output->volume())
        m_volume = heard;
    m_output.reset();
    m_ring.reset();
    m_open = false;
    m_playWhenFound = false;
    m_mode = Mode::NotReady;
    m_toc = DiscToc();
    m_position = 0;
}

void CdAudioPlayer::changeDisc(const QString& deviceName,
                               std::function<void(const QString& error)> done)
{
    const uint64_t change = ++m_change;
    auto drive = std::make_shared<AutoDrive>();
    // Opening may wait for a drive to spin up: never on this thread. A thread still opening when
    // the program ends is left to the end of the process, as a read in a stalled drive is.
    std::thread([drive, deviceName, change, done = std::move(done), toThisThread = m_poster->post(),
                 discReady = discReadyCall(), opening = m_opening, this] {
        QString error;
        {
            const std::lock_guard lock(*opening);
            error = openDrive(*drive, deviceName, discReady);
        }
        toThisThread([this, drive, deviceName, change, done, error] {
            finishChange(change, drive, deviceName, error, done);
        });
    }).detach();
}

void CdAudioPlayer::finishChange(uint64_t change, const std::shared_ptr<CdDrive>& drive,
                                 const QString& deviceName, const QString& error,
                                 const std::function<void(const QString&)>& done)
{
    if (change != m_change) {
        if (error.isEmpty())
            drive->close();
        done(QStringLiteral("%1: another disc was put in first").arg(deviceName));
        return;
    }
    if (!error.isEmpty()) {
        done(error);
        return;
    }
    const Announcement announcement(this);
    const bool hadDisc = m_open && hasDisc();
    Close();
    // The old disc's reader may still be inside a slow read: it goes on to its end beside the new
    // one, and closes its own drive then.
    if (m_reader)
        m_retired.emplace_back(std::move(m_reader), std::move(m_readerDone));
    m_readerDone = {};
    std::erase_if(m_retired, [](const auto& retired) {
        return retired.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    m_drive = drive;
    m_deviceName = deviceName;
    attachDrive();
    m_discChange = hadDisc ? DiscChange::Replaced : DiscChange::Inserted;
    Play(); // from the new disc's start, or as soon as a drive has read it
    done(QString());
}

void CdAudioPlayer::requireOpen() const
{
    if (!m_open)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
}

bool CdAudioPlayer::hasDisc() const
{
    return !m_toc.isEmpty();
}

void CdAudioPlayer::takeDisc()
{
    releaseRun();
    m_toc = m_drive->toc();
    // A data CD holds nothing to play: the drive shows as one with no audio disc in it.
    if (!m_toc.hasAudio())
        m_toc = DiscToc();
    m_position = startOfMedium();
    // PLAY from the start is then heard at once, however long the drive takes to spin up, and
    // NEXT and PREV while it plays.
    std::vector<int> songStarts;
    for (const DiscToc::Track& track : m_toc.tracks) {
        if (track.audio)
            songStarts.push_back(track.startLsn);
    }
    if (m_drive->spinsDown())
        m_reader->keepOpening(PlayPlan(m_toc, m_position), std::move(songStarts));
    else
        m_reader->keepOpening(PlayPlan());
    switch (m_drive->status()) {
    case CdDrive::Status::Ready:
        m_mode = m_toc.isEmpty() ? Mode::NotReady : Mode::Stopped;
        break;
    case CdDrive::Status::TrayOpen:
        m_mode = Mode::Open;
        break;
    case CdDrive::Status::NoDisc:
    case CdDrive::Status::NotReady:
        m_mode = Mode::NotReady;
        break;
    }
}

void CdAudioPlayer::pollMedia()
{
    if (!m_open)
        return;
    // While playing the drive is only asked between its reads, whether its disc is still in: a
    // disc taken out while the player plays from what it holds stops play within a poll, as an
    // ejected disc found by a failed read does. A drive unplugged shows at once by its device file.
    if (m_mode == Mode::Playing) {
        if (m_drive->isGone() || m_drive->discLeft())
            driveGone();
        return;
    }
    if (!m_drive->checkMediaChanged())
        return;
    const Announcement announcement(this);
    const bool hadDisc = hasDisc();
    takeDisc();
    if (hadDisc)
        m_discChange = hasDisc() ? DiscChange::Replaced : DiscChange::Removed;
    else if (hasDisc())
        m_discChange = DiscChange::Inserted;
    if (std::exchange(m_playWhenFound, false) && hasDisc() && m_mode == Mode::Stopped)
        startRun(m_position);
}

void CdAudioPlayer::announce(Mode modeBefore)
{
    watchTrack();
    if (m_discChange) {
        const DiscChange change = *m_discChange;
        m_discChange.reset();
        emit discChanged(change);
    }
    if (m_mode != modeBefore)
        emit modeChanged(m_mode);
    if (const int track = Tmsf::fromValue(Position()).track; track != m_announcedTrack) {
        m_announcedTrack = track;
        emit trackChanged(track);
    }
    if (m_seeked) {
        m_seeked = false;
        emit seeked(Position());
    }
}

void CdAudioPlayer::watchTrack()
{
    // Playing on into the next track changes the track too: be back when its start is heard
    // (the clock only ever runs slower than the wall clock, so never late).
    m_trackTimer->stop();
    if (m_mode != Mode::Playing)
        return;
    const int64_t frame = currentFrame() + framesPerSector / 2; // as Position rounds
    const int index = m_toc.trackIndexAt(frame);
    if (index + 1 >= int(m_toc.tracks.size()))
        return;
    const int64_t left = m_toc.trackEndFrame(index) - frame;
    m_trackTimer->start(
        int(std::clamp<int64_t>(left * 1000 / CdAudioFormat::framesPerSecond + 1, 1, INT32_MAX)));
}

int64_t CdAudioPlayer::startOfMedium() const
{
    // A mixed-mode disc starts with its data track, which is never played: its medium, as far as
    // the player goes, starts at the first song.
    for (const DiscToc::Track& track : m_toc.tracks) {
        if (track.audio)
            return track.startLsn * framesPerSector;
    }
    return m_toc.isEmpty() ? 0 : m_toc.tracks.front().startLsn * framesPerSector;
}

int64_t CdAudioPlayer::currentFrame() const
{
    if (m_mode != Mode::Playing)
        return m_position;
    PulseOutput::Timing timing;
    if (!m_clock->isSilent())
        timing = m_output->timing();
    return m_clock->discFrame(m_clock->heardFrames(timing.writtenFrames, timing.latencyFrames));
}

void CdAudioPlayer::startRun(int64_t fromFrame)
{
    const PlayPlan plan(m_toc, fromFrame);
    m_position = fromFrame;
    if (plan.totalFrames() == 0) {
        m_position = m_toc.lengthFrames(); // nothing to hear from here on
        m_mode = Mode::Stopped;
        return;
    }
    m_generation = m_ring->reset();
    m_clock->start(plan);
    m_mode = Mode::Playing;
    m_reader->start(plan, m_generation);
    m_output->startRun(m_generation);
}

void CdAudioPlayer::stopRun()
{
    m_reconnectTimer->stop();
    m_silentEndTimer->stop();
    int64_t heard = 0;
    if (m_clock->isSilent())
        heard = m_clock->heardFrames(0, 0);
    else
        heard = m_output->stopRun();
    m_ring->reset(); // the reader drops what it is reading
    m_generation = 0;
    m_position =
        heard >= m_clock->plan().totalFrames() ? m_toc.lengthFrames() : m_clock->discFrame(heard);
    m_mode = Mode::Stopped;
}

void CdAudioPlayer::pauseRun()
{
    m_reconnectTimer->stop();
    m_silentEndTimer->stop();
    // The stream keeps what the server and the ring hold, and the reader fills the ring and
    // rests: play goes on from memory, whatever the drive does meanwhile.
    const std::optional<int64_t> heard = m_clock->isSilent() ? std::nullopt : m_output->pauseRun();
    if (heard && *heard < m_clock->plan().totalFrames()) {
        m_position = m_clock->discFrame(*heard);
        m_clock->holdAtLeast(*heard);
        m_runKept = true;
    } else {
        stopRun();
    }
    m_mode = Mode::Paused;
}

bool CdAudioPlayer::resumeRun()
{
    if (!m_runKept || !m_output->resumeRun()) {
        releaseRun();
        return false;
    }
    m_runKept = false;
    m_mode = Mode::Playing;
    return true;
}

void CdAudioPlayer::releaseRun()
{
    if (!m_runKept)
        return;
    m_runKept = false;
    m_output->stopRun();
    m_ring->reset();
    m_generation = 0;
}

void CdAudioPlayer::seekTo(int64_t frame)
{
    if (m_mode == Mode::Playing) {
        stopRun();
        startRun(frame);
    } else {
        releaseRun();
        m_position = frame;
        m_mode = Mode::Stopped;
    }
    m_seeked = true;
}

void CdAudioPlayer::Play()
{
    requireOpen();
    const Announcement announcement(this);
    // A disc just put in and still being read plays as soon as it has been.
    m_playWhenFound = !hasDisc() && m_drive->isOpeningDisc();
    if (!hasDisc() || m_mode == Mode::Playing)
        return;
    if (AutoRewind && Position() == Length())
        Rewind();
    if (!resumeRun())
        startRun(m_position);
}

void CdAudioPlayer::Pause()
{
    requireOpen();
    const Announcement announcement(this);
    if (m_mode == Mode::Playing) {
        pauseRun();
    } else if (m_mode == Mode::Paused) {
        if (!m_drive->resume()) {
            releaseRun();
            Play();
        } else if (!resumeRun()) {
            startRun(m_position);
        }
    }
}

void CdAudioPlayer::Stop()
{
    requireOpen();
    const Announcement announcement(this);
    m_playWhenFound = false;
    if (m_mode == Mode::Playing)
        stopRun();
    else if (m_mode == Mode::Paused)
        m_mode = Mode::Stopped;
    releaseRun();
}

void CdAudioPlayer::Rewind()
{
    requireOpen();
    const Announcement announcement(this);
    if (!hasDisc())
        return;
    if (m_mode == Mode::Playing)
        stopRun();
    releaseRun();
    m_position = startOfMedium();
    m_mode = Mode::Stopped;
    m_seeked = true;
}

void CdAudioPlayer::Next()
{
    requireOpen();
    const Announcement announcement(this);
    if (!hasDisc())
        return;
    // Data tracks are not the player's: the next song, or on the last one its start.
    const int index = m_toc.trackIndexAt(currentFrame());
    int target = index;
    for (int i = index + 1; i < int(m_toc.tracks.size()) && target == index; ++i) {
        if (m_toc.tracks[i].audio)
            target = i;
    }
    seekTo(m_toc.tracks[target].startLsn * framesPerSector);
}

void CdAudioPlayer::Previous()
{
    requireOpen();
    const Announcement announcement(this);
    if (!hasDisc())
        return;
    const int64_t frame = currentFrame();
    const int index = m_toc.trackIndexAt(frame);
    // Within the first second of a track (minutes and seconds both zero) go back a track.
    const Tmsf position = Tmsf::fromValue(m_toc.tmsf(frame));
    const bool atStart = position.minutes == 0 && position.seconds == 0;
    int target = index;
    for (int i = index - 1; i >= 0 && atStart && target == index; --i) {
        if (m_toc.tracks[i].audio)
            target = i; // the previous song; a data track before the first is passed over
    }
    seekTo(m_toc.tracks[target].startLsn * framesPerSector);
}

void CdAudioPlayer::Seek(int track, int64_t framesIntoTrack)
{
    requireOpen();
    const Announcement announcement(this);
    const DiscToc::Track* target = m_toc.track(track);
    if (!target)
        return;
    const int index = int(target - m_toc.tracks.data());
    // However far the caller asks for: a frame past the track's end is as good as its end.
    const int64_t start = m_toc.trackStartFrame(track);
    int64_t frame =
        start + std::clamp<int64_t>(framesIntoTrack, 0, m_toc.trackEndFrame(index) - start);
    if (frame >= m_toc.trackEndFrame(index)) {
        // Past the last song (a data track may follow it): nothing left to play.
        if (PlayPlan(m_toc, m_toc.trackEndFrame(index)).totalFrames() == 0) {
            // Past the end of the disc: stopped at its end, as when play gets there.
            if (m_mode == Mode::Playing)
                stopRun();
            releaseRun();
            m_position = m_toc.lengthFrames();
            m_mode = Mode::Stopped;
            m_seeked = true;
            return;
        }
        frame = m_toc.trackEndFrame(index);
    }
    if (m_mode == Mode::Playing) {
        seekTo(frame);
        return;
    }
    // Paused stays paused, so that resuming goes on from here.
    releaseRun();
    m_position = frame;
    m_seeked = true;
}

double CdAudioPlayer::volume() const
{
    if (m_output) {
        if (const std::optional<double> heard = m_output->volume())
            return *heard;
    }
    return m_volume.value_or(1.0);
}

void CdAudioPlayer::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_output)
        m_output->setVolume(*m_volume);
    announceVolume();
}

void CdAudioPlayer::announceVolume()
{
    const double now = volume();
    if (now != std::exchange(m_announcedVolume, now))
        emit volumeChanged(now);
}

uint32_t CdAudioPlayer::Position() const
{
    if (!m_open || !hasDisc())
        return 0;
    int64_t frame = currentFrame();
    // While playing, the CD frame nearest to what is heard: always rounding down would show
    // the sound half a frame late on average. Paused or stopped, it is where play goes on.
    if (m_mode == Mode::Playing)
        frame += framesPerSector / 2;
    return m_toc.tmsf(frame);
}

uint32_t CdAudioPlayer::Length() const
{
    return m_open && hasDisc() ? m_toc.tmsf(m_toc.lengthFrames()) : 0;
}

CdAudioPlayer::Mode CdAudioPlayer::mode() const
{
    return m_mode;
}

bool CdAudioPlayer::isOpen() const
{
    return m_open;
}

int CdAudioPlayer::underruns() const
{
    return m_output ? m_output->underruns() : 0;
}

DiscToc CdAudioPlayer::toc() const
{
    return m_toc;
}

int CdAudioPlayer::trackCount() const
{
    return int(m_toc.tracks.size());
}

uint32_t CdAudioPlayer::trackStart(int track) const
{
    return m_toc.track(track) ? m_toc.tmsf(m_toc.trackStartFrame(track)) : 0;
}

void CdAudioPlayer::setModeByItself(Mode mode)
{
    // Called once a run has ended by itself: until then the disc was playing.
    m_mode = mode;
    announce(Mode::Playing);
}

void CdAudioPlayer::runDrained()
{
    if (m_mode != Mode::Playing || m_clock->isSilent())
        return;
    stopRun();
    setModeByItself(Mode::Stopped);
}

void CdAudioPlayer::driveGone()
{
    // Unplugged, or its disc taken out: what the player holds is of a disc no longer there; it
    // stops now, and the next look at the drive (at once, or the poll's when a read holds it)
    // drops the disc.
    if (m_mode == Mode::Playing) {
        stopRun();
        setModeByItself(Mode::Stopped);
    }
    pollMedia();
}

void CdAudioPlayer::silentRunEnded()
{
    if (m_mode != Mode::Playing || !m_clock->isSilent())
        return;
    stopRun();
    setModeByItself(Mode::Stopped);
}

void CdAudioPlayer::outputLost()
{
    if (!m_outputLostReported) {
        std::fprintf(
            stderr, "brolt-player: no sound server; the disc plays on silently until it is back\n");
        m_outputLostReported = true;
    }
    if (m_mode != Mode::Playing || m_clock->isSilent())
        return;
    const int64_t heard = m_output->framesHeardAtLoss();
    m_output->stopRun();
    m_ring->reset();
    m_generation = 0;
    m_clock->keepTimeSilently(heard);
    m_silentEndTimer->start(m_clock->remaining());
    m_reconnectTimer->start();
}

void CdAudioPlayer::outputConnected()
{
    m_outputLostReported = false;
    if (m_mode != Mode::Playing || !m_clock->isSilent())
        return;
    // Back: go on from where the silent clock has got to.
    const int64_t frame = currentFrame();
    m_reconnectTimer->stop();
    m_silentEndTimer->stop();
    startRun(frame);
}
