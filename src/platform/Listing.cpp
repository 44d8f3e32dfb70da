// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemDetail.h"

#include "platform/OpenInPlace.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Listing directories of a drive, as a scan and a probe see them.

namespace kelvanor::platform {

using detail::AttributesOf;
using detail::ForEachName;
using detail::IsEntryType;
using detail::IsPlainFile;
using detail::UniqueFd;

namespace detail {

bool IsPlainFile(int dirFd, const char* name, unsigned char type) {
    if (name[0] == '.') {
        return false;
    }
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
    }
    return type == DT_REG || type == DT_LNK;
}

} // namespace detail

namespace {

// What a listing passes over: directories on another file system than the
// drive root, directories that a mount (a bind mount of the drive's own file
// system too) stands on, and the system root itself.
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
    bool PassesOver(const struct statx& sx) const { return Outside(sx) || detail::IsMountRoot(sx); }
};

// Looks at the entry `name` of an open directory without following a link:
// its type, permissions, device, inode and whether a mount stands on it.
bool LookAt(int dirFd, const char* name, struct statx& sx, int flags = 0) {
    return ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | flags, STATX_TYPE | STATX_MODE | STATX_INO,
                   &sx) == 0;
}

bool ReadListingBounds(const Host& host, char letter, ListingBounds& bounds) {
    struct stat drive {};
    if (::stat(detail::DriveRootHostPath(host, letter).c_str(), &drive) != 0) {
        return false;
    }
    bounds.driveDevice = drive.st_dev;
    struct stat root {};
    if (::stat(host.root().c_str(), &root) == 0) {
        bounds.haveSystemRoot = true;
        bounds.systemRootDevice = root.st_dev;
        bounds.systemRootInode = root.st_ino;
    }
    return true;
}

bool HasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

} // namespace

int ProbeStatusFromErrno(int error) {
    // Lookup failures by class; every errno not listed (EACCES included) is 12.
    struct Row {
        int error;
        int status;
    };
    // clang-format off
    static constexpr Row kStatusOfErrno[] = {
        {ENOENT, 2}, {ENOTDIR, 2},                               // path not found
        {ENODEV, 3}, {ENXIO, 3},                                 // device unavailable
        {ENOMEDIUM, 4},                                          // disk not ready
        {EIO, 5},                                                // device input/output error
        {ENOSPC, 6}, {EDQUOT, 6},                                // disk full
        {ENAMETOOLONG, 7}, {EINVAL, 7}, {EILSEQ, 7},             // bad file name
        {EBADF, 8},                                              // bad file name or number
        {EROFS, 9},                                              // bad file mode
        {EBUSY, 10}, {ETXTBSY, 10}, {EMFILE, 10}, {ENFILE, 10},  // file already open
        {EOVERFLOW, 11},                                         // input past end of file
    };
    // clang-format on
    for (const Row& row : kStatusOfErrno) {
        if (row.error == error) {
            return row.status;
        }
    }
    return 12;
}

int FindFirstPlainFile(const Host& host, std::string_view pattern) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(pattern, letter, components)) {
        return ProbeStatusFromErrno(EINVAL);
    }
    std::string directory = detail::DriveRootHostPath(host, letter);
    directory += '/';
    if (components.empty()) {
        // The drive root is a directory, never a plain file.
        UniqueFd root(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return root.valid() ? 1 : ProbeStatusFromErrno(errno);
    }
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        directory += components[i];
        directory += '/';
    }
    std::string_view last = components.back();

    if (!HasWildcard(last)) {
        // The usual case, a plain file path: one lstat answers it when the
        // name is spelled as stored.
        std::string exact = directory + std::string(last);
        struct stat st {};
        if (::lstat(exact.c_str(), &st) == 0) {
            if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && !detail::IsHiddenName(last)) {
                return 0;
            }
        } else if (errno != ENOENT) {
            return ProbeStatusFromErrno(errno);
        }
    }

    UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return ProbeStatusFromErrno(errno);
    }
    bool found = false;
    int error = ForEachName(std::move(dir), [&](int dirFd, const char* name, unsigned char type) {
        if (IsPlainFile(dirFd, name, type) && WildcardMatch(last, name)) {
            found = true;
            return false;
        }
        return true;
    });
    if (error != 0) {
        return ProbeStatusFromErrno(error);
    }
    return found ? 0 : 1;
}

DriveListing::DriveListing(const Host& host, char letter, Mounts mounts)
    : letter_(DriveLetterOf(letter)), mounts_(mounts) {
    UniqueFd root;
    error_ = detail::OpenDriveRoot(host, letter_, root);
    ListingBounds bounds;
    if (error_ == 0 && !ReadListingBounds(host, letter_, bounds)) {
        error_ = errno;
    }
    if (error_ == 0) {
        rootFd_ = root.Release();
        driveDevice_ = bounds.driveDevice;
        haveSystemRoot_ = bounds.haveSystemRoot;
        systemRootDevice_ = bounds.systemRootDevice;
        systemRootInode_ = bounds.systemRootInode;
    }
}

DriveListing::~DriveListing() {
    if (rootFd_ >= 0) {
        ::close(rootFd_);
    }
}

namespace {

ListingBounds BoundsOf(std::uint64_t driveDevice, bool haveSystemRoot,
                       std::uint64_t systemRootDevice, std::uint64_t systemRootInode) {
    ListingBounds bounds;
    bounds.driveDevice = static_cast<dev_t>(driveDevice);
    bounds.haveSystemRoot = haveSystemRoot;
    bounds.systemRootDevice = static_cast<dev_t>(systemRootDevice);
    bounds.systemRootInode = static_cast<ino_t>(systemRootInode);
    return bounds;
}

} // namespace

int DriveListing::Open(std::string_view directory, int& fd) const {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(directory, letter, components) || letter != letter_) {
        return EINVAL;
    }
    if (error_ != 0) {
        return error_;
    }
    // A directory named from outside the walk (a saved tree) is held to the
    // same bounds as the directories the walk enters: no mount on the way (the
    // drive root itself may well be one), and not the system root.
    UniqueFd opened;
    if (int error = detail::OpenBelow(rootFd_, components, O_RDONLY, opened, mounts_)) {
        return error;
    }
    if (mounts_ == Mounts::Cross) {
        fd = opened.Release();
        return 0;
    }
    struct statx st {};
    if (!LookAt(opened.get(), "", st, AT_EMPTY_PATH)) {
        return errno;
    }
    if (BoundsOf(driveDevice_, haveSystemRoot_, systemRootDevice_, systemRootInode_).Outside(st)) {
        return EXDEV;
    }
    fd = opened.Release();
    return 0;
}

int DriveListing::EnumerateDirectory(std::string_view directory, const EntryVisitor& visit) const {
    int fd = -1;
    if (int error = Open(directory, fd)) {
        return error;
    }
    const ListingBounds bounds =
        BoundsOf(driveDevice_, haveSystemRoot_, systemRootDevice_, systemRootInode_);
    return ForEachName(UniqueFd(fd), [&](int dirFd, const char* name, unsigned char type) {
        bool hidden = name[0] == '.';
        DirectoryEntry entry;
        entry.name = name;
        if (type == DT_LNK) {
            entry.attributes = kArchive | (hidden ? kHidden : 0);
            return visit(entry);
        }
        if (type != DT_DIR && type != DT_REG && type != DT_UNKNOWN) {
            return true; // FIFOs, sockets and devices are not entries
        }
        struct statx st {};
        if (!LookAt(dirFd, name, st) || !IsEntryType(st.stx_mode)) {
            return true; // vanished since it was read, or not an entry
        }
        if (S_ISDIR(st.stx_mode) && bounds.PassesOver(st)) {
            return true;
        }
        entry.attributes = AttributesOf(st.stx_mode, hidden);
        return visit(entry);
    });
}

int DriveListing::EnumerateEntryKinds(std::string_view directory, const KindVisitor& visit) const {
    int fd = -1;
    if (int error = Open(directory, fd)) {
        return error;
    }
    const ListingBounds bounds =
        BoundsOf(driveDevice_, haveSystemRoot_, systemRootDevice_, systemRootInode_);
    return ForEachName(UniqueFd(fd), [&](int dirFd, const char* name, unsigned char type) {
        EntryKind entry;
        entry.name = name;
        if (type == DT_LNK || type == DT_REG) {
            entry.isLink = type == DT_LNK;
            return visit(entry);
        }
        if (type != DT_DIR && type != DT_UNKNOWN) {
            return true; // FIFOs, sockets and devices are not entries
        }
        struct statx st {};
        if (!LookAt(dirFd, name, st) || !IsEntryType(st.stx_mode)) {
            return true; // vanished since it was read, or not an entry
        }
        entry.isDirectory = S_ISDIR(st.stx_mode);
        entry.isLink = S_ISLNK(st.stx_mode);
        if (entry.isDirectory && bounds.PassesOver(st)) {
            return true;
        }
        return visit(entry);
    });
}

int DriveListing::EnumeratePlainFiles(std::string_view directory, const NameVisitor& visit) const {
    int fd = -1;
    if (int error = Open(directory, fd)) {
        return error;
    }
    return ForEachName(UniqueFd(fd), [&](int dirFd, const char* name, unsigned char type) {
        return !IsPlainFile(dirFd, name, type) || visit(std::string_view(name));
    });
}

namespace {

// The drive letter of a listed directory; 0 for a path of another form.
char LetterOf(std::string_view directory) {
    char letter = 0;
    std::vector<std::string_view> components;
    return SplitDrivePath(directory, letter, components) ? letter : 0;
}

} // namespace

int EnumerateDirectory(const Host& host, std::string_view directory, const EntryVisitor& visit) {
    const char letter = LetterOf(directory);
    return letter == 0 ? EINVAL : DriveListing(host, letter).EnumerateDirectory(directory, visit);
}

int EnumerateEntryKinds(const Host& host, std::string_view directory, const KindVisitor& visit) {
    const char letter = LetterOf(directory);
    return letter == 0 ? EINVAL : DriveListing(host, letter).EnumerateEntryKinds(directory, visit);
}

int EnumeratePlainFiles(const Host& host, std::string_view directory, const NameVisitor& visit) {
    const char letter = LetterOf(directory);
    return letter == 0 ? EINVAL : DriveListing(host, letter).EnumeratePlainFiles(directory, visit);
}

std::uint64_t DirectoryLength(const Host& host, std::string_view directory) {
    detail::ResolvedEntry entry;
    if (detail::ResolveEntry(host, directory, entry) != 0) {
        return 0;
    }
    struct stat st {};
    const int flags = AT_SYMLINK_NOFOLLOW | (entry.leaf.empty() ? AT_EMPTY_PATH : 0);
    if (::fstatat(entry.parent.get(), entry.leaf.c_str(), &st, flags) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace kelvanor::platform
