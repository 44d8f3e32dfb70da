// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FilesInUse.h"

#include "platform/Posix.h"

#include <cerrno>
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

// "MAJOR:MINOR" as the kernel prints a device: both numbers in hexadecimal.
bool ParseDevice(std::string_view field, std::uint64_t& device) {
    const std::size_t colon = field.find(':');
    unsigned major = 0;
    unsigned minor = 0;
    if (colon == std::string_view::npos || !ParseNumber(field.substr(0, colon), major, 16) ||
        !ParseNumber(field.substr(colon + 1), minor, 16)) {
        return false;
    }
    device = static_cast<std::uint64_t>(makedev(major, minor));
    return true;
}

// "MAJOR:MINOR:INODE" as the kernel prints a lock's file: the device's
// numbers in hexadecimal, the inode in decimal.
bool ParseLockedFile(std::string_view field, FileKey& file) {
    const std::size_t last = field.rfind(':');
    return last != std::string_view::npos && field.find(':') < last &&
           ParseDevice(field.substr(0, last), file.device) &&
           ParseNumber(field.substr(last + 1), file.inode);
}

// Hands every line of a text to `visit`.
template <typename Visit> void ForEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        visit(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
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

// Reads the whole of the small file `name` of the directory `dirFd` into
// `text`. False when it cannot be opened (a process of another user, or one
// that ended meanwhile).
bool ReadAt(int dirFd, const std::string& name, std::string& text) {
    text.clear();
    UniqueFd file(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return false;
    }
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return !text.empty();
        }
        if (got == 0) {
            return true;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace

std::vector<FileKey> LockedFiles(std::string_view procLocks, long ownPid) {
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:1234567 0 EOF", a waiter's line
    // with "->" after the number, an OFD lock with the pid -1.
    std::vector<FileKey> files;
    ForEachLine(procLocks, [&](std::string_view line) {
        const std::vector<std::string_view> fields = Fields(line);
        std::size_t at = 0;
        std::uint64_t number = 0;
        if (fields.empty() || !fields[0].ends_with(':') ||
            !ParseNumber(fields[0].substr(0, fields[0].size() - 1), number)) {
            return;
        }
        at = 1;
        if (at < fields.size() && fields[at] == "->") {
            ++at;
        }
        // Type, kind, access, pid, file.
        if (fields.size() < at + 5 || !IsHeldLockType(fields[at])) {
            return;
        }
        long pid = 0;
        FileKey file;
        if (!ParseNumber(fields[at + 3], pid) || !ParseLockedFile(fields[at + 4], file)) {
            return;
        }
        if (ownPid != 0 && pid == ownPid) {
            return;
        }
        files.push_back(file);
    });
    return files;
}

std::vector<FileKey> MappedFiles(std::string_view procMaps) {
    // "7f2c1a000000-7f2c1a021000 r--s 00000000 fe:01 1234567   /path/to/file",
    // the path left out for an anonymous mapping (inode 0).
    std::vector<FileKey> files;
    ForEachLine(procMaps, [&files](std::string_view line) {
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() < 5 || fields[0].find('-') == std::string_view::npos ||
            fields[1].size() != 4) {
            return;
        }
        FileKey file;
        std::uint64_t offset = 0;
        if (!ParseNumber(fields[2], offset, 16) || !ParseDevice(fields[3], file.device) ||
            !ParseNumber(fields[4], file.inode) || file.inode == 0) {
            return;
        }
        files.push_back(file);
    });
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
    std::string mapsFile;
    std::string maps;
    ForEachEntry(std::move(processes), [&](const char* pid) {
        if (!IsNumber(pid) || selfName == pid) {
            return;
        }
        // The files the process has mapped, whether or not it still holds
        // a descriptor of them.
        mapsFile.assign(pid);
        mapsFile += "/maps";
        if (ReadAt(processesFd, mapsFile, maps)) {
            ++inUse.mappings_;
            for (const FileKey& file : MappedFiles(maps)) {
                inUse.Add(file);
            }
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
