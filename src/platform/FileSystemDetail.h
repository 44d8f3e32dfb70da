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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

// What the listings of a drive pass over: directories on another file system
// than the drive root, directories that a mount (a bind mount of the drive's
// own file system too) stands on, and the system root itself.
struct ListingBounds {
    dev_t driveDevice = 0;
    bool haveSystemRoot = false;
    dev_t systemRootDevice = 0;
    ino_t systemRootInode = 0;

    // A directory on another file system, or the system root.
    bool Outside(const struct statx& sx) const {
        const dev_t device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        return device != driveDevice ||
               (haveSystemRoot && device == systemRootDevice && sx.stx_ino == systemRootInode);
    }
    // An entry of a directory of the drive that the listing passes over.
    bool PassesOver(const struct statx& sx) const;
};

// How a reading of many directories of a drive (FolderReader) tells the
// directories it finds apart by their names and the inode numbers their
// parent gave, without a query of each: where the drive's file system keeps
// one device and the parent's inode numbers throughout a mount, a directory
// found there lies on the drive unless a mount stands on it (the mount
// table tells where) or it is the system root. An open of it refuses a mount
// that came later. Elsewhere every directory is looked at.
struct DirectoryChecks {
    bool byName = false;
    // Sorted drive paths of the mount points below the drive root.
    std::vector<std::string> passedOver;
    // Sorted drive paths of the directories that hold one of them.
    std::vector<std::string> watched;
    // The system root is on the drive's file system: a directory with its
    // inode number is looked at.
    bool systemRootNearby = false;
    std::uint64_t systemRootInode = 0;

    bool Watched(std::string_view directory) const;
    bool PassedOver(std::string_view path) const;
};

// How a listing takes an entry by the type its directory gave, before
// anything else is asked of it.
enum class FirstSight {
    File,     // a file entry (a regular file or a link)
    Look,     // a directory, or no type given: its own entry tells
    PassOver, // not handed out
};

// Every entry with its kind (EnumerateEntryKinds): files and links are told
// by the type alone; FIFOs, sockets and devices are not entries.
inline FirstSight EntryKindsSight(unsigned char type) {
    if (type == DT_LNK || type == DT_REG) {
        return FirstSight::File;
    }
    return type == DT_DIR || type == DT_UNKNOWN ? FirstSight::Look : FirstSight::PassOver;
}

// The plain files (EnumeratePlainFiles): no hidden name, no directory.
inline FirstSight PlainFilesSight(const char* name, unsigned char type) {
    if (name[0] == '.') {
        return FirstSight::PassOver;
    }
    if (type == DT_REG || type == DT_LNK) {
        return FirstSight::File;
    }
    return type == DT_UNKNOWN ? FirstSight::Look : FirstSight::PassOver;
}

// What the entry that was looked at is to EnumerateEntryKinds: passed over
// (vanished, not an entry, a directory beyond the bounds), a file, or a
// directory. `looked` false: it could not be looked at.
enum class Seen { PassOver, File, Directory };
inline Seen EntryKindSeen(bool looked, const struct statx& sx, const ListingBounds& bounds) {
    if (!looked || !IsEntryType(static_cast<mode_t>(sx.stx_mode))) {
        return Seen::PassOver;
    }
    if (!S_ISDIR(sx.stx_mode)) {
        return Seen::File;
    }
    return bounds.PassesOver(sx) ? Seen::PassOver : Seen::Directory;
}

// The same for EnumeratePlainFiles: a regular file or a link is one.
inline bool PlainFileSeen(bool looked, const struct statx& sx) {
    return looked && (S_ISREG(sx.stx_mode) || S_ISLNK(sx.stx_mode));
}

// The fields QueryEntry asks of an entry.
inline constexpr unsigned kEntryQueryMask = STATX_BASIC_STATS | STATX_BTIME;

// What QueryEntry tells of the entry `sx` describes, read with
// kEntryQueryMask; nothing for what is not an entry. (Entries.cpp)
std::optional<EntryInfo> EntryOfStatx(const struct statx& sx, bool hidden);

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
