// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BoundedFile.h"

#include "platform/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

using detail::UniqueFd;

BoundedRead Failed(FileReadError error, int errnoValue) {
    BoundedRead read;
    read.error = error;
    read.errnoValue = errnoValue;
    return read;
}

BoundedRead FailedOpen(int errnoValue, LastPart last) {
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return Failed(FileReadError::Missing, errnoValue);
    case ELOOP:
        // O_NOFOLLOW refuses a link as the last part with ELOOP.
        return Failed(last == LastPart::NoLink ? FileReadError::NotRegular
                                               : FileReadError::Unreadable,
                      errnoValue);
    default:
        return Failed(FileReadError::Unreadable, errnoValue);
    }
}

// Reads the regular file open at `fd` (O_PATH) through a descriptor opened
// for reading from it: the file looked at is the file read.
BoundedRead ReadOpened(int fd, std::size_t bound) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return Failed(FileReadError::Unreadable, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Failed(FileReadError::NotRegular, 0);
    }
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > bound) {
        return Failed(FileReadError::TooLarge, EFBIG);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    UniqueFd reading(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!reading.valid()) {
        return Failed(FileReadError::Unreadable, errno);
    }
    struct stat opened {};
    if (::fstat(reading.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode)) {
        return Failed(FileReadError::NotRegular, 0);
    }
    BoundedRead read;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(reading.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(errno == EAGAIN ? FileReadError::NotRegular : FileReadError::Unreadable,
                          errno);
        }
        if (got == 0) {
            return read;
        }
        if (read.bytes.size() + static_cast<std::size_t>(got) > bound) {
            return Failed(FileReadError::TooLarge, EFBIG);
        }
        read.bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace

BoundedRead ReadBoundedFileAt(int dirFd, const char* name, std::size_t bound, LastPart last) {
    // O_PATH opens no file for reading: a FIFO is not waited on and a
    // device's driver is never called; only a regular file is then read.
    const int flags = O_PATH | O_CLOEXEC | (last == LastPart::NoLink ? O_NOFOLLOW : 0);
    UniqueFd fd(::openat(dirFd, name, flags));
    if (!fd.valid()) {
        return FailedOpen(errno, last);
    }
    return ReadOpened(fd.get(), bound);
}

BoundedRead ReadBoundedFile(const std::string& path, std::size_t bound, LastPart last) {
    return ReadBoundedFileAt(AT_FDCWD, path.c_str(), bound, last);
}

} // namespace kelvanor::platform
