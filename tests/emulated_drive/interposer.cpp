// SPDX-License-Identifier: GPL-3.0-or-later
// The C library's entry points that libcdio, paranoia and Qt use on a device path, answered by
// the emulated drive for its one path and its descriptors, passed on for everything else.
#include "emulateddrive.h"
#include "nextsymbol.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Null sends the caller on to the next definition, either because no drive is emulated or because
// the path is not one of its own. A match says nothing about whether the drive is plugged in
// there, which is why the path calls below ask absent() next.
EmulatedDrive* driveFor(const char* path)
{
    EmulatedDrive* drive = EmulatedDrive::instance();
    return drive && drive->isPath(path) ? drive : nullptr;
}

// Found by the drive's own record of descriptors, so calls on a descriptor need no path.
EmulatedDrive* driveFor(int fd)
{
    EmulatedDrive* drive = EmulatedDrive::instance();
    return drive && drive->owns(fd) ? drive : nullptr;
}

// A relative path against a directory descriptor is never the drive's absolute path.
EmulatedDrive* driveFor(int dirfd, const char* path)
{
    // The null test only guards path[0]. With AT_FDCWD a relative path still goes to isPath, and
    // an absolute one does so whatever dirfd is.
    if (path && path[0] != '/' && dirfd != AT_FDCWD)
        return nullptr;
    return driveFor(path);
}

// fstatat and statx name the descriptor itself with an empty path and AT_EMPTY_PATH.
bool namesDescriptor(const char* path, int flags)
{
    // Without the flag an empty path is an ordinary lookup, which fails, so both conditions must
    // hold.
    return (flags & AT_EMPTY_PATH) && path && !*path;
}

EmulatedDrive* driveForAt(int dirfd, const char* path, int flags)
{
    // Here dirfd is the file itself: fstatat(7, "", out, AT_EMPTY_PATH) asks whether the drive
    // owns descriptor 7.
    if (namesDescriptor(path, flags))
        return driveFor(dirfd);
    return driveFor(dirfd, path);
}

// C cannot hand "..." on to another variadic function, so each entry point starts and ends its own
// list and passes the mode on as a plain argument.
mode_t modeArgument(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, unsigned)) : 0;
}

// A path of the drive's where it is not plugged in: no such file.
bool absent(EmulatedDrive* drive, const char* path)
{
    if (drive->isAt(path))
        return false;
    // Set here because the callers only return -1 or null and leave the reason to errno.
    errno = ENOENT;
    return true;
}

// The drive's path resolves to itself, with no links followed.
char* copyPath(EmulatedDrive* drive, const char* path, char* resolved)
{
    if (absent(drive, path))
        return nullptr;
    // realpath with a null buffer returns memory that the caller frees, and strdup allocates it in
    // the same way.
    if (!resolved)
        return strdup(path);
    std::strcpy(resolved, path);
    return resolved;
}
} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    // No mode is handed over, since a device node is opened and not created. Whether the drive is
    // plugged in is left to drive->open; absent() is not asked here.
    if (EmulatedDrive* drive = driveFor(path))
        return drive->open(path, flags);
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    // The static makes the lookup run once, on the first call passed on, and its initialization is
    // thread-safe.
    static auto* next = nextSymbol<int(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    if (EmulatedDrive* drive = driveFor(path))
        return drive->open(path, flags);
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static auto* next = nextSymbol<int(const char*, int, ...)>("open64");
    return next(path, flags, mode);
}

// Fortified builds call this glibc entry when open has no mode argument and its flags are not
// known at compile time; without it those calls would go past the drive.
int __open_2(const char* path, int flags)
{
    if (EmulatedDrive* drive = driveFor(path))
        return drive->open(path, flags);
    static auto* next = nextSymbol<int(const char*, int)>("__open_2");
    return next(path, flags);
}

int __open64_2(const char* path, int flags)
{
    if (EmulatedDrive* drive = driveFor(path))
        return drive->open(path, flags);
    static auto* next = nextSymbol<int(const char*, int)>("__open64_2");
    return next(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    // dirfd is dropped for the drive, since an absolute path does not depend on it.
    if (EmulatedDrive* drive = driveFor(dirfd, path))
        return drive->open(path, flags);
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static auto* next = nextSymbol<int(int, const char*, int, ...)>("openat");
    return next(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    if (EmulatedDrive* drive = driveFor(dirfd, path))
        return drive->open(path, flags);
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static auto* next = nextSymbol<int(int, const char*, int, ...)>("openat64");
    return next(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags)
{
    if (EmulatedDrive* drive = driveFor(dirfd, path))
        return drive->open(path, flags);
    static auto* next = nextSymbol<int(int, const char*, int)>("__openat_2");
    return next(dirfd, path, flags);
}

int close(int fd)
{
    // Forgotten before the real close: once descriptor 7 is closed, another thread's open may be
    // given 7 at once, and a late forget would then strike out the new one. The close is still
    // passed on, for the drive's descriptors too.
    if (EmulatedDrive* drive = driveFor(fd))
        drive->forget(fd);
    static auto* next = nextSymbol<int(int)>("close");
    return next(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    // Read as a pointer whatever the request is. Some requests, such as CDROM_SELECT_SPEED, put an
    // integer here, so it must not be dereferenced before the request is known.
    void* arg = va_arg(args, void*);
    va_end(args);
    if (EmulatedDrive* drive = driveFor(fd))
        return drive->ioctl(fd, request, arg);
    static auto* next = nextSymbol<int(int, unsigned long, ...)>("ioctl");
    return next(fd, request, arg);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    // The sr driver reads 2048-byte data blocks; the audio discs here have none to give.
    if (driveFor(fd)) {
        // Fails for any count, zero included, and leaves the buffer untouched.
        errno = EIO;
        return -1;
    }
    static auto* next = nextSymbol<ssize_t(int, void*, size_t)>("read");
    return next(fd, buffer, count);
}

int stat(const char* path, struct stat* out)
{
    if (EmulatedDrive* drive = driveFor(path)) {
        if (absent(drive, path))
            return -1;
        drive->describe(out);
        return 0;
    }
    static auto* next = nextSymbol<int(const char*, struct stat*)>("stat");
    return next(path, out);
}

int lstat(const char* path, struct stat* out)
{
    // Answered just as stat is: the drive's path is a node itself, not a link to one.
    if (EmulatedDrive* drive = driveFor(path)) {
        if (absent(drive, path))
            return -1;
        drive->describe(out);
        return 0;
    }
    static auto* next = nextSymbol<int(const char*, struct stat*)>("lstat");
    return next(path, out);
}

int fstat(int fd, struct stat* out)
{
    // Plugging is not asked about: a descriptor the drive owns can be described without a path.
    if (EmulatedDrive* drive = driveFor(fd)) {
        drive->describe(out);
        return 0;
    }
    static auto* next = nextSymbol<int(int, struct stat*)>("fstat");
    return next(fd, out);
}

int fstatat(int dirfd, const char* path, struct stat* out, int flags)
{
    EmulatedDrive* drive = driveForAt(dirfd, path, flags);
    if (drive) {
        // With a descriptor named, the path is empty and must not be looked up as a place where
        // the drive may be.
        if (!namesDescriptor(path, flags) && absent(drive, path))
            return -1;
        drive->describe(out);
        return 0;
    }
    static auto* next = nextSymbol<int(int, const char*, struct stat*, int)>("fstatat");
    return next(dirfd, path, out, flags);
}

// On x86-64 the 64 variants share struct stat's layout.
int stat64(const char* path, struct stat64* out)
{
    // Going through stat shares its drive check, so ordinary files also end at the next stat and
    // not at the next stat64.
    return stat(path, reinterpret_cast<struct stat*>(out));
}

int lstat64(const char* path, struct stat64* out)
{
    return lstat(path, reinterpret_cast<struct stat*>(out));
}

int fstat64(int fd, struct stat64* out)
{
    return fstat(fd, reinterpret_cast<struct stat*>(out));
}

int fstatat64(int dirfd, const char* path, struct stat64* out, int flags)
{
    return fstatat(dirfd, path, reinterpret_cast<struct stat*>(out), flags);
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out)
{
    EmulatedDrive* drive = driveForAt(dirfd, path, flags);
    if (drive) {
        if (!namesDescriptor(path, flags) && absent(drive, path))
            return -1;
        // describe is not told the mask, so what it fills in cannot depend on the fields asked
        // for.
        drive->describe(out);
        return 0;
    }
    static auto* next = nextSymbol<int(int, const char*, int, unsigned, struct statx*)>("statx");
    return next(dirfd, path, flags, mask, out);
}

int access(const char* path, int mode)
{
    if (EmulatedDrive* drive = driveFor(path)) {
        if (absent(drive, path))
            return -1;
        // The node can be read and written but not executed: R_OK | W_OK is 6, has no X_OK bit (1)
        // and gives 0, while R_OK | X_OK is 5 and fails with EACCES.
        return (mode & X_OK) ? (errno = EACCES, -1) : 0;
    }
    static auto* next = nextSymbol<int(const char*, int)>("access");
    return next(path, mode);
}

// glibc's own realpath looks the path up with its internal calls, which a path that does not
// exist as a file fails.
char* realpath(const char* path, char* resolved)
{
    if (EmulatedDrive* drive = driveFor(path))
        return copyPath(drive, path, resolved);
    static auto* next = nextSymbol<char*(const char*, char*)>("realpath");
    return next(path, resolved);
}

// Fortified builds call this in place of realpath when the compiler knows the buffer's size.
char* __realpath_chk(const char* path, char* resolved, size_t size)
{
    if (EmulatedDrive* drive = driveFor(path))
        return copyPath(drive, path, resolved);
    static auto* next = nextSymbol<char*(const char*, char*, size_t)>("__realpath_chk");
    return next(path, resolved, size);
}
}
