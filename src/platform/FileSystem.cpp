// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"

#include "platform/OpenInPlace.h"
#include "platform/Posix.h"
#include "platform/StatxRing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kelvanor::platform {

namespace {

using detail::UniqueFd;

// ---------------------------------------------------------------------------
// Entries and attribute values

bool IsHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

// "." and "..", and names that cannot stand in a drive-letter path, are never
// handed out.
bool IsListableName(const char* name) {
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

bool IsEntryType(mode_t mode) {
    return S_ISDIR(mode) || S_ISREG(mode) || S_ISLNK(mode);
}

// The FAT attribute value of a directory, regular file or symbolic link.
int AttributesOf(mode_t mode, bool hidden) {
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
// it gave none.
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

bool HasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Name matching

// Length of the UTF-8 character at `i`; a byte that does not start a valid
// sequence counts as one character of its own.
std::size_t CharacterLength(std::string_view s, std::size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 1;
    if (i + length > s.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// Folds A-Z and the Latin-1 capitals (U+00C0..U+00DE without U+00D7, stored
// as C3 80..C3 9E) onto their small letters.
unsigned char FoldByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool SameCharacter(std::string_view a, std::size_t i, std::size_t lengthA, std::string_view b,
                   std::size_t j, std::size_t lengthB) {
    if (lengthA != lengthB) {
        return false;
    }
    if (lengthA == 1) {
        return FoldByte(static_cast<unsigned char>(a[i])) ==
               FoldByte(static_cast<unsigned char>(b[j]));
    }
    if (lengthA == 2 && static_cast<unsigned char>(a[i]) == 0xC3 &&
        static_cast<unsigned char>(b[j]) == 0xC3) {
        auto fold = [](unsigned char c) {
            return c >= 0x80 && c <= 0x9E && c != 0x97 ? static_cast<unsigned char>(c + 0x20) : c;
        };
        return fold(static_cast<unsigned char>(a[i + 1])) ==
               fold(static_cast<unsigned char>(b[j + 1]));
    }
    return a.substr(i, lengthA) == b.substr(j, lengthB);
}

bool MatchCharacters(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos; // just after the last '*'
    std::size_t starName = 0;                         // where that '*' stopped eating
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t nameLength = CharacterLength(name, n);
            if (pattern[p] == '?') {
                ++p;
                n += nameLength;
                continue;
            }
            std::size_t patternLength = CharacterLength(pattern, p);
            if (SameCharacter(pattern, p, patternLength, name, n, nameLength)) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        if (starPattern == std::string_view::npos) {
            return false;
        }
        starName += CharacterLength(name, starName);
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// ---------------------------------------------------------------------------
// Resolving drive paths without following links

std::string DriveRootHostPath(const Host& host, char letter) {
    std::string path = host.DrivesDirectory();
    path += '/';
    path += letter;
    return path;
}

// Opens a drive root, following the drive link itself.
int OpenDriveRoot(const Host& host, char letter, UniqueFd& root) {
    root.Reset(::open(DriveRootHostPath(host, letter).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return root.valid() ? 0 : errno;
}

// Opens the directory of `components` below drive `letter`, resolved as
// OpenBelow does.
int ResolveDirectory(const Host& host, char letter, std::span<const std::string_view> components,
                     UniqueFd& directory) {
    UniqueFd root;
    if (int error = OpenDriveRoot(host, letter, root)) {
        return error;
    }
    if (components.empty()) {
        directory = std::move(root);
        return 0;
    }
    return detail::OpenBelow(root.get(), components, O_PATH, directory);
}

// The directory that holds the entry a drive path names, and the entry's name
// in it (empty for a drive root).
struct ResolvedEntry {
    char letter = 0;
    UniqueFd parent;
    std::string leaf;
};

int ResolveEntry(const Host& host, std::string_view drivePath, ResolvedEntry& entry) {
    std::vector<std::string_view> components;
    if (!SplitDrivePath(drivePath, entry.letter, components)) {
        return EINVAL;
    }
    std::span<const std::string_view> all(components);
    if (components.empty()) {
        entry.leaf.clear();
        return ResolveDirectory(host, entry.letter, all, entry.parent);
    }
    entry.leaf.assign(components.back());
    return ResolveDirectory(host, entry.letter, all.first(all.size() - 1), entry.parent);
}

// ---------------------------------------------------------------------------
// Listing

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

// Hands every listable name of an open directory, with the type the directory
// gave, to `visit(dirFd, name, type)` until it returns false. Takes the
// descriptor over. Reads the entries straight into a buffer of its own: a
// listing costs its reads and nothing else, as the C library's directory
// streams would first query the descriptor twice.
template <typename Visit> int ForEachName(UniqueFd fd, Visit&& visit) {
    struct LinuxDirent64 {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    alignas(LinuxDirent64) std::array<char, 32 * 1024> buffer;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            return 0; // a read that fails ends the listing, as the end of a directory would
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
            at += entry->length;
            if (!IsListableName(entry->name)) {
                continue;
            }
            if (!visit(fd.get(), static_cast<const char*>(entry->name), entry->type)) {
                return 0;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Queries

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

std::optional<EntryInfo> EntryOf(const struct statx& sx, bool hidden) {
    auto mode = static_cast<mode_t>(sx.stx_mode);
    if (!IsEntryType(mode)) {
        return std::nullopt;
    }
    EntryInfo info;
    info.attributes = AttributesOf(mode, hidden);
    info.length = S_ISDIR(mode) ? 0 : sx.stx_size;
    info.hasCreated = (sx.stx_mask & STATX_BTIME) != 0;
    info.created = info.hasCreated ? sx.stx_btime.tv_sec : 0;
    info.accessed = sx.stx_atime.tv_sec;
    info.modified = sx.stx_mtime.tv_sec;
    info.identity.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    info.identity.inode = sx.stx_ino;
    info.identity.size = static_cast<std::int64_t>(sx.stx_size);
    info.identity.modifiedNs =
        static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec;
    info.identity.changedNs =
        static_cast<std::int64_t>(sx.stx_ctime.tv_sec) * 1'000'000'000 + sx.stx_ctime.tv_nsec;
    return info;
}

std::optional<EntryInfo> StatxEntry(int dirFd, const char* path, bool hidden, int flags = 0) {
    struct statx sx {};
    if (::statx(dirFd, path, AT_SYMLINK_NOFOLLOW | flags, kStatxMask, &sx) != 0) {
        return std::nullopt;
    }
    return EntryOf(sx, hidden);
}

// ---------------------------------------------------------------------------
// Changing entries

// Copies the bytes [begin, end) of `from` to the same offsets of `to`: in the
// kernel where the two file systems allow it, else through memory. A source
// that ends early (it shrank meanwhile) ends the copy.
int CopyRange(int from, int to, off_t begin, off_t end, bool& useCopyRange) {
    off_t at = begin;
    while (at < end) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(end - at, off_t{1} << 30));
        if (useCopyRange) {
            loff_t in = at;
            loff_t out = at;
            const ssize_t copied = ::copy_file_range(from, &in, to, &out, want, 0);
            if (copied > 0) {
                at += copied;
                continue;
            }
            if (copied == 0) {
                return 0;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EBADF) {
                useCopyRange = false; // the file systems cannot do it: copy through memory
                continue;
            }
            return errno;
        }
        static thread_local std::array<char, 256 * 1024> buffer;
        const ssize_t got = ::pread(from, buffer.data(), std::min(want, buffer.size()), at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (::lseek(to, at, SEEK_SET) < 0) {
            return errno;
        }
        if (int error = detail::WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            return error;
        }
        at += got;
    }
    return 0;
}

// Copies the first `length` bytes of `from` into the empty file `to` and
// gives the copy that length. Holes stay holes: only the ranges the file
// system says hold data are written, so a large file with few blocks (a disk
// image, a database's preallocated file) takes no more room as a copy.
int CopyContents(int from, int to, off_t length) {
    bool useCopyRange = true;
    for (off_t at = 0; at < length;) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno != ENXIO) {
            data = at; // the file system cannot tell: the rest is data
        }
        if (data < 0 || data >= length) {
            break; // only a hole is left
        }
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > length) {
            hole = length;
        }
        if (int error = CopyRange(from, to, data, hole, useCopyRange)) {
            return error;
        }
        at = hole;
    }
    return ::ftruncate(to, length) == 0 ? 0 : errno;
}

// ENOSPC when the file system of the directory `dirFd` has less room left
// for an ordinary user than the blocks the source `st` takes: such a copy
// is refused before a byte of it is written, so it never fills a disk.
int CheckRoomFor(int dirFd, const struct stat& st) {
    struct statvfs room {};
    if (::fstatvfs(dirFd, &room) != 0 || room.f_blocks == 0) {
        return 0; // the file system tells nothing: the writes will
    }
    const auto taken = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size),
                                               static_cast<std::uint64_t>(st.st_blocks) * 512);
    const std::uint64_t left = static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
    return taken > left ? ENOSPC : 0;
}

// Gives the copy the source's owner (where allowed), permissions and times,
// and flushes it when `flush` says so.
int FinishCopy(int copy, const struct stat& source, bool flush = true) {
    if (source.st_uid != ::geteuid() || source.st_gid != ::getegid()) {
        (void)::fchown(copy, source.st_uid, source.st_gid); // allowed to root only
    }
    if (::fchmod(copy, source.st_mode & 07777) != 0) {
        return errno;
    }
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(copy, times) != 0) {
        return errno;
    }
    if (flush && ::fsync(copy) != 0) {
        return errno;
    }
    return 0;
}

bool ReadListingBounds(const Host& host, char letter, ListingBounds& bounds) {
    struct stat drive {};
    if (::stat(DriveRootHostPath(host, letter).c_str(), &drive) != 0) {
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

} // namespace

// ---------------------------------------------------------------------------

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

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (MatchCharacters(pattern, name)) {
        return true;
    }
    // As on the original system, a final ".*" also matches a name without an
    // extension: "*.*" is every name, "README.*" matches README.
    if (pattern.size() >= 2 && pattern.ends_with(".*")) {
        return MatchCharacters(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

int FindFirstPlainFile(const Host& host, std::string_view pattern) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(pattern, letter, components)) {
        return ProbeStatusFromErrno(EINVAL);
    }
    std::string directory = DriveRootHostPath(host, letter);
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
            if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && !IsHiddenName(last)) {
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
    : letter_(static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))),
      mounts_(mounts) {
    UniqueFd root;
    error_ = OpenDriveRoot(host, letter_, root);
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
    ResolvedEntry entry;
    if (ResolveEntry(host, directory, entry) != 0) {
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

std::optional<EntryInfo> QueryEntry(const Host& host, std::string_view path) {
    ResolvedEntry entry;
    if (ResolveEntry(host, path, entry) != 0) {
        return std::nullopt;
    }
    if (entry.leaf.empty()) {
        return StatxEntry(entry.parent.get(), "", false, AT_EMPTY_PATH);
    }
    return StatxEntry(entry.parent.get(), entry.leaf.c_str(), IsHiddenName(entry.leaf));
}

EntryQuery::EntryQuery(const Host& host, Batching batching)
    : host_(host), directories_(host), batching_(batching) {}

EntryQuery::~EntryQuery() = default;

std::optional<EntryInfo> EntryQuery::Query(std::string_view path) {
    int parentFd = -1;
    std::string leaf;
    if (int error = directories_.Resolve(path, parentFd, leaf)) {
        if (error == EISDIR || error == EINVAL) {
            return QueryEntry(host_, path); // drive roots and odd paths: the plain way
        }
        return std::nullopt;
    }
    return StatxEntry(parentFd, leaf.c_str(), IsHiddenName(leaf));
}

void EntryQuery::QueryMany(std::span<const std::string_view> paths,
                           std::span<std::optional<EntryInfo>> entries) {
    if (!ringTried_ && batching_ == Batching::Ring) {
        ringTried_ = true;
        ring_ = detail::StatxRing::Make(256);
    }
    if (!ring_) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            entries[i] = Query(paths[i]);
        }
        return;
    }

    // The requests of the ring: a name is copied by the kernel when it is
    // submitted, the directory stays open until the answers are in.
    struct Request {
        std::size_t index;
        int directory;
        std::string leaf;
    };
    std::vector<Request> requests;
    requests.reserve(std::min<std::size_t>(paths.size(), ring_->slots()));
    directories_.HoldLeft();
    auto answer = [&] {
        const bool answered = ring_->Complete();
        for (std::size_t slot = 0; slot < requests.size(); ++slot) {
            const Request& request = requests[slot];
            const bool hidden = IsHiddenName(request.leaf);
            const int error = answered ? ring_->Error(static_cast<unsigned>(slot)) : EIO;
            if (error == 0) {
                entries[request.index] = EntryOf(ring_->Entry(static_cast<unsigned>(slot)), hidden);
            } else if (error == ENOENT || error == ENOTDIR) {
                entries[request.index] = std::nullopt;
            } else {
                // Anything the ring itself may have caused is asked again
                // the plain way, so the answer is the one Query gives.
                entries[request.index] =
                    StatxEntry(request.directory, request.leaf.c_str(), hidden);
            }
        }
        requests.clear();
        directories_.ReleaseLeft();
        if (!answered) {
            ring_.reset();
        }
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!ring_) {
            entries[i] = Query(paths[i]);
            continue;
        }
        int parentFd = -1;
        std::string leaf;
        if (int error = directories_.Resolve(paths[i], parentFd, leaf)) {
            entries[i] =
                error == EISDIR || error == EINVAL ? QueryEntry(host_, paths[i]) : std::nullopt;
            continue;
        }
        if (requests.size() == ring_->slots()) {
            answer();
            directories_.HoldLeft();
        }
        requests.push_back({i, parentFd, std::move(leaf)});
        ring_->Add(parentFd, requests.back().leaf.c_str(), kStatxMask);
    }
    if (ring_) {
        answer();
    }
}

int SetAttributesNormal(const Host& host, std::string_view path) {
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, path, entry)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EINVAL; // a drive root keeps its permissions
    }
    struct stat st {};
    if (::fstatat(entry.parent.get(), entry.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        return 0;
    }
    if (!IsEntryType(st.st_mode)) {
        return ENOENT;
    }
    if ((st.st_mode & S_IWUSR) != 0) {
        return 0;
    }
    mode_t mode = (st.st_mode & 07777) | S_IWUSR;
    if (::fchmodat(entry.parent.get(), entry.leaf.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) {
        return 0;
    }
    if (errno == EOPNOTSUPP) {
        return 0; // turned into a symbolic link meanwhile: left as it is
    }
    // Never retried with a call that follows links: the entry may have been
    // swapped for one since it was looked at.
    return errno;
}

int DeleteFile(const Host& host, std::string_view path) {
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, path, entry)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EISDIR;
    }
    struct stat st {};
    if (::fstatat(entry.parent.get(), entry.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    if (!IsEntryType(st.st_mode)) {
        return ENOENT; // sockets, FIFOs and devices are no entries of a drive
    }
    return ::unlinkat(entry.parent.get(), entry.leaf.c_str(), 0) == 0 ? 0 : errno;
}

ParentDirectories::ParentDirectories(const Host& host) : host_(host) {}

ParentDirectories::~ParentDirectories() {
    holdLeft_ = false;
    ReleaseLeft();
    if (parentFd_ >= 0) {
        ::close(parentFd_);
    }
    if (rootFd_ >= 0) {
        ::close(rootFd_);
    }
}

int ParentDirectories::Resolve(std::string_view path, int& directory, std::string& leaf,
                               Mounts mounts) {
    // The next name in the directory already open: no resolution at all.
    if (parentFd_ >= 0 && parentMounts_ == mounts && path.size() > parent_.size() &&
        path.starts_with(parent_)) {
        const std::string_view name = path.substr(parent_.size());
        if (name != "." && name != ".." &&
            name.find_first_of(std::string_view("\\/\r\n\0", 5)) == std::string_view::npos) {
            directory = parentFd_;
            leaf.assign(name);
            return 0;
        }
    }
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(path, letter, components)) {
        return EINVAL;
    }
    if (components.empty()) {
        return EISDIR;
    }
    const std::string_view parent = path.substr(0, path.size() - components.back().size());
    if (parentFd_ < 0 || parent != parent_ || parentMounts_ != mounts) {
        if (parentFd_ >= 0) {
            Leave(parentFd_);
            parentFd_ = -1;
        }
        parent_.clear();
        if (letter != rootLetter_ || rootFd_ < 0) {
            if (rootFd_ >= 0) {
                ::close(rootFd_);
                rootFd_ = -1;
            }
            UniqueFd root;
            if (int error = OpenDriveRoot(host_, letter, root)) {
                return error;
            }
            rootFd_ = root.Release();
            rootLetter_ = letter;
        }
        std::span<const std::string_view> all(components);
        UniqueFd resolved;
        if (int error =
                detail::OpenBelow(rootFd_, all.first(all.size() - 1), O_PATH, resolved, mounts)) {
            return error;
        }
        parentFd_ = resolved.Release();
        parent_.assign(parent);
        parentMounts_ = mounts;
    }
    directory = parentFd_;
    leaf.assign(components.back());
    return 0;
}

void ParentDirectories::Leave(int fd) {
    if (holdLeft_) {
        left_.push_back(fd);
    } else {
        ::close(fd);
    }
}

void ParentDirectories::ReleaseLeft() {
    for (int fd : left_) {
        ::close(fd);
    }
    left_.clear();
    holdLeft_ = false;
}

EntryDeletion::EntryDeletion(const Host& host) : host_(host), directories_(host) {}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.modifiedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    identity.changedNs =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return identity;
}

// Whether `path` lies on the drive that `check` holds it to (any drive when
// it names none).
bool OnCheckedDrive(const FileCheck& check, std::string_view path) {
    return check.drive == 0 || (path.size() >= 2 && path[1] == ':' &&
                                std::toupper(static_cast<unsigned char>(path[0])) ==
                                    std::toupper(static_cast<unsigned char>(check.drive)));
}

// A file a list of one drive names is reached on that drive's mount only.
Mounts MountsFor(const FileCheck& check) {
    return check.drive != 0 ? Mounts::Refuse : Mounts::Cross;
}

// What `check` says of the entry `st` describes: 0 to go on, or the error
// with which the entry is kept.
int CheckEntry(const FileCheck& check, const struct stat& st) {
    if (check.inUse != nullptr && check.inUse->Holds(static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino))) {
        return EBUSY; // a running program holds it
    }
    if (check.againstListing &&
        (!check.listed.has_value() || !check.listed->SameContents(IdentityOf(st)))) {
        return ESTALE; // not the file the list showed
    }
    return 0;
}

} // namespace

int EntryDeletion::ForceDelete(std::string_view path, long long& length,
                               const FileIdentity* unchangedSince, const FileCheck& check) {
    length = 0;
    if (!OnCheckedDrive(check, path)) {
        return EXDEV;
    }
    int parentFd = -1;
    std::string leaf;
    if (int error = directories_.Resolve(path, parentFd, leaf, MountsFor(check))) {
        if (error == EISDIR) {
            // A drive root is never deleted; its length is told as a query would.
            const auto info = QueryEntry(host_, path);
            length = info ? static_cast<long long>(info->length) : 0;
        }
        return error;
    }
    struct stat st {};
    if (::fstatat(parentFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!IsEntryType(st.st_mode)) {
        return ENOENT; // sockets, FIFOs and devices are no entries of a drive
    }
    length = static_cast<long long>(st.st_size);
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    if (int kept = CheckEntry(check, st)) {
        return kept;
    }
    if (unchangedSince != nullptr && IdentityOf(st) != *unchangedSince) {
        return EBUSY; // written or replaced since it was copied: kept
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        // Never retried with a call that follows links: the entry may have
        // been replaced by one meanwhile, and a failure leaves it as it is.
        (void)::fchmodat(parentFd, leaf.c_str(), (st.st_mode & 07777) | S_IWUSR,
                         AT_SYMLINK_NOFOLLOW);
    }
    return ::unlinkat(parentFd, leaf.c_str(), 0) == 0 ? 0 : errno;
}

int DeleteFiles(const Host& host, std::string_view pattern) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(pattern, letter, components) || components.empty()) {
        return 0;
    }
    std::span<const std::string_view> all(components);
    UniqueFd directory;
    if (ResolveDirectory(host, letter, all.first(all.size() - 1), directory) != 0) {
        return 0;
    }
    UniqueFd reading(::openat(directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reading.valid()) {
        return 0;
    }
    // Gather first, delete after: the listing is not disturbed by its own deletions.
    std::string_view last = components.back();
    std::vector<std::string> names;
    ForEachName(std::move(reading), [&](int dirFd, const char* name, unsigned char type) {
        if (IsPlainFile(dirFd, name, type) && WildcardMatch(last, name)) {
            names.emplace_back(name);
        }
        return true;
    });
    int deleted = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(directory.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
            ::unlinkat(directory.get(), name.c_str(), 0) == 0) {
            ++deleted;
        }
    }
    return deleted;
}

namespace {

// Opens the regular file `from` names for copying, never through a link.
int OpenCopySource(int parentFd, const char* leaf, UniqueFd& input, struct stat& st) {
    if (::fstatat(parentFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(st.st_mode)) {
        return S_ISLNK(st.st_mode) ? ELOOP : EINVAL; // only a regular file's bytes are copied
    }
    input.Reset(::openat(parentFd, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!input.valid()) {
        return errno;
    }
    if (::fstat(input.get(), &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    return 0;
}

// Writes a complete copy of `input` under a temporary name beside `leaf` in
// `parent`, with the source's bytes, permissions and times, flushed when
// `flush` says so, and the source's holes. A copy for which the target's
// file system has no room is refused before anything is written (ENOSPC).
// On failure nothing is left behind.
int WriteTemporaryCopy(int input, const struct stat& st, int parent, const std::string& leaf,
                       bool flush, UniqueFd& output, std::string& tempName) {
    struct stat old {};
    if (::fstatat(parent, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
        return EISDIR;
    }
    if (int error = CheckRoomFor(parent, st)) {
        return error;
    }
    int created = detail::CreateTemporaryAt(parent, leaf, 0600, tempName);
    if (created < 0) {
        return -created;
    }
    output.Reset(created);
    int error = CopyContents(input, output.get(), st.st_size);
    if (error == 0) {
        error = FinishCopy(output.get(), st, flush);
    }
    if (error != 0) {
        output.Reset();
        ::unlinkat(parent, tempName.c_str(), 0);
    }
    return error;
}

} // namespace

int CopyFile(const Host& host, std::string_view source, std::string_view target) {
    ResolvedEntry from;
    if (int error = ResolveEntry(host, source, from)) {
        return error;
    }
    ResolvedEntry to;
    if (int error = ResolveEntry(host, target, to)) {
        return error;
    }
    if (from.leaf.empty() || to.leaf.empty()) {
        return EISDIR;
    }
    struct stat st {};
    UniqueFd input;
    if (int error = OpenCopySource(from.parent.get(), from.leaf.c_str(), input, st)) {
        return error;
    }

    // A temporary beside the target is made, completed and flushed, and only
    // then renamed over the target: a full disk or a crash leaves the target as it was.
    std::string tempName;
    UniqueFd output;
    int error =
        WriteTemporaryCopy(input.get(), st, to.parent.get(), to.leaf, true, output, tempName);
    if (error != 0) {
        return error;
    }
    if (::close(output.Release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 &&
        ::renameat(to.parent.get(), tempName.c_str(), to.parent.get(), to.leaf.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(to.parent.get(), tempName.c_str(), 0);
        return error;
    }
    detail::SyncDirectoryAt(to.parent.get());
    return 0;
}

CopyBatch::CopyBatch(const Host& host) : host_(host), sources_(host), targets_(host) {}

CopyBatch::~CopyBatch() {
    Discard();
}

void CopyBatch::Discard() {
    for (Entry& entry : entries_) {
        if (entry.output >= 0) {
            ::close(entry.output);
            ::unlinkat(directories_[entry.directory].fd, entry.tempName.c_str(), 0);
        }
    }
    for (Directory& directory : directories_) {
        ::close(directory.fd);
    }
    entries_.clear();
    directories_.clear();
    pendingBytes_ = 0;
}

int CopyBatch::Add(std::string_view source, std::string_view target, const FileCheck& check) {
    Entry& entry = entries_.emplace_back();
    entry.error = Write(source, target, check, entry);
    return entry.error;
}

int CopyBatch::Write(std::string_view source, std::string_view target, const FileCheck& check,
                     Entry& entry) {
    if (!OnCheckedDrive(check, source)) {
        return EXDEV;
    }
    int fromFd = -1;
    std::string fromLeaf;
    if (int error = sources_.Resolve(source, fromFd, fromLeaf, MountsFor(check))) {
        return error;
    }
    int toFd = -1;
    std::string toLeaf;
    if (int error = targets_.Resolve(target, toFd, toLeaf)) {
        return error;
    }
    struct stat st {};
    UniqueFd input;
    if (int error = OpenCopySource(fromFd, fromLeaf.c_str(), input, st)) {
        return error;
    }
    // Checked on the file as it was opened: what is copied is what was checked.
    if (int kept = CheckEntry(check, st)) {
        return kept;
    }
    // One open descriptor per target directory, however many copies go there.
    struct stat dir {};
    if (::fstat(toFd, &dir) != 0) {
        return errno;
    }
    std::size_t index = 0;
    while (index < directories_.size() &&
           (directories_[index].device != dir.st_dev || directories_[index].inode != dir.st_ino)) {
        ++index;
    }
    if (index == directories_.size()) {
        const int kept = ::fcntl(toFd, F_DUPFD_CLOEXEC, 0);
        if (kept < 0) {
            return errno;
        }
        Directory& added = directories_.emplace_back();
        added.fd = kept;
        added.device = dir.st_dev;
        added.inode = dir.st_ino;
    }
    UniqueFd output;
    if (int error = WriteTemporaryCopy(input.get(), st, directories_[index].fd, toLeaf, false,
                                       output, entry.tempName)) {
        return error;
    }
    entry.source = IdentityOf(st);
    entry.directory = index;
    entry.leaf = std::move(toLeaf);
    entry.output = output.Release();
    pendingBytes_ += static_cast<std::uint64_t>(st.st_size);
    return 0;
}

std::vector<int> CopyBatch::Commit(std::vector<FileIdentity>* sources) {
    // Every copy is made durable under its temporary name first: until then
    // each target is as it was, and a crash leaves only temporaries. One
    // flush of each target's file system writes them all out together (it
    // reports any write-back error of that file system since the copies were
    // opened); where it cannot be had, each copy is flushed on its own.
    for (Directory& directory : directories_) {
        const UniqueFd opened(::openat(directory.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        directory.flushed = opened.valid() && ::syncfs(opened.get()) == 0;
    }
    for (Entry& entry : entries_) {
        if (entry.output < 0) {
            continue;
        }
        if (!directories_[entry.directory].flushed && ::fsync(entry.output) != 0) {
            entry.error = errno;
        }
        if (::close(entry.output) != 0 && entry.error == 0) {
            entry.error = errno;
        }
        entry.output = -1;
        const int parent = directories_[entry.directory].fd;
        if (entry.error == 0 &&
            ::renameat(parent, entry.tempName.c_str(), parent, entry.leaf.c_str()) != 0) {
            entry.error = errno;
        }
        if (entry.error != 0) {
            ::unlinkat(parent, entry.tempName.c_str(), 0);
        } else {
            directories_[entry.directory].renamed = true;
        }
    }
    // Then the renames, once per directory.
    for (Directory& directory : directories_) {
        if (directory.renamed) {
            directory.error = detail::SyncDirectoryAt(directory.fd);
        }
    }
    std::vector<int> results;
    results.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        results.push_back(entry.error != 0 ? entry.error : directories_[entry.directory].error);
        if (sources != nullptr) {
            sources->push_back(entry.source);
        }
    }
    Discard();
    return results;
}

int MakeDirectory(const Host& host, std::string_view path) {
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, path, entry)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EEXIST;
    }
    return ::mkdirat(entry.parent.get(), entry.leaf.c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveDirectory(const Host& host, std::string_view path) {
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, path, entry)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EBUSY;
    }
    return ::unlinkat(entry.parent.get(), entry.leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

} // namespace kelvanor::platform
