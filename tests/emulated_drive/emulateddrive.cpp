// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulateddrive.h"

#include "nextsymbol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/scsi.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {
// Plays a CD-ROM drive: it answers opens, stats, ioctls and SCSI packets from a disc description
// that comes from a file or from insert(). open() hands out descriptors marked with the current
// plugging number, and ioctl() turns away those whose number is out of date. Both take m_mutex and
// call refresh() first, so an edited description takes effect at the next request.
// CDROM_SEND_PACKET goes on to packet(), whose handlers return a Sense that complete() turns into
// the result of the ioctl. Waits happen with the mutex held, so the drive does one thing at a
// time.
constexpr int sectorBytes = 2352;
constexpr int framesPerSecond = 75;
// Minute/second/frame addresses start two seconds, 150 frames, before sector 0.
constexpr int leadIn = 150;
constexpr int kilobytesPerX = 176; // SET CD SPEED counts in kB/s
constexpr int scsiCdromMajor = 11;
// open() refuses descriptors from this number up, because the number is the index into m_fds.
constexpr int maxFds = 4096;

// The monotonic clock keeps a change of the wall clock from faking or hiding a spin-down in
// readCd().
double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void putBe32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

void putBe16(uint8_t* p, unsigned value)
{
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

// Sector 0 becomes 00:02:00. Sector 10000 is frame 10150 and becomes 02:15:25: 2 minutes take 9000
// frames, 15 seconds 1125, and 25 are left.
cdrom_msf0 toMsf(int lsn)
{
    const int frames = lsn + leadIn;
    cdrom_msf0 msf{};
    msf.minute = uint8_t(frames / (60 * framesPerSecond));
    msf.second = uint8_t(frames / framesPerSecond % 60);
    msf.frame = uint8_t(frames % framesPerSecond);
    return msf;
}

// Both forms fill four bytes: a big-endian sector number, or a zero byte followed by minute,
// second and frame.
void putAddress(uint8_t* p, int lsn, bool msf)
{
    if (!msf) {
        putBe32(p, uint32_t(lsn));
        return;
    }
    const cdrom_msf0 m = toMsf(lsn);
    p[0] = 0;
    p[1] = m.minute;
    p[2] = m.second;
    p[3] = m.frame;
}

// Copies what fits of an answer into the caller's buffer, as a drive cuts it at the allocation
// length.
void deliver(const std::vector<uint8_t>& answer, uint8_t* buffer, unsigned length)
{
    if (buffer)
        std::memcpy(buffer, answer.data(), std::min<size_t>(answer.size(), length));
}
} // namespace

// The environment is read once, at the first call; later changes to it have no effect. The result
// is null when the variable is unset, empty or holds nothing but colons, so callers have to check
// it.
EmulatedDrive* EmulatedDrive::instance()
{
    // Left alive on purpose: threads and other libraries' exit handlers may still close or
    // query the drive while static objects are destroyed.
    static EmulatedDrive* const drive = []() -> EmulatedDrive* {
        // Paths separated by colons: the first is where the drive is unless its description says
        // otherwise.
        const char* value = std::getenv("BROLT_EMULATED_DRIVE");
        if (!value || !*value)
            return nullptr;
        std::vector<std::string> paths;
        // Empty pieces are dropped: "/dev/sr0::/dev/sr1" gives two paths. The step skips the colon
        // only where there is one, so the loop stops on the terminating zero.
        for (const char* p = value; *p;) {
            const char* end = std::strchr(p, ':');
            const size_t length = end ? size_t(end - p) : std::strlen(p);
            if (length > 0)
                paths.emplace_back(p, length);
            p += length + (end ? 1 : 0);
        }
        if (paths.empty())
            return nullptr;
        const char* disc = std::getenv("BROLT_EMULATED_DRIVE_DISC");
        const char* log = std::getenv("BROLT_EMULATED_DRIVE_LOG");
        return new EmulatedDrive(std::move(paths), disc ? disc : "", log ? log : "");
    }();
    return drive;
}

// Members are initialized in the order of their declaration, and m_log is given m_open, so m_open
// has to be declared before it.
EmulatedDrive::EmulatedDrive(std::vector<std::string> paths, std::string discPath,
                             const std::string& logPath)
    : m_paths(std::move(paths)), m_discPath(std::move(discPath)),
      m_open(nextSymbol<int(const char*, int, ...)>("open")),
      m_stat(nextSymbol<int(const char*, struct stat*)>("stat")), m_log(logPath, m_open)
{
}

// True for each path the drive was given, whether or not it is there now; isAt() tells where it
// is.
bool EmulatedDrive::isPath(const char* path) const
{
    return path && std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
}

// Relies on m_paths holding at least one entry, which instance() checks before it creates the
// drive. It reads m_disc, so the caller holds m_mutex.
const std::string& EmulatedDrive::node() const
{
    return m_disc.node.empty() ? m_paths.front() : m_disc.node;
}

bool EmulatedDrive::isAt(const char* path)
{
    // A look at the node never waits for a command the drive is busy with, as the kernel's does
    // not (the player looks from its window's thread while it reads): meanwhile the node is
    // where the last look found it.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    // m_nodeSeen needs a mutex of its own because a caller that failed to get m_mutex still reads
    // it.
    std::lock_guard seen(m_nodeMutex);
    if (lock.owns_lock()) {
        refresh();
        // An empty string stands for an unplugged drive and matches no path.
        m_nodeSeen = m_disc.plugged ? node() : std::string();
    }
    return !m_nodeSeen.empty() && m_nodeSeen == path;
}

// A slot in m_fds holds the plugging number its descriptor was opened under, and 0 if the
// descriptor is not the drive's. A plugging number must therefore never be 0.
bool EmulatedDrive::owns(int fd) const
{
    return fd >= 0 && fd < maxFds && m_fds[size_t(fd)].load() != 0;
}

int EmulatedDrive::open(const char* path, int flags)
{
    std::lock_guard lock(m_mutex);
    refresh();
    // Only the node where the drive is now can be opened; its other paths fail as missing files
    // do.
    if (!m_disc.plugged || node() != path) {
        m_log.write("open %s: no such node", path);
        errno = ENOENT;
        return -1;
    }
    m_log.write("open flags=0x%x", unsigned(flags));
    // Without O_NONBLOCK the sr driver refuses a drive with nothing to read.
    if (!(flags & O_NONBLOCK) && !m_disc.hasDisc()) {
        errno = ENOMEDIUM;
        return -1;
    }
    // A real descriptor on /dev/null reserves the number in the process, so no other open can be
    // given it while it is in use. Of the caller's flags only O_CLOEXEC matters for it.
    const int fd = m_open("/dev/null", O_RDONLY | (flags & O_CLOEXEC));
    if (fd < 0)
        return -1;
    if (fd >= maxFds) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    // The mark ties the descriptor to this plugging: once m_plugging moves on, ioctl() answers
    // ENODEV on it.
    m_fds[size_t(fd)] = m_plugging.load();
    return fd;
}

// Only removes the mark; closing the descriptor is left to the caller. The mark has to go before
// the number is free again, or a file opened under the same number would be taken for the drive.
// The log line waits for m_mutex, and so for a command in progress.
void EmulatedDrive::forget(int fd)
{
    if (owns(fd)) {
        m_fds[size_t(fd)] = 0;
        std::lock_guard lock(m_mutex);
        m_log.write("close");
    }
}

// Reports a block device with the SCSI CD-ROM major number. The device and inode numbers are the
// same as in the statx form below, so both calls identify one and the same node.
void EmulatedDrive::describe(struct stat* out) const
{
    *out = {};
    out->st_mode = S_IFBLK | 0660;
    out->st_rdev = makedev(scsiCdromMajor, 0);
    out->st_dev = makedev(0, 5);
    out->st_ino = 0x5c0d;
    out->st_nlink = 1;
    out->st_blksize = 2048;
}

void EmulatedDrive::describe(struct statx* out) const
{
    *out = {};
    out->stx_mask = STATX_BASIC_STATS;
    out->stx_mode = S_IFBLK | 0660;
    out->stx_rdev_major = scsiCdromMajor;
    out->stx_rdev_minor = 0;
    out->stx_dev_major = 0;
    out->stx_dev_minor = 5;
    out->stx_ino = 0x5c0d;
    out->stx_nlink = 1;
    out->stx_blksize = 2048;
}

void EmulatedDrive::refresh()
{
    // Without a description file the disc is the one put in through insert().
    if (m_discPath.empty())
        return;
    struct stat now
    {
    };
    const bool exists = m_stat(m_discPath.c_str(), &now) == 0;
    // Size, inode and modification time to the nanosecond all have to match. The inode catches a
    // file that was replaced by another of equal size.
    if (exists && now.st_size == m_discSize && now.st_ino == m_discInode &&
        now.st_mtim.tv_sec == m_discTime.tv_sec && now.st_mtim.tv_nsec == m_discTime.tv_nsec)
        return;
    // A size of -2 records that the file was already missing last time, so its absence is adopted
    // once and not at every request.
    if (!exists && m_discSize == -2)
        return;
    m_discSize = exists ? now.st_size : -2;
    m_discInode = exists ? now.st_ino : 0;
    m_discTime = exists ? now.st_mtim : timespec{};
    // A missing file counts as a plugged-in drive with an empty tray. adopt() clears the CD-Text,
    // so loadCdText() has to come after it.
    adopt(exists ? DiscDescription::read(m_discPath) : DiscDescription());
    loadCdText();
}

void EmulatedDrive::insert(const DiscDescription& disc, std::vector<uint8_t> cdText)
{
    std::lock_guard lock(m_mutex);
    // adopt() empties m_cdText, so the new CD-Text is stored afterwards.
    adopt(disc);
    m_cdText = std::move(cdText);
}

// Makes a description the current one; the caller holds m_mutex. Everything that compares old with
// new has to run before m_disc is overwritten.
void EmulatedDrive::adopt(DiscDescription next)
{
    // The first description is the state the drive starts in, so it raises neither a plugging step
    // nor a media change.
    const bool first = !m_loaded;
    m_loaded = true;
    const std::string nextNode = next.node.empty() ? m_paths.front() : next.node;
    // Unplugging, plugging in and moving to another node each count as one step. A descriptor
    // opened under number 1 is dead at 2 after unplugging and still dead at 3 when the drive is
    // back.
    if (!first && (next.plugged != m_disc.plugged || nextNode != node())) {
        // The kernel takes the device away: what was opened on it stays dead when it comes back.
        ++m_plugging;
        if (next.plugged)
            m_log.write("plugged in at %s", nextNode.c_str());
        else
            m_log.write("unplugged");
    }
    const bool changed = !next.sameDisc(m_disc);
    const bool unnoticed = next.unnoticed;
    m_disc = std::move(next);
    if (m_audioFd >= 0)
        ::close(m_audioFd);
    // Opened anew for each description, even with the same path. At -1, for no path or a failed
    // open, readCd() delivers silence.
    m_audioFd =
        m_disc.audioPath.empty() ? -1 : m_open(m_disc.audioPath.c_str(), O_RDONLY | O_CLOEXEC);
    m_cdText.clear();
    // Reseeding makes the jitter and the wrong bytes repeat for the same sequence of reads.
    m_random.seed(m_disc.seed);
    m_log.write("description %s%s", m_disc.hasDisc() ? "disc" : "empty", changed ? " changed" : "");
    // A description that alters only timings or errors keeps the head position, the speed and the
    // record of sectors already served wrong.
    if (changed) {
        m_servedWrong.clear();
        m_speed = 0;
        m_head = 0;
        if (!first && unnoticed) {
            m_log.write("change unnoticed");
        } else if (!first) {
            // The flag and the event are separate: CDROM_MEDIA_CHANGED clears the one and
            // eventStatus() the other, so asking through one way does not use up the other.
            m_mediaChanged = true;
            m_event = m_disc.hasDisc() ? 2 : 3; // new media, media removal
        }
    }
}

// Keeps the file's bytes as they are; readToc() puts them behind its four-byte header. Without a
// path or a readable file m_cdText stays empty, and the drive then refuses the CD-Text request.
void EmulatedDrive::loadCdText()
{
    m_cdText.clear();
    if (m_disc.cdTextPath.empty())
        return;
    const int fd = m_open(m_disc.cdTextPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    uint8_t chunk[4096];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        m_cdText.insert(m_cdText.end(), chunk, chunk + got);
    ::close(fd);
}

// The time scale shortens or stretches every wait: at 0.1 a wait of 200 ms takes 20 ms, and at the
// default of 0 nothing waits. It sleeps while the caller holds m_mutex, so other requests queue up
// behind it.
void EmulatedDrive::waitFor(double milliseconds)
{
    const double scaled = milliseconds * m_disc.timeScale;
    if (scaled > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(scaled));
}

// NOT READY, medium not present; the last byte tells an open tray from a closed one.
EmulatedDrive::Sense EmulatedDrive::noDiscSense() const
{
    return {0x02, 0x3a, uint8_t(m_disc.state == DiscDescription::State::TrayOpen ? 0x02 : 0x01)};
}

// The descriptor is used as an index without a check, so callers must have asked owns() first. The
// checks run in order of how much is broken: a drive that is gone, then a failing transport, then
// a disc that is not ready.
int EmulatedDrive::ioctl(int fd, unsigned long request, void* arg)
{
    std::lock_guard lock(m_mutex);
    refresh();
    if (m_fds[size_t(fd)].load() != m_plugging.load()) {
        m_log.write("gone: ioctl 0x%lx", request);
        errno = ENODEV;
        return -1;
    }
    waitFor(m_disc.answerMs);
    // The excepted requests still get their usual answers while the transport fails; the
    // media-change flag does so after a wait of its own.
    if (!m_disc.transport.empty() && request != CDROM_MEDIA_CHANGED &&
        request != CDROM_GET_CAPABILITY && request != SCSI_IOCTL_GET_BUS_NUMBER &&
        request != SCSI_IOCTL_GET_IDLUN)
        return transportFailure(request, arg);
    if (!m_disc.transport.empty() && request == CDROM_MEDIA_CHANGED) {
        // The kernel asks the drive itself (TEST UNIT READY) before it answers this one, and
        // waits out the failing transport's time as any command does.
        waitFor(m_disc.transportMs);
        m_log.write("media changed asked through the failing transport");
    }
    const bool disc = m_disc.hasDisc();
    // Packets and CDROM_DRIVE_STATUS are not listed because they deal with notReady themselves, in
    // packet() and further down.
    if (m_disc.notReady && disc &&
        (request == CDROMREADTOCHDR || request == CDROMREADTOCENTRY ||
         request == CDROMMULTISESSION)) {
        m_log.write("not ready: ioctl 0x%lx", request);
        errno = EIO; // the sr driver's answer to a check condition
        return -1;
    }
    switch (request) {
    case CDROMREADTOCHDR: {
        m_log.write("toc header");
        if (!disc) {
            errno = ENOMEDIUM; // as the sr driver answers an empty or open tray
            return -1;
        }
        auto* header = static_cast<cdrom_tochdr*>(arg);
        // The tracks are sorted by number, so the first and last entries hold the lowest and
        // highest.
        header->cdth_trk0 = uint8_t(m_disc.tracks.front().number);
        header->cdth_trk1 = uint8_t(m_disc.tracks.back().number);
        return 0;
    }
    case CDROMREADTOCENTRY: {
        auto* entry = static_cast<cdrom_tocentry*>(arg);
        m_log.write("toc entry %d", entry->cdte_track);
        if (!disc) {
            errno = ENOMEDIUM;
            return -1;
        }
        // The lead-out is the starting assumption, and a real track replaces both values. It takes
        // over only the data bit of the last track, not its copy or pre-emphasis bits.
        int lsn = m_disc.leadOutLsn;
        int control = m_disc.tracks.back().control & 0x4;
        if (entry->cdte_track != CDROM_LEADOUT) {
            const DiscDescription::Track* track = m_disc.track(entry->cdte_track);
            if (!track) {
                errno = EINVAL;
                return -1;
            }
            lsn = track->startLsn;
            control = track->control;
        }
        entry->cdte_adr = 1;
        entry->cdte_ctrl = uint8_t(control & 0xf);
        entry->cdte_datamode = (control & 0x4) ? 1 : 0;
        if (entry->cdte_format == CDROM_MSF)
            entry->cdte_addr.msf = toMsf(lsn);
        else
            entry->cdte_addr.lba = lsn;
        return 0;
    }
    case CDROMMULTISESSION: {
        auto* session = static_cast<cdrom_multisession*>(arg);
        m_log.write("multisession");
        if (!disc) {
            errno = ENOMEDIUM;
            return -1;
        }
        const int start = m_disc.lastSessionStart();
        // A start of 0 means a single session, so the flag is set only when a later session
        // exists.
        session->xa_flag = start > 0 ? 1 : 0;
        if (session->addr_format == CDROM_MSF)
            session->addr.msf = toMsf(start);
        else
            session->addr.lba = start;
        return 0;
    }
    case CDROM_MEDIA_CHANGED: {
        const bool changed = m_mediaChanged;
        // Reading the flag clears it, and all descriptors share it: the first to ask sees the
        // change, the next gets 0.
        m_mediaChanged = false;
        m_log.write("media changed %d", changed ? 1 : 0);
        return changed ? 1 : 0;
    }
    case CDROM_GET_CAPABILITY:
        m_log.write("capability");
        return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
               CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS |
               CDC_GENERIC_PACKET;
    case CDROM_DRIVE_STATUS:
        m_log.write("drive status");
        if (disc && m_disc.notReady)
            return CDS_DRIVE_NOT_READY;
        return disc                                               ? CDS_DISC_OK
               : m_disc.state == DiscDescription::State::TrayOpen ? CDS_TRAY_OPEN
                                                                  : CDS_NO_DISC;
    case CDROM_DISC_STATUS: {
        m_log.write("disc status");
        if (!disc)
            return CDS_NO_DISC;
        // Audio and data tracks together are a mixed disc; with one kind alone that kind decides.
        bool audio = false, data = false;
        for (const auto& t : m_disc.tracks)
            ((t.control & 0x4) ? data : audio) = true;
        return audio && data ? CDS_MIXED : data ? CDS_DATA_1 : CDS_AUDIO;
    }
    case CDROM_SELECT_SPEED:
        // The argument is the speed itself, not a pointer to it.
        setSpeed(int(reinterpret_cast<intptr_t>(arg)));
        return 0;
    case CDROM_SEND_PACKET:
        return packet(static_cast<cdrom_generic_command*>(arg));
    case SCSI_IOCTL_GET_BUS_NUMBER:
        *static_cast<int*>(arg) = 0;
        return 0;
    case SCSI_IOCTL_GET_IDLUN:
        static_cast<int*>(arg)[0] = 0;
        static_cast<int*>(arg)[1] = 0;
        return 0;
    // These succeed but move nothing: the tray state changes only with the description.
    case CDROMEJECT:
    case CDROMCLOSETRAY:
    case CDROM_LOCKDOOR:
        m_log.write("tray request 0x%lx", request);
        return 0;
    default:
        m_log.write("ioctl 0x%lx unknown", request);
        errno = ENOTTY;
        return -1;
    }
}

int EmulatedDrive::transportFailure(unsigned long request, void* arg)
{
    // The sr driver turns a host status (DID_ERROR, DID_RESET, DID_TIME_OUT) into EIO once the
    // midlayer's retries are spent, with no sense data: CDROM_SEND_PACKET shows no host status.
    // A command that times out does so at the time its sender gave it, where it gave one.
    double milliseconds = m_disc.transportMs;
    // Only a packet carries a timeout and a command byte; for other requests the log shows opcode
    // 0.
    const auto* command =
        request == CDROM_SEND_PACKET ? static_cast<cdrom_generic_command*>(arg) : nullptr;
    // The timeout is divided by the time scale because waitFor() multiplies by it, so the sender's
    // timeout holds in real time. At scale 0.1 a timeout of 500 becomes 5000, and the wait is 500
    // ms again, unless transportMs is shorter. The floor of 1e-9 avoids a division by zero at
    // scale 0, where nothing waits anyway.
    if (command && m_disc.transport == "timeout" && command->timeout > 0)
        milliseconds =
            std::min(milliseconds, double(command->timeout) / std::max(m_disc.timeScale, 1e-9));
    // Logged as it is sent: a test sees a command held in the drive.
    const uint8_t opcode = command ? command->cmd[0] : 0;
    m_log.write("transport %s 0x%lx 0x%02x", m_disc.transport.c_str(), request, opcode);
    waitFor(milliseconds);
    if (request == CDROM_SEND_PACKET)
        static_cast<cdrom_generic_command*>(arg)->stat = -EIO;
    errno = EIO;
    return -1;
}

// A stored 0 means no limit was set, and readCd() then uses maxSpeed. A request for 48 on a drive
// with a maximum of 24 stores 24, while the log keeps the 48 that was asked for.
void EmulatedDrive::setSpeed(int timesOneX)
{
    m_speed = timesOneX <= 0 ? 0 : std::min(timesOneX, m_disc.maxSpeed);
    m_log.write("speed %d", timesOneX);
}

int EmulatedDrive::packet(cdrom_generic_command* command)
{
    const uint8_t* cdb = command->cmd;
    auto* buffer = static_cast<uint8_t*>(static_cast<void*>(command->buffer));
    const unsigned length = command->buflen;
    Sense sense;
    const bool disc = m_disc.hasDisc();
    // Commands outside this list, such as INQUIRY or SET CD SPEED, are answered even while the
    // disc is not ready.
    const bool aboutTheDisc = cdb[0] == 0x00 || cdb[0] == 0x25 || cdb[0] == 0x43 || cdb[0] == 0xbe;
    if (disc && m_disc.notReady && aboutTheDisc) {
        m_log.write("not ready: command 0x%02x", cdb[0]);
        return complete(command, {0x02, 0x04, 0x01}); // in the process of becoming ready
    }
    switch (cdb[0]) {
    case 0x00: // TEST UNIT READY
        m_log.write("test unit ready");
        if (!disc)
            sense = noDiscSense();
        break;
    case 0x12: // INQUIRY
        m_log.write("inquiry");
        sense = inquiry(buffer, length);
        break;
    case 0x1b: // START STOP UNIT
    case 0x1e: // PREVENT ALLOW MEDIUM REMOVAL
        m_log.write("tray command 0x%02x", cdb[0]);
        break;
    case 0x25: // READ CAPACITY
        m_log.write("read capacity");
        sense = disc ? readCapacity(buffer, length) : noDiscSense();
        break;
    case 0x43: // READ TOC/PMA/ATIP
        sense = readToc(cdb, buffer, length);
        break;
    case 0x4a: // GET EVENT STATUS NOTIFICATION
        sense = eventStatus(buffer, length);
        break;
    case 0xbb: { // SET CD SPEED
        const unsigned kilobytes = unsigned(cdb[2]) << 8 | cdb[3];
        // 0xffff asks for full speed, which is 0 here. Other values are rounded to whole
        // multiples: 706 kB/s gives 4.
        const int x = kilobytes == 0xffff ? 0 : int(std::lround(double(kilobytes) / kilobytesPerX));
        m_log.write("set cd speed %u kB/s", kilobytes);
        // A low request such as 50 kB/s rounds to 0, which setSpeed() would take as full speed, so
        // it is raised to 1.
        setSpeed(x == 0 && kilobytes != 0xffff ? 1 : x);
        break;
    }
    case 0xbe: // READ CD
        sense = readCd(cdb, buffer, length);
        break;
    default:
        m_log.write("command 0x%02x unknown", cdb[0]);
        sense = {0x05, 0x20, 0x00}; // invalid command operation code
        break;
    }
    return complete(command, sense);
}

// The single exit for packet commands: status, sense data, errno and return value are set together
// here, so handlers only return a Sense.
int EmulatedDrive::complete(cdrom_generic_command* command, Sense sense)
{
    if (sense.ok()) {
        command->stat = 0;
        return 0;
    }
    m_log.write("sense %02x/%02x/%02x", sense.key, sense.asc, sense.ascq);
    if (command->sense) {
        // Fixed-format sense data, the 18 bytes libcdio keeps.
        uint8_t bytes[18] = {};
        bytes[0] = 0x70;
        bytes[2] = sense.key;
        // Counts the bytes that follow byte 7: 8 + 10 makes the 18 sent.
        bytes[7] = 10;
        bytes[12] = sense.asc;
        bytes[13] = sense.ascq;
        std::memcpy(static_cast<void*>(command->sense), bytes, sizeof bytes);
    }
    command->stat = 2; // CHECK CONDITION
    errno = EIO;
    return -1;
}

EmulatedDrive::Sense EmulatedDrive::inquiry(uint8_t* buffer, unsigned length) const
{
    std::vector<uint8_t> answer(36, 0);
    answer[0] = 0x05; // CD/DVD device
    answer[1] = 0x80; // removable
    answer[2] = 0x05;
    answer[3] = 0x02;
    // The length counts what follows this byte: 36 - 5 = 31.
    answer[4] = 31;
    std::memcpy(&answer[8], "EMULATED", 8);
    std::memcpy(&answer[16], "TEST CD-ROM     ", 16);
    std::memcpy(&answer[32], "1.00", 4);
    deliver(answer, buffer, length);
    return {};
}

EmulatedDrive::Sense EmulatedDrive::readCapacity(uint8_t* buffer, unsigned length) const
{
    std::vector<uint8_t> answer(8, 0);
    // The answer is the address of the last sector, not the number of sectors: a lead-out at 20000
    // gives 19999.
    putBe32(&answer[0], uint32_t(m_disc.leadOutLsn - 1));
    putBe32(&answer[4], 2048);
    deliver(answer, buffer, length);
    return {};
}

EmulatedDrive::Sense EmulatedDrive::readToc(const uint8_t* cdb, uint8_t* buffer, unsigned length)
{
    const int format = cdb[2] & 0x0f;
    const bool msf = cdb[1] & 0x02;
    m_log.write("read toc format %d", format);
    if (!m_disc.hasDisc())
        return noDiscSense();
    // Four header bytes come first; their length field is filled in at the end, when the size is
    // known.
    std::vector<uint8_t> answer(4, 0);
    auto descriptor = [&](int control, int number, int lsn) {
        uint8_t d[8] = {};
        d[1] = uint8_t(0x10 | (control & 0xf));
        d[2] = uint8_t(number);
        putAddress(&d[4], lsn, msf);
        answer.insert(answer.end(), d, d + 8);
    };
    if (format == 0) {
        answer[2] = uint8_t(m_disc.tracks.front().number);
        answer[3] = uint8_t(m_disc.tracks.back().number);
        // Byte 6 is the first track wanted: 2 leaves out track 1, and 0 lists them all. The
        // lead-out follows in every case.
        for (const auto& t : m_disc.tracks)
            if (t.number >= cdb[6])
                descriptor(t.control, t.number, t.startLsn);
        descriptor(m_disc.tracks.back().control & 0x4, 0xaa, m_disc.leadOutLsn);
    } else if (format == 1) {
        int last = 1;
        for (const auto& t : m_disc.tracks)
            last = std::max(last, t.session);
        answer[2] = 1;
        answer[3] = uint8_t(last);
        // One descriptor is enough: the first track of the last session, found by the sorted
        // order.
        for (const auto& t : m_disc.tracks)
            if (t.session == last) {
                descriptor(t.control, t.number, t.startLsn);
                break;
            }
    } else if (format == 5) {
        if (m_cdText.empty())
            return {0x05, 0x24, 0x00};
        answer.insert(answer.end(), m_cdText.begin(), m_cdText.end());
    } else {
        return {0x05, 0x24, 0x00}; // invalid field in CDB
    }
    // The length leaves out its own two bytes: three tracks and the lead-out make 4 + 4 * 8 = 36
    // bytes, so 34 is stored. It is set before deliver() cuts the answer, so a caller with a short
    // buffer still learns the full size.
    putBe16(&answer[0], unsigned(answer.size() - 2));
    deliver(answer, buffer, length);
    return {};
}

EmulatedDrive::Sense EmulatedDrive::eventStatus(uint8_t* buffer, unsigned length)
{
    std::vector<uint8_t> answer(8, 0);
    putBe16(&answer[0], 6);
    answer[2] = 0x04; // media class
    answer[3] = 0x10; // media events supported
    answer[4] = m_event;
    // Bit 0 is the open tray, bit 1 a disc in the drive.
    answer[5] = uint8_t((m_disc.state == DiscDescription::State::TrayOpen ? 0x01 : 0) |
                        (m_disc.hasDisc() ? 0x02 : 0));
    m_log.write("event status event=%d status=%d", m_event, answer[5]);
    // An event is reported once, and is used up even if the caller's buffer was too short to
    // receive it.
    m_event = 0;
    deliver(answer, buffer, length);
    return {};
}

EmulatedDrive::Sense EmulatedDrive::readCd(const uint8_t* cdb, uint8_t* buffer, unsigned length)
{
    const int lsn = int(be32(cdb + 2));
    const int count = int(unsigned(cdb[6]) << 16 | unsigned(cdb[7]) << 8 | cdb[8]);
    const int type = (cdb[1] >> 2) & 0x7;
    m_log.write("read cd %d %d", lsn, count);
    if (!m_disc.hasDisc())
        return noDiscSense();
    // The buffer has to hold every sector asked for at 2352 bytes each: 27 sectors need 63504.
    if (unsigned(count) * sectorBytes > length || !buffer)
        return {0x05, 0x24, 0x00};
    // All sectors are checked before time is spent or the head moves, so a range that crosses the
    // lead-out is refused as a whole.
    for (int s = lsn; s < lsn + count; ++s) {
        if (s < 0 || s >= m_disc.leadOutLsn)
            return {0x05, 0x21, 0x00}; // logical block address out of range
        const DiscDescription::Track* track = m_disc.trackAt(s);
        // A data track is refused when the caller asks for type 0, any, or type 1, audio; naming
        // another type gets the bytes.
        if (track && (track->control & 0x4) && (type == 0 || type == 1))
            return {0x05, 0x64, 0x00}; // illegal mode for this track
    }

    // Time as the drive spends it: waking up, moving the head, then the transfer.
    const double now = monotonicSeconds();
    double ms = 0;
    if (m_disc.spinDownSeconds > 0 && now - m_lastAccess > m_disc.spinDownSeconds)
        ms += m_disc.spinUpMs;
    // Reading on from where the last read ended costs no seek. With a base of 100 ms and 0.001 ms
    // per sector, a jump of 50000 sectors takes 150 ms.
    if (lsn != m_head)
        ms += m_disc.seekBaseMs + m_disc.seekMsPerSector * std::abs(lsn - m_head);
    const int speed = m_speed > 0 ? m_speed : m_disc.maxSpeed;
    // At 1x, 75 sectors take 1000 ms; at 24x, 27 sectors take 15 ms.
    ms += 1000.0 * count / (framesPerSecond * speed);
    waitFor(ms);
    // Taken after the wait, so the idle time before a spin-down counts from the end of a read.
    m_lastAccess = monotonicSeconds();

    for (const auto& range : m_disc.unreadable)
        for (int s = lsn; s < lsn + count; ++s)
            if (range.contains(s)) {
                waitFor(m_disc.errorMs);
                m_lastAccess = monotonicSeconds();
                // The head stays at the bad sector, so a retry from the start of a longer read
                // pays for a seek again. The caller's buffer is left untouched.
                m_head = s;
                return {0x03, 0x11, 0x05}; // unrecovered read error
            }
    m_head = lsn + count;

    int shift = 0;
    if (m_disc.jitterFrames > 0)
        shift =
            std::uniform_int_distribution<int>(-m_disc.jitterFrames, m_disc.jitterFrames)(m_random);
    // One jitter step is a stereo sample of 4 bytes: a shift of 3 at sector 100 starts at 235200 +
    // 12 = 235212. The shift moves the whole read, not single sectors.
    const long long begin = static_cast<long long>(lsn) * sectorBytes + shift * 4;
    const size_t bytes = size_t(count) * sectorBytes;
    // Clearing first means that whatever the file cannot supply is already silence.
    std::memset(buffer, 0, bytes);
    if (m_audioFd >= 0) {
        // Bytes before the start of the file or past its end read as silence.
        const long long from = std::max(0LL, begin);
        // With sector 0 and a shift of -10 the read begins at -40, so 40 bytes stay silent and the
        // file is read from 0.
        const size_t skip = size_t(from - begin);
        if (skip < bytes) {
            size_t done = 0;
            // pread() may return less than asked, so it is repeated until the buffer is full; the
            // end of the file or an error ends it early and leaves the rest silent.
            while (done < bytes - skip) {
                const ssize_t got = ::pread(m_audioFd, buffer + skip + done, bytes - skip - done,
                                            off_t(from) + off_t(done));
                if (got <= 0)
                    break;
                done += size_t(got);
            }
        }
    }
    if (shift != 0)
        m_log.write("jitter %d", shift);
    // insert() succeeds only the first time a sector is seen, so a second read of it returns the
    // right bytes. The sector is overwritten after the audio was copied in, and the read still
    // reports success: only comparing reads reveals the error.
    for (const auto& range : m_disc.wrongOnce)
        for (int s = lsn; s < lsn + count; ++s)
            if (range.contains(s) && m_servedWrong.insert(s).second) {
                uint8_t* sector = buffer + size_t(s - lsn) * sectorBytes;
                for (int i = 0; i < sectorBytes; ++i)
                    sector[i] = uint8_t(m_random());
                m_log.write("wrong once %d", s);
            }
    return {};
}
