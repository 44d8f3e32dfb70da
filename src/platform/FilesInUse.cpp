// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FilesInUse.h"

#include "platform/Posix.h"

#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

using detail::ForEachHostName;
using detail::UniqueFd;

// The fields of a line, as runs of characters between blanks.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > start) {
            fields.push_back(line.substr(start, at - start));
        }
    }
    return fields;
}

// A whole field as a number of the base, nothing left over.
template <typename Number> bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end;
}

// "MAJOR:MINOR:INODE" as the kernel prints a lock's file: the device's
// numbers in hexadecimal, the inode in decimal.
bool ParseLockedFile(std::string_view field, FileKey& file) {
    const std::size_t first = field.find(':');
    const std::size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    unsigned major = 0;
    unsigned minor = 0;
    std::uint64_t inode = 0;
    if (!ParseNumber(field.substr(0, first), major, 16) ||
        !ParseNumber(field.substr(first + 1, second - first - 1), minor, 16) ||
        !ParseNumber(field.substr(second + 1), inode)) {
        return false;
    }
    file.device = static_cast<std::uint64_t>(makedev(major, minor));
    file.inode = inode;
    return true;
}

bool IsHeldLockType(std::string_view type) {
    return type == "POSIX" || type == "FLOCK" || type == "OFDLCK";
}

bool IsNumber(const char* name) {
    if (*name == '\0') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// Hands the name of every entry of an open directory to `visit`, then
// closes it.
template <typename Visit> void ForEachEntry(UniqueFd directory, Visit&& visit) {
    ForEachHostName(std::move(directory), [&visit](int, const char* name, unsigned char) {
        visit(name);
        return true;
    });
}

} // namespace

std::vector<FileKey> LockedFiles(std::string_view procLocks, long ownPid) {
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:1234567 0 EOF", a waiter's line
    // with "->" after the number, an OFD lock with the pid -1.
    std::vector<FileKey> files;
    while (!procLocks.empty()) {
        const std::size_t end = procLocks.find('\n');
        const std::string_view line = procLocks.substr(0, end);
        procLocks = end == std::string_view::npos ? std::string_view() : procLocks.substr(end + 1);

        const std::vector<std::string_view> fields = Fields(line);
        std::size_t at = 0;
        std::uint64_t number = 0;
        if (fields.empty() || !fields[0].ends_with(':') ||
            !ParseNumber(fields[0].substr(0, fields[0].size() - 1), number)) {
            continue;
        }
        at = 1;
        if (at < fields.size() && fields[at] == "->") {
            ++at;
        }
        // Type, kind, access, pid, file.
        if (fields.size() < at + 5 || !IsHeldLockType(fields[at])) {
            continue;
        }
        long pid = 0;
        FileKey file;
        if (!ParseNumber(fields[at + 3], pid) || !ParseLockedFile(fields[at + 4], file)) {
            continue;
        }
        if (ownPid != 0 && pid == ownPid) {
            continue;
        }
        files.push_back(file);
    }
    return files;
}

FilesInUse FilesInUse::Read(const std::string& proc) {
    FilesInUse inUse;
    const long self = static_cast<long>(::getpid());
    for (const FileKey& file : LockedFiles(detail::ReadSmallFile(proc + "/locks"), self)) {
        inUse.Add(file);
    }
    UniqueFd processes(::open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!processes.valid()) {
        return inUse;
    }
    const std::string selfName = std::to_string(self);
    const int processesFd = processes.get();
    std::string fdFolder;
    ForEachEntry(std::move(processes), [&](const char* pid) {
        if (!IsNumber(pid) || selfName == pid) {
            return;
        }
        fdFolder.assign(pid);
        fdFolder += "/fd";
        // Another user's process (without the rights to read it) or one that
        // ended meanwhile has no folder to read: passed over.
        UniqueFd descriptors(
            ::openat(processesFd, fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!descriptors.valid()) {
            return;
        }
        ++inUse.processes_;
        const int descriptorsFd = descriptors.get();
        ForEachEntry(std::move(descriptors), [&](const char* fd) {
            if (!IsNumber(fd)) {
                return;
            }
            ++inUse.descriptors_;
            // The descriptor's entry leads to the open file itself, also
            // to one that was deleted or renamed since it was opened.
            struct stat st {};
            if (::fstatat(descriptorsFd, fd, &st, 0) == 0 &&
                (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
                inUse.Add(FileKey{static_cast<std::uint64_t>(st.st_dev),
                                  static_cast<std::uint64_t>(st.st_ino)});
            }
        });
    });
    return inUse;
}

} // namespace kelvanor::platform
