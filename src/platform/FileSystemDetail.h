// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the files behind FileSystem.h share: telling entries apart, resolving
// a drive path without following links, reading a directory, and the checks
// made of a listed file before it is deleted or copied. Not part of the
// platform interface: nothing outside src/platform includes this.

#include "platform/FileSystem.h"
#include "platform/Posix.h"

#include <array>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvanor::platform::detail {

// ---------------------------------------------------------------------------
// Entries and attribute values

inline bool IsHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

// "." and "..", and names that cannot stand in a drive-letter path, are never
// handed out.
inline bool IsListableName(const char* name) {
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '\r' || *c == '\n') {
            return false;
        }
    }
    return true;
}

inline bool IsEntryType(mode_t mode) {
    return S_ISDIR(mode) || S_ISREG(mode) || S_ISLNK(mode);
}

// The FAT attribute value of a directory, regular file or symbolic link.
inline int AttributesOf(mode_t mode, bool hidden) {
    int attributes = S_ISDIR(mode) ? kDirectory : kArchive;
    if (!S_ISLNK(mode) && (mode & S_IWUSR) == 0) {
        attributes |= kReadOnly;
    }
    if (hidden) {
        attributes |= kHidden;
    }
    return attributes;
}

// Plain selection: a file entry (regular file or symbolic link) that is not
// hidden. Uses the type the directory gave and asks the file system only when
// it gave none. (Listing.cpp)
bool IsPlainFile(int dirFd, const char* name, unsigned char type);

// The identity of the entry `st` describes. (Entries.cpp)
FileIdentity IdentityOf(const struct stat& st);

// ---------------------------------------------------------------------------
// What is checked of a listed file before a delete or a copy (Entries.cpp)

// Whether `path` lies on the drive that `check` holds it to (any drive when
// it names none).
bool OnCheckedDrive(const FileCheck& check, std::string_view path);

// A file a list of one drive names is reached on that drive's mount only.
Mounts MountsFor(const FileCheck& check);

// What `check` says of the entry `st` describes: 0 to go on, or the error
// with which the entry is kept.
int CheckEntry(const FileCheck& check, const struct stat& st);

// What a write lease says of the regular file open at `fd`, a descriptor of
// this process opened for reading or for writing (and its only one of the
// file). The kernel grants a write lease only while no other open file (a
// descriptor of any process, whatever its user, or a mapping whose
// descriptor was closed) refers to the file, and then makes every other open
// of it wait until the lease is given up: while held, nobody else holds the
// file or can take hold of it. Granted, the lease is held until `fd` closes
// or is given up with F_SETLEASE F_UNLCK; the kernel then tells of an open
// that waits for it with SIGURG, which this process ignores unless it
// catches it. Unavailable says nothing of other openers: the caller does not
// own the file (and lacks CAP_LEASE), or its file system takes no leases.
enum class WriteLease { Granted, Refused, Unavailable };
WriteLease TakeWriteLease(int fd);

// ---------------------------------------------------------------------------
// Resolving drive paths without following links (Resolve.cpp)

// The host path of the drive link `<root>/drives/X`.
std::string DriveRootHostPath(const Host& host, char letter);

// Opens a drive root, following the drive link itself.
int OpenDriveRoot(const Host& host, char letter, UniqueFd& root);

// Opens the directory of `components` below drive `letter`, resolved as
// OpenBelow does: `flags` say how it is opened (O_PATH, or O_RDONLY to list
// it), and with Mounts::Refuse no mount point on the way is entered (EXDEV).
int ResolveDirectory(const Host& host, char letter, std::span<const std::string_view> components,
                     UniqueFd& directory, int flags = O_PATH, Mounts mounts = Mounts::Cross);

// The directory that holds the entry a drive path names, and the entry's name
// in it (empty for a drive root).
struct ResolvedEntry {
    char letter = 0;
    UniqueFd parent;
    std::string leaf;
};

int ResolveEntry(const Host& host, std::string_view drivePath, ResolvedEntry& entry,
                 Mounts mounts = Mounts::Cross);

// ---------------------------------------------------------------------------
// Reading a directory

// Hands every listable name of an open directory (ForEachHostName's names
// that can stand in a drive path), with the type the directory gave, to
// `visit(dirFd, name, type)` until it returns false. Takes the descriptor
// over. A read that fails ends the listing, as the end of a directory would.
template <typename Visit> int ForEachName(UniqueFd fd, Visit&& visit) {
    ForEachHostName(std::move(fd), [&visit](int dirFd, const char* name, unsigned char type) {
        return !IsListableName(name) || visit(dirFd, name, type);
    });
    return 0;
}

} // namespace kelvanor::platform::detail
