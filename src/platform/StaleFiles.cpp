// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StaleFiles.h"

#include "platform/Posix.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::platform {

namespace {

using detail::UniqueFd;

// Opens a drive directory, following the drive's own link but no link below it.
int OpenDirectory(const Host& host, std::string_view directory, UniqueFd& fd) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(directory, letter, components)) {
        return EINVAL;
    }
    const std::string root = host.DrivesDirectory() + "/" + letter;
    fd.Reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return errno;
    }
    // Each component is opened relative to its parent's descriptor, so a folder renamed during the
    // walk cannot redirect it. A link at any component makes openat fail, and that errno is
    // returned. With no components, fd stays on the drive root.
    for (std::string_view component : components) {
        const std::string name(component);
        UniqueFd next(
            ::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            return errno;
        }
        fd = std::move(next);
    }
    return 0;
}

// A process that may still complete its temporary: running, or running under
// another user (the signal is refused, but the process is there).
bool ProcessIsRunning(long pid) {
    // Signal 0 delivers nothing and only tests for the process. A pid since reused by another
    // process counts as running, so its file stays.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int RemoveStaleTemporariesAt(const UniqueFd& dirFd) {
    // Opening "." gives the listing its own descriptor and read position, since ForEachHostName
    // takes it over while dirFd is still needed for the removals.
    UniqueFd reading(::openat(dirFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reading.valid()) {
        return 0;
    }
    // Gathered first and removed after, so the listing is not disturbed.
    std::vector<std::string> stale;
    detail::ForEachHostName(std::move(reading), [&stale](int, const char* name, unsigned char) {
        const long pid = detail::TemporaryOwner(name);
        // The pid > 0 test must come first: kill takes 0 or a negative number as a process group.
        if (pid > 0 && pid != static_cast<long>(::getpid()) && !ProcessIsRunning(pid)) {
            stale.emplace_back(name);
        }
        return true;
    });

    int removed = 0;
    for (const std::string& name : stale) {
        struct stat st {};
        // The type is looked up only now, without following a link. An entry that vanished since
        // the listing fails here or at unlinkat and is not counted.
        if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
            ::unlinkat(dirFd.get(), name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

int RemoveStaleTemporaries(const Host& host, std::string_view directory) {
    UniqueFd dirFd;
    if (OpenDirectory(host, directory, dirFd) != 0) {
        // A directory that cannot be opened gives 0, just like one with nothing stale.
        return 0;
    }
    return RemoveStaleTemporariesAt(dirFd);
}

int RemoveStaleHostTemporaries(const std::string& hostDirectory) {
    UniqueFd dirFd(::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        return 0;
    }
    return RemoveStaleTemporariesAt(dirFd);
}

int RemoveStaleTemporaries(const Host& host, std::initializer_list<std::string_view> directories) {
    int removed = 0;
    for (std::string_view directory : directories) {
        // An unopenable directory adds 0 and the remaining ones are still handled.
        removed += RemoveStaleTemporaries(host, directory);
    }
    return removed;
}

} // namespace kelvanor::platform
