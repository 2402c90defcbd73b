// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cdiodrive.h"

#include "player/cd_audio/common/cdaudiolog.h"
#include "player/cd_audio/drive/cdiolog.h"
#include "player/cd_audio/drive/joinalignment.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cdio/mmc_util.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {
// How many times more a read from the disc's first audio sector is made where paranoia could not
// place it.
constexpr int firstSectorRetries = 2;
// Silence at the start of the disc's first sector that is taken for the pregap's, read there by
// a drive's jitter: a drive jitters by far less; more silence is the disc's own.
constexpr int leadInFramesAtMost = int(CdAudioFormat::framesPerSector) / 2;
// The disc's last sectors, read by plain reads where paranoia has nothing after them to place
// its reads by, and the most plain reads made of them.
constexpr int tailSectors = 2;
constexpr int tailReads = 16;
// The lowest that stays ahead of play with paranoia's re-reads on a drive that jitters (about
// three reads of every sector, and a seek back for each step): it then reads in bursts, and rests
// between them.
constexpr int readSpeed = 8;

} // namespace

CdioDrive::CdioDrive()
{
    CdioLog::install();
    // Once, before any drive of the program's is asked anything: libcdio reads it with each
    // command, on any thread.
    static std::once_flag timeoutSet;
    std::call_once(timeoutSet, [] { mmc_timeout_ms = commandTimeoutMs; });
}

CdioDrive::~CdioDrive()
{
    close();
    const auto deadline = std::chrono::steady_clock::now() + OwnedThread::endBound;
    for (OwnedThread& thread : m_openingThreads) {
        const auto left = deadline - std::chrono::steady_clock::now();
        thread.join(std::max(std::chrono::milliseconds(0),
                             std::chrono::duration_cast<std::chrono::milliseconds>(left)));
    }
}

QString CdioDrive::open(const QString& deviceName)
{
    std::lock_guard lock(m_mutex);
    QString path = deviceName;
    m_findsDefault = path.isEmpty();
    m_gone = false;
    if (path.isEmpty()) {
        char* device = cdio_get_default_device(nullptr);
        path = device ? QString::fromLocal8Bit(device) : QStringLiteral("/dev/cdrom");
        cdio_free(device);
    }
    // The system's own words for a missing or forbidden device file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);

    const QFileInfo info(path);
    m_isImage = info.isFile();
    m_openPath = path;
    if (m_isImage && info.suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) == 0) {
        QString error;
        m_openPath = m_link.prepare(path, &error);
        if (m_openPath.isEmpty())
            return error;
    } else if (m_isImage && info.suffix().compare(QLatin1String("toc"), Qt::CaseInsensitive) == 0) {
        QString error;
        m_openPath = m_tocPaths.prepare(path, &error);
        if (m_openPath.isEmpty())
            return error;
    }
    // Told when a disc is ready, the caller does not wait for a drive to spin up: the handle
    // answers at once, and the disc is read behind it, as a disc put in is. An image is read at
    // once, as it is in hand.
    if (!m_isImage && m_discReady) {
        auto handle = std::make_unique<CdioDisc>(QFile::encodeName(m_openPath), false, false);
        if (!handle->isOpen())
            return QStringLiteral("Unknown error code");
        take(std::move(handle));
        m_status = Status::NotReady;
        startOpening();
        return {};
    }
    auto disc = std::make_unique<CdioDisc>(QFile::encodeName(m_openPath), m_isImage);
    if (!disc->isOpen()) {
        m_link.release();
        m_tocPaths.release();
        return QStringLiteral("Unknown error code");
    }
    take(std::move(disc));
    return {};
}

void CdioDrive::take(std::unique_ptr<CdioDisc> disc)
{
    m_watch.reset(); // a look under way was at the disc before
    m_disc = std::move(disc);
    m_toc = m_disc->toc();
    m_status = m_disc->status();
    m_nextLsn = -1;
    m_ahead.clear();
    m_lastRead.clear();
    m_speedSet = false;
    m_transportFailed = false;
    m_failingSince.reset();
    m_failing = false;
    m_applied = Checking::Full;
    m_unreadable = 0;
}

void CdioDrive::close()
{
    std::lock_guard lock(m_mutex);
    if (m_opening) {
        // The kernel closes a drive's descriptor only once no command is under way in the drive;
        // one opening a disc may wait for a spin-up or a hung transport, and this thread must not.
        std::lock_guard openingLock(m_opening->mutex);
        if (!m_opening->done)
            m_opening->closed = std::move(m_disc);
    }
    m_opening.reset(); // a disc still being opened is dropped when it is
    m_openingNow = false;
    m_disc.reset();
    m_watch.reset();
    m_link.release();
    m_tocPaths.release();
    m_toc = DiscToc();
    m_status = Status::NoDisc;
    m_gone = false;
    m_hung = false;
    m_failingSince.reset();
    m_failing = false;
}

void CdioDrive::setDiscReady(std::function<void()> ready)
{
    std::lock_guard lock(m_mutex);
    m_discReady = std::move(ready);
}

void CdioDrive::startOpening(bool find, CdIo_t* probe)
{
    // libcdio keeps the table it read first; a fresh handle reads the new disc.
    m_opening = std::make_shared<Opening>();
    m_openingNow = true;
    m_openingThreads.remove_if([](const OwnedThread& thread) { return thread.hasEnded(); });
    m_openingThreads.emplace_back([opening = m_opening,
                                   path = find ? QByteArray() : QFile::encodeName(m_openPath),
                                   ready = m_discReady, probe] {
        // A drive that stopped answering is opened afresh only once it answers again: a failed
        // opening would cost a dozen commands, each waiting out its time-out.
        const UnitReady::Answer answer = probe ? UnitReady::ask(probe) : UnitReady::Answer::Ready;
        if (answer != UnitReady::Answer::Ready) {
            {
                std::lock_guard lock(opening->mutex);
                opening->answer = answer;
                opening->done = true;
            }
            // Still silent, it is asked again at the next look, not at once.
            if (ready && answer == UnitReady::Answer::NoMedium)
                ready();
            return;
        }
        QByteArray at = path;
        if (at.isEmpty()) {
            // Probes each place a drive may be; a spinning-up drive answers slowly.
            char* device = cdio_get_default_device(nullptr);
            at = device ? QByteArray(device) : QByteArray();
            cdio_free(device);
        }
        std::unique_ptr<CdioDisc> disc =
            at.isEmpty() ? nullptr : std::make_unique<CdioDisc>(at, false);
        {
            std::lock_guard lock(opening->mutex);
            opening->disc = std::move(disc);
            opening->path = at;
            opening->done = true;
        }
        if (ready)
            ready();
    });
}

void CdioDrive::lose()
{
    qCWarning(lcCdAudio, "Drive: %s is gone; looking for it again", qPrintable(m_openPath));
    m_disc.reset(); // closes the dead descriptor
    m_toc = DiscToc();
    m_status = Status::NoDisc;
    m_nextLsn = -1;
    m_ahead.clear();
    m_lastRead.clear();
    m_gone = true;
}

std::optional<CdioDrive::Opened> CdioDrive::finishedOpening()
{
    if (!m_opening)
        return std::nullopt;
    Opened opened;
    {
        std::lock_guard openingLock(m_opening->mutex);
        if (!m_opening->done)
            return std::nullopt;
        opened.disc = std::move(m_opening->disc);
        opened.path = m_opening->path;
        opened.answer = m_opening->answer;
    }
    m_opening.reset();
    m_openingNow = false;
    return opened;
}

bool CdioDrive::lookForDrive()
{
    if (m_opening) {
        std::optional<Opened> opened = finishedOpening();
        if (!opened || !opened->disc || !opened->disc->isOpen())
            return false; // not there yet: the next look tries again
        m_openPath = QFile::decodeName(opened->path);
        qCWarning(lcCdAudio, "Drive: found again at %s", opened->path.constData());
        take(std::move(opened->disc));
        m_gone = false; // back: the next look asks it about its disc, not its whereabouts
        return true;
    }
    // A path named stays the drive's: it is back when its file is.
    if (m_findsDefault || ::access(QFile::encodeName(m_openPath).constData(), F_OK) == 0)
        startOpening(m_findsDefault);
    return false;
}

bool CdioDrive::lookForAnswer()
{
    if (!m_hungSeen) {
        // The disc it held is no longer played from; the handle stays, to ask the drive with.
        m_hungSeen = true;
        m_toc = DiscToc();
        m_status = Status::NoDisc;
        return true;
    }
    if (m_opening) {
        std::optional<Opened> opened = finishedOpening();
        if (!opened)
            return false; // still asking: one question at a time
        if (opened->disc && opened->disc->isOpen()) {
            qCWarning(lcCdAudio, "Drive: %s answers again", qPrintable(m_openPath));
            m_hung = false;
            take(std::move(opened->disc));
            return true;
        }
        if (opened->answer == UnitReady::Answer::NoMedium) {
            // Its disc was taken out meanwhile: a drive with no disc, looked at as any is.
            qCWarning(lcCdAudio, "Drive: %s answers again, with no disc", qPrintable(m_openPath));
            m_hung = false;
            return false;
        }
    }
    // A drive unplugged meanwhile is looked for again by its file, as any unplugged drive is.
    if (::access(QFile::encodeName(m_openPath).constData(), F_OK) != 0 && errno == ENOENT) {
        m_hung = false;
        lose();
        return false;
    }
    if (m_disc && m_disc->isOpen())
        startOpening(false, m_disc->cdio());
    return false;
}

bool CdioDrive::isGone() const
{
    if (m_gone || m_hung)
        return true;
    if (m_isImage || m_openPath.isEmpty())
        return false;
    return ::access(QFile::encodeName(m_openPath).constData(), F_OK) != 0 && errno == ENOENT;
}

bool CdioDrive::isImage() const
{
    std::lock_guard lock(m_mutex);
    return m_isImage;
}

bool CdioDrive::discLeft()
{
    // A read in progress holds the drive, and finds the disc gone by itself.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || m_isImage || m_gone || m_hung || !m_disc || !m_disc->isOpen() ||
        m_opening)
        return false;
    if (m_changePending || discLeftByLook())
        return true; // a failed read or the last look found it first
    // Its reads failing, the drive is asked by them alone: a look would only wait out its
    // time-out.
    if (!m_failing)
        lookAgain();
    return false;
}

CdioDrive::LookSays CdioDrive::reading(const MediaWatch::Look& look, bool holdsDisc)
{
    switch (look.answer) {
    case UnitReady::Answer::Gone:
        return LookSays::Gone;
    case UnitReady::Answer::Silent:
        return LookSays::Silent;
    case UnitReady::Answer::NoMedium:
        // Taken out, also where another program read the media-change flag first.
        if (holdsDisc)
            return LookSays::Changed;
        break;
    case UnitReady::Answer::NotReady: // still its disc: the reads tell whether it becomes ready
    case UnitReady::Answer::Ready:
        break;
    }
    return look.changed ? LookSays::Changed : LookSays::Nothing;
}

bool CdioDrive::discLeftByLook()
{
    const std::optional<MediaWatch::Look> look = m_watch.take();
    if (!look)
        return false;
    switch (reading(*look, true)) {
    case LookSays::Gone:
        m_gone = true;
        return true;
    case LookSays::Changed:
        m_changePending = true; // for checkMediaChanged(), which would no longer see it
        return true;
    case LookSays::Silent:
        m_failing = true; // not asked again from here until a read has come through
        return false;
    case LookSays::Nothing:
        break;
    }
    return false;
}

void CdioDrive::lookAgain()
{
    m_watch.look(QFile::encodeName(m_openPath), !m_toc.isEmpty(), m_discReady);
}

bool CdioDrive::checkMediaChanged()
{
    // A read in progress holds the drive; the next poll will see the change.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || m_isImage)
        return false;
    if (m_gone && m_disc) {
        lose(); // found gone by a read
        return true;
    }
    if (m_gone)
        return lookForDrive();
    if (m_hung)
        return lookForAnswer();
    if (!m_disc || !m_disc->isOpen())
        return false;
    if (m_opening) {
        std::optional<Opened> opened = finishedOpening();
        if (!opened)
            return false; // still opening
        if (opened->disc && opened->disc->isOpen()) {
            take(std::move(opened->disc));
        } else {
            m_toc = DiscToc();
            m_status = Status::NotReady;
        }
        return true;
    }
    if (!m_changePending) {
        // The drive's answer comes at a later look, never waited for here; a drive that hangs in
        // one holds the watch alone.
        const std::optional<MediaWatch::Look> look = m_watch.take();
        lookAgain();
        if (!look)
            return false;
        const LookSays says = reading(*look, !m_toc.isEmpty());
        if (says == LookSays::Gone) {
            lose();
            return true;
        }
        if (says != LookSays::Changed)
            return false;
    }
    m_changePending = false;
    startOpening();
    return false;
}

CdDrive::Status CdioDrive::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

DiscToc CdioDrive::toc() const
{
    std::lock_guard lock(m_mutex);
    return m_toc;
}

bool CdioDrive::isOpeningDisc() const
{
    // Asked at PLAY, which must not wait for a read of the drive in progress.
    return m_openingNow;
}

bool CdioDrive::spinsDown() const
{
    std::lock_guard lock(m_mutex);
    return m_disc && !m_isImage;
}

void CdioDrive::setSpeedOnce()
{
    if (m_speedSet || m_isImage)
        return;
    if (ParanoiaReader* paranoia = m_disc->paranoia())
        paranoia->setSpeed(readSpeed);
    else
        cdio_set_speed(m_disc->cdio(), readSpeed);
    m_speedSet = true;
}

void CdioDrive::startReading(int lsn, bool soon)
{
    std::lock_guard lock(m_mutex);
    if (!m_disc || !m_disc->isOpen() || m_hung)
        return;
    setSpeedOnce();
    // Reading on from where the last read ended keeps paranoia's alignment: a run that goes on
    // from the disc's opening in memory joins it seamlessly, also on a drive that jitters.
    ParanoiaReader* paranoia = m_disc->paranoia();
    if (paranoia && lsn != m_nextLsn) {
        applyChecking(*paranoia);
        paranoia->seek(lsn, soon);
        m_ahead.clear();
        m_lastRead.clear();
    }
    m_nextLsn = lsn;
}

void CdioDrive::startReadingAfter(int lsn, const char* held)
{
    std::unique_lock lock(m_mutex);
    if (m_hung)
        return;
    ParanoiaReader* paranoia = m_disc && m_disc->isOpen() ? m_disc->paranoia() : nullptr;
    const size_t heldBytes = size_t(joinSectors) * CDIO_CD_FRAMESIZE_RAW;
    const bool readsOn = lsn == m_nextLsn && m_lastRead.size() == heldBytes &&
                         std::equal(m_lastRead.begin(), m_lastRead.end(), held);
    if (!paranoia || (readsOn && m_applied == m_checking) || lsn <= joinSectors) {
        lock.unlock();
        startReading(lsn, false);
        return;
    }
    setSpeedOnce();
    joinAt(*paranoia, lsn, held);
}

void CdioDrive::applyChecking(ParanoiaReader& paranoia)
{
    if (m_applied == m_checking)
        return;
    paranoia.setOverlapOnly(m_checking == Checking::Overlap);
    m_applied = m_checking;
    qCDebug(lcCdAudio, "Drive: %s",
            m_checking == Checking::Overlap ? "checking reads by their overlap alone"
                                            : "verifying reads fully");
}

bool CdioDrive::joinAt(ParanoiaReader& paranoia, int lsn, const char* held)
{
    using CdAudioFormat::bytesPerFrame;
    using CdAudioFormat::framesPerSector;
    const size_t heldBytes = size_t(joinSectors) * CDIO_CD_FRAMESIZE_RAW;
    const std::vector<char> kept(held, held + heldBytes); // `held` may be m_lastRead
    applyChecking(paranoia);
    // Read from a little before the join, and go on from where that reading repeats what is held.
    // Its first sector, the one paranoia finds hardest to place right after a seek, is only a
    // lead-in; one it gives up on is its best guess, which may still line up.
    const int from = lsn - joinSectors - 1;
    paranoia.seek(from, false);
    m_ahead.clear();
    m_lastRead.clear();
    m_nextLsn = -1; // until lined up: a read from here seeks afresh
    std::vector<char> fresh(size_t(joinSectors + 2) * CDIO_CD_FRAMESIZE_RAW);
    for (int i = 0; i < joinSectors + 2; ++i) {
        if (!paranoia.readSector(fresh.data() + i * CDIO_CD_FRAMESIZE_RAW, m_abandoned) &&
            m_abandoned && m_abandoned())
            return false; // given up: the run is gone
        if (paranoia.transportFailed() || paranoia.notReady()) {
            m_transportFailed = true; // the read that follows answers at once
            m_notReady = paranoia.notReady();
            return false;
        }
    }
    const char* read = fresh.data() + CDIO_CD_FRAMESIZE_RAW; // from lsn - joinSectors
    const std::optional<int> shift =
        JoinAlignment::shiftFrames(kept.data(), joinSectors, read, joinSectors + 1);
    const int skip = joinSectors * int(framesPerSector) - shift.value_or(0);
    const char* end = fresh.data() + fresh.size();
    m_ahead.assign(read + size_t(skip) * bytesPerFrame, end);
    m_lastRead = kept;
    m_nextLsn = lsn;
    qCDebug(lcCdAudio, "Drive: reading from sector %d joined %d frames late", lsn,
            shift.value_or(0));
    if (!shift)
        qCWarning(lcCdAudio,
                  "Drive: the reading from sector %d does not line up with the audio "
                  "before it",
                  lsn);
    return true;
}

bool CdioDrive::readAhead(ParanoiaReader& paranoia, int& lost)
{
    const size_t size = m_ahead.size();
    m_ahead.resize(size + CDIO_CD_FRAMESIZE_RAW);
    if (paranoia.readSector(m_ahead.data() + size, m_abandoned))
        return true;
    ++lost;
    return false;
}

void CdioDrive::setChecking(Checking checking)
{
    std::lock_guard lock(m_mutex);
    m_checking = checking;
}

void CdioDrive::setAbandonCheck(std::function<bool()> abandoned)
{
    std::lock_guard lock(m_mutex);
    m_abandoned = std::move(abandoned);
}

std::optional<CdDrive::ReadResult> CdioDrive::readSectors(ParanoiaReader& paranoia, int lsn,
                                                          int sectors, char* dest, int& lost)
{
    const size_t joinBytes = size_t(joinSectors) * CDIO_CD_FRAMESIZE_RAW;
    const int end = audioEndFrom(lsn);
    for (int i = 0; i < sectors; ++i) {
        // Each sector may cost paranoia a whole verified step of reading.
        if (i > 0 && m_abandoned && m_abandoned()) {
            m_nextLsn = -1;
            return ReadResult::Ok;
        }
        char* sector = dest + i * CDIO_CD_FRAMESIZE_RAW;
        if (lsn + i == end - tailSectors) {
            // What the reading gave just before: the last read's end, then this one's.
            std::vector<char> before = m_lastRead;
            JoinAlignment::keepEnd(before, dest, size_t(i) * CDIO_CD_FRAMESIZE_RAW, joinBytes);
            if (before.size() == joinBytes)
                readTail(paranoia, end, before.data());
        }
        bool read = true;
        if (m_ahead.empty()) {
            read = paranoia.readSector(sector, m_abandoned);
            lost += read ? 0 : 1;
        } else {
            // Past the audio's end paranoia reads nothing: what the reading still needs there
            // (it runs a few samples off the sectors) lies in the silence after the disc.
            while (read && m_ahead.size() < size_t(CDIO_CD_FRAMESIZE_RAW)) {
                if (paranoia.nextSector() >= end)
                    m_ahead.resize(CDIO_CD_FRAMESIZE_RAW);
                else
                    read = readAhead(paranoia, lost);
            }
            std::copy_n(m_ahead.begin(), CDIO_CD_FRAMESIZE_RAW, sector);
            m_ahead.erase(m_ahead.begin(), m_ahead.begin() + CDIO_CD_FRAMESIZE_RAW);
        }
        if (paranoia.transportFailed() || paranoia.notReady()) {
            // Paranoia's place is lost with the block: it seeks afresh when read again.
            m_notReady = paranoia.notReady();
            m_nextLsn = -1;
            m_ahead.clear();
            m_lastRead.clear();
            return ReadResult::TryAgain;
        }
        if (paranoia.driveGone() || paranoia.discChanged())
            break; // the rest would fail at once
        if (!read && m_abandoned && m_abandoned()) {
            m_nextLsn = -1;
            return ReadResult::Ok; // given up, not lost
        }
    }
    return std::nullopt;
}

int CdioDrive::firstAudioLsn() const
{
    for (const DiscToc::Track& track : m_toc.tracks)
        if (track.audio)
            return track.startLsn;
    return 0;
}

int CdioDrive::audioEndFrom(int lsn) const
{
    using CdAudioFormat::framesPerSector;
    if (m_toc.tracks.empty())
        return m_toc.leadOutLsn;
    // Neighbouring audio tracks are read on into each other.
    const int last = int(m_toc.tracks.size()) - 1;
    int index = m_toc.trackIndexAt(int64_t(lsn) * framesPerSector);
    while (index < last && m_toc.tracks[index + 1].audio &&
           m_toc.trackEndFrame(index) == m_toc.tracks[index + 1].startLsn * framesPerSector)
        ++index;
    return int(m_toc.trackEndFrame(index) / framesPerSector);
}

void CdioDrive::startAtFirstSound(ParanoiaReader& paranoia, int& lost)
{
    // Paranoia keeps a run of reads in line with its first, and a jittering drive's first read
    // from the disc's first sector may start in the pregap's silence before it: the whole reading
    // would then run that late, and the disc's last samples would fall past its end.
    if (!readAhead(paranoia, lost))
        return; // not placed: read again, or its best guess
    const auto silent = [this](int frame) {
        const auto at = m_ahead.begin() + frame * CdAudioFormat::bytesPerFrame;
        return std::all_of(at, at + CdAudioFormat::bytesPerFrame, [](char b) { return b == 0; });
    };
    int frames = 0;
    while (frames < leadInFramesAtMost && silent(frames))
        ++frames;
    if (frames == 0 || frames == leadInFramesAtMost)
        return;
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + frames * CdAudioFormat::bytesPerFrame);
    qCDebug(lcCdAudio, "Drive: the disc's first sound comes %d frames into its reading", frames);
}

void CdioDrive::readTail(ParanoiaReader& paranoia, int end, const char* before)
{
    // Paranoia places each read by what it overlaps, and the disc's last sectors have nothing
    // after them: its reading often ends short of them, in silence where the disc still sounds.
    // They are read here by plain reads from `joinSectors` before them, each lined up with the
    // reading there as a join is. A read that ends before the reading does (jittered early)
    // counts only where it ran on into the silence after the disc. Two that agree are taken;
    // else the first that lined up, unverified; else, or where the drive could not read them,
    // paranoia's reading. (A drive that answers from its cache may give one read twice, which
    // then agrees with itself.)
    using CdAudioFormat::bytesPerFrame;
    using CdAudioFormat::framesPerSector;
    constexpr int rawSectors = joinSectors + tailSectors;
    const int tailFrames = tailSectors * int(framesPerSector);
    const int rawFrames = rawSectors * int(framesPerSector);
    std::vector<char> raw(size_t(rawFrames) * bytesPerFrame);
    // The last read that gave nothing, and how many times in a row it came again.
    std::vector<char> unused;
    int repeated = 0;
    std::vector<std::vector<char>> taken;
    for (int attempt = 0; attempt < tailReads; ++attempt) {
        if ((m_abandoned && m_abandoned()) ||
            !paranoia.readRaw(end - rawSectors, rawSectors, raw.data(), m_abandoned))
            return;
        const std::optional<int> shift =
            JoinAlignment::shiftFrames(before, joinSectors, raw.data(), rawSectors);
        // Read frame i holds the reading's frame i + shift from `before` on.
        const int from = joinSectors * int(framesPerSector) - shift.value_or(0);
        const int frames = std::min(tailFrames, rawFrames - from);
        const auto last = raw.end() - bytesPerFrame;
        if (!shift ||
            (frames < tailFrames && std::any_of(last, raw.end(), [](char b) { return b != 0; }))) {
            // A drive that gives such a read again and again (it does not jitter, or answers
            // from its cache) has nothing more to give; a jittering one hardly ever does.
            repeated = raw == unused ? repeated + 1 : 0;
            if (repeated == 2)
                break;
            unused = raw;
            continue;
        }
        std::vector<char> tail(size_t(tailFrames) * bytesPerFrame);
        std::copy_n(raw.begin() + from * bytesPerFrame, frames * bytesPerFrame, tail.begin());
        if (std::find(taken.begin(), taken.end(), tail) != taken.end()) {
            qCDebug(lcCdAudio, "Drive: the disc's last sectors agreed in read %d", attempt + 1);
            m_ahead = std::move(tail);
            return;
        }
        taken.push_back(std::move(tail));
    }
    if (taken.empty())
        return;
    qCWarning(lcCdAudio,
              "Drive: the disc's last %d sectors before sector %d are read once, unverified",
              tailSectors, end);
    m_ahead = std::move(taken.front());
}

CdDrive::ReadResult CdioDrive::read(int lsn, int sectors, char* dest)
{
    std::lock_guard lock(m_mutex);
    if (m_hung)
        return ReadResult::DriveGone;
    const auto began = std::chrono::steady_clock::now();
    const ReadResult result = readLocked(lsn, sectors, dest);
    if (result == ReadResult::TryAgain)
        return failedRead(began);
    m_failingSince.reset();
    m_failing = false;
    return result;
}

CdDrive::ReadResult CdioDrive::failedRead(std::chrono::steady_clock::time_point began)
{
    if (!m_failingSince)
        m_failingSince = began;
    m_failing = true;
    const auto failing = std::chrono::steady_clock::now() - *m_failingSince;
    if (failing < givingUpAfter)
        return ReadResult::TryAgain;
    qCWarning(
        lcCdAudio, "Drive: %s %s for %lld s; taken as gone until it answers again",
        qPrintable(m_openPath), m_notReady ? "has not been ready" : "has not answered",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(failing).count()));
    m_failingSince.reset();
    m_failing = false;
    m_hung = true;
    m_hungSeen = false;
    m_nextLsn = -1;
    m_ahead.clear();
    m_lastRead.clear();
    return ReadResult::DriveGone;
}

CdDrive::ReadResult CdioDrive::readLocked(int lsn, int sectors, char* dest)
{
    if (!m_disc || !m_disc->isOpen())
        return ReadResult::NoDisc;
    if (std::exchange(m_transportFailed, false))
        return ReadResult::TryAgain;
    CdIo_t* cdio = m_disc->cdio();
    ParanoiaReader* paranoia = m_disc->paranoia();
    int lost = 0;
    if (paranoia) {
        if (lsn != m_nextLsn) {
            applyChecking(*paranoia);
            paranoia->seek(lsn, true);
            m_ahead.clear();
            m_lastRead.clear();
        } else if (m_applied != m_checking) {
            // Paranoia changes its checking only at a seek: read on from what was read, joined.
            const bool joins = lsn > joinSectors &&
                               m_lastRead.size() == size_t(joinSectors) * CDIO_CD_FRAMESIZE_RAW;
            if (joins && !joinAt(*paranoia, lsn, m_lastRead.data())) {
                m_nextLsn = -1;
                // Given up, not lost; or the drive's transport failed, to be asked again.
                return std::exchange(m_transportFailed, false) ? ReadResult::TryAgain
                                                               : ReadResult::Ok;
            }
            if (!joins) {
                applyChecking(*paranoia);
                paranoia->seek(lsn, false);
                m_ahead.clear();
                m_lastRead.clear();
            }
        }
        const bool fromFirst = lsn == firstAudioLsn() && m_ahead.empty() && m_lastRead.empty();
        if (fromFirst)
            startAtFirstSound(*paranoia, lost);
        std::optional<ReadResult> ended = readSectors(*paranoia, lsn, sectors, dest, lost);
        // Paranoia places a jittering drive's reads by what they overlap, and the disc's first
        // audio sector has nothing before it: a read from there that it could not place is made
        // afresh, with the drive's next jitter, before anything counts as lost.
        for (int again = 0;
             !ended && lost > 0 && lsn == firstAudioLsn() && again < firstSectorRetries &&
             !paranoia->driveGone() && !paranoia->discChanged();
             ++again) {
            paranoia->seek(lsn, false);
            m_ahead.clear();
            m_lastRead.clear();
            lost = 0;
            if (fromFirst)
                startAtFirstSound(*paranoia, lost);
            ended = readSectors(*paranoia, lsn, sectors, dest, lost);
        }
        if (ended)
            return *ended;
    } else {
        if (cdio_read_audio_sectors(cdio, dest, lsn, sectors) != DRIVER_OP_SUCCESS) {
            std::memset(dest, 0, size_t(sectors) * CDIO_CD_FRAMESIZE_RAW);
            lost = sectors;
        }
    }
    if (lost > 0 && !m_isImage) {
        // Gone or changed is no unreadable sector: the device looks again at its next poll.
        int changed = 0;
        if (paranoia)
            changed = paranoia->driveGone() ? -1 : paranoia->discChanged() ? 1 : 0;
        else if (changed = cdio_get_media_changed(cdio); changed < 0)
            changed = errno == ENODEV || errno == ENXIO ? -1 : 0;
        if (changed != 0) {
            m_nextLsn = -1;
            m_ahead.clear();
            m_lastRead.clear();
            if (changed < 0) {
                m_gone = true;
                return ReadResult::DriveGone;
            }
            m_changePending = true; // for the next poll, which would no longer see it
            return ReadResult::NoDisc;
        }
    }
    m_nextLsn = lsn + sectors;
    JoinAlignment::keepEnd(m_lastRead, dest, size_t(sectors) * CDIO_CD_FRAMESIZE_RAW,
                           size_t(joinSectors) * CDIO_CD_FRAMESIZE_RAW);
    if (lost == 0)
        return ReadResult::Ok;
    // An image has no scratches: a sector it cannot give is past the end of its data.
    if (m_isImage)
        return ReadResult::EndOfData;
    // Played as silence or paranoia's best guess; not an error of the device, but worth a line.
    m_unreadable += lost;
    qCWarning(lcCdAudio, "Drive: %d unreadable sectors from sector %d (%d on this disc)", lost, lsn,
              m_unreadable);
    return ReadResult::Unreadable;
}
