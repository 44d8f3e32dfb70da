// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemDetail.h"

#include "platform/MountInfo.h"
#include "platform/OpenInPlace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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
using detail::ListingBounds;
using detail::UniqueFd;

namespace detail {

bool ListingBounds::PassesOver(const struct statx& sx) const {
    return Outside(sx) || IsMountRoot(sx);
}

bool DirectoryChecks::Watched(std::string_view directory) const {
    return std::binary_search(watched.begin(), watched.end(), directory);
}

bool DirectoryChecks::PassedOver(std::string_view path) const {
    return std::binary_search(passedOver.begin(), passedOver.end(), path);
}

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

// Looks at the entry `name` of an open directory without following a link:
// its type, permissions, device, inode and whether a mount stands on it.
bool LookAt(int dirFd, const char* name, struct statx& sx, int flags = 0) {
    return ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | flags, STATX_TYPE | STATX_MODE | STATX_INO,
                   &sx) == 0;
}

// The bounds of the listings of the drive whose root is open at `rootFd`;
// `drive` is the root's own entry.
bool ReadListingBounds(const Host& host, int rootFd, ListingBounds& bounds, struct stat& drive) {
    if (::fstat(rootFd, &drive) != 0) {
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

// Opens a drive root to be read (its own listing goes through the same
// descriptor), or only to resolve paths below it where it cannot be read.
int OpenDriveRootToRead(const Host& host, char letter, UniqueFd& root, bool& readable) {
    root.Reset(::open(detail::DriveRootHostPath(host, letter).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    readable = root.valid();
    if (readable || errno != EACCES) {
        return readable ? 0 : errno;
    }
    return detail::OpenDriveRoot(host, letter, root);
}

bool HasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

// File systems that keep one device for a whole mount and whose directories
// give the inode numbers that a query of the entry gives: there a directory
// found is told by its name and its inode number.
constexpr std::string_view kOneDeviceTypes[] = {"ext2", "ext3", "ext4", "xfs", "tmpfs", "f2fs"};

// The host path of an open file; nothing for one that is gone or that /proc
// does not tell.
std::optional<std::string> HostPathOf(int fd) {
    std::string path(PATH_MAX, '\0');
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/') {
        return std::nullopt;
    }
    path.resize(static_cast<std::size_t>(length));
    if (path.ends_with(" (deleted)")) {
        return std::nullopt;
    }
    return path;
}

// The drive path of `relative` ("a/b", below the drive root) on drive `letter`.
std::string DrivePathBelow(char letter, std::string_view relative) {
    std::string path = std::string(1, letter) + ":\\";
    for (const char c : relative) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

detail::DirectoryChecks MakeDirectoryChecks(char letter, int rootFd, const ListingBounds& bounds) {
    detail::DirectoryChecks checks;
    const std::optional<std::string> real = HostPathOf(rootFd);
    if (!real) {
        return checks;
    }
    const std::string table = detail::ReadSmallFile("/proc/self/mountinfo");
    const std::optional<MountEntry> mount = FindMount(table, *real);
    if (!mount || std::find(std::begin(kOneDeviceTypes), std::end(kOneDeviceTypes),
                            mount->fsType) == std::end(kOneDeviceTypes)) {
        return checks;
    }
    for (const std::string& below : MountPointsBelow(table, *real)) {
        checks.passedOver.push_back(DrivePathBelow(letter, below));
    }
    // The system root, where the drive's file system holds it, is told by
    // its inode number.
    checks.systemRootNearby =
        bounds.haveSystemRoot && bounds.systemRootDevice == bounds.driveDevice;
    checks.systemRootInode = bounds.systemRootInode;
    for (const std::string& path : checks.passedOver) {
        // Every directory on the way: "X:\", "X:\a", "X:\a\b" for X:\a\b\c.
        for (std::size_t at = path.find('\\'); at != std::string::npos && at + 1 < path.size();
             at = path.find('\\', at + 1)) {
            checks.watched.push_back(path.substr(0, at == 2 ? 3 : at));
        }
    }
    for (std::vector<std::string>* paths : {&checks.passedOver, &checks.watched}) {
        std::sort(paths->begin(), paths->end());
        paths->erase(std::unique(paths->begin(), paths->end()), paths->end());
    }
    checks.byName = true;
    return checks;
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
    error_ = OpenDriveRootToRead(host, letter_, root, rootReadable_);
    ListingBounds bounds;
    struct stat drive {};
    if (error_ == 0 && !ReadListingBounds(host, root.get(), bounds, drive)) {
        error_ = errno;
    }
    if (error_ == 0) {
        rootFd_ = root.Release();
        driveDevice_ = bounds.driveDevice;
        haveSystemRoot_ = bounds.haveSystemRoot;
        systemRootDevice_ = bounds.systemRootDevice;
        systemRootInode_ = bounds.systemRootInode;
        rootIsSystemRoot_ = bounds.haveSystemRoot && drive.st_dev == bounds.systemRootDevice &&
                            drive.st_ino == bounds.systemRootInode;
    }
}

DriveListing::~DriveListing() {
    if (rootFd_ >= 0) {
        ::close(rootFd_);
    }
}

const detail::DirectoryChecks& DriveListing::Checks() const {
    std::call_once(checksMade_, [this] {
        checks_ = std::make_unique<detail::DirectoryChecks>(
            error_ == 0 ? MakeDirectoryChecks(letter_, rootFd_, Bounds())
                        : detail::DirectoryChecks{});
    });
    return *checks_;
}

ListingBounds DriveListing::Bounds() const {
    ListingBounds bounds;
    bounds.driveDevice = static_cast<dev_t>(driveDevice_);
    bounds.haveSystemRoot = haveSystemRoot_;
    bounds.systemRootDevice = static_cast<dev_t>(systemRootDevice_);
    bounds.systemRootInode = static_cast<ino_t>(systemRootInode_);
    return bounds;
}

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
    if (Bounds().Outside(st)) {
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
    const ListingBounds bounds = Bounds();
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
    const ListingBounds bounds = Bounds();
    return ForEachName(UniqueFd(fd), [&](int dirFd, const char* name, unsigned char type) {
        EntryKind entry;
        entry.name = name;
        const detail::FirstSight sight = detail::EntryKindsSight(type);
        if (sight != detail::FirstSight::Look) {
            entry.isLink = type == DT_LNK;
            return sight == detail::FirstSight::PassOver || visit(entry);
        }
        struct statx st {};
        const detail::Seen seen = detail::EntryKindSeen(LookAt(dirFd, name, st), st, bounds);
        if (seen == detail::Seen::PassOver) {
            return true; // vanished since it was read, not an entry, or beyond the bounds
        }
        entry.isDirectory = seen == detail::Seen::Directory;
        entry.isLink = S_ISLNK(st.stx_mode);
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
