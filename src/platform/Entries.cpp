// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemDetail.h"

#include "platform/MountInfo.h"
#include "platform/StatxRing.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>
#include <vector>

// Queries of entries (one at a time, or many together through the statx
// ring), their attribute values, and what is checked of a listed file.

namespace kelvanor::platform {

using detail::IsHiddenName;

namespace {

// Turns drive paths into entry information through statx, checks a file's stat data against a
// caller's conditions, and makes read-only entries writable. A path is first resolved to an open
// parent directory and a leaf name, and the leaf is then examined relative to that descriptor
// without following a link. Single and batched queries both end in EntryOf, so they report alike.
// A batch queues its requests in a ring and must keep every parent directory open until the
// answers have been read.
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

std::optional<EntryInfo> EntryOf(const struct statx& sx, bool hidden) {
    auto mode = static_cast<mode_t>(sx.stx_mode);
    if (!detail::IsEntryType(mode)) {
        return std::nullopt;
    }
    EntryInfo info;
    info.attributes = detail::AttributesOf(mode, hidden);
    info.length = S_ISDIR(mode) ? 0 : sx.stx_size;
    info.bytesOnDisk = sx.stx_blocks * 512;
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

} // namespace

namespace detail {

static_assert(kStatxMask == kEntryQueryMask);

std::optional<EntryInfo> EntryOfStatx(const struct statx& sx, bool hidden) {
    return EntryOf(sx, hidden);
}

// Fills the same fields in the same units as EntryOf does from statx, so identities from either
// can be compared; a change to one must be made in both.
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

} // namespace detail

bool FileIdentity::SameContents(const FileIdentity& other) const {
    if (device != other.device || size != other.size || modifiedNs != other.modifiedNs ||
        changedNs != other.changedNs) {
        return false;
    }
    // The mount table is read only for a number that differs, which on most
    // file systems means another file.
    return inode == other.inode ||
           !KeepsInodeNumbers(detail::ReadSmallFile("/proc/self/mountinfo"), device);
}

namespace detail {

// With drive D, a path needs D and a colon up front; one without a letter is turned down. Drive 0
// accepts any path.
bool OnCheckedDrive(const FileCheck& check, std::string_view path) {
    return check.drive == 0 || (path.size() >= 2 && path[1] == ':' &&
                                DriveLetterOf(path[0]) == DriveLetterOf(check.drive));
}

Mounts MountsFor(const FileCheck& check) {
    return check.drive != 0 ? Mounts::Refuse : Mounts::Cross;
}

// The in-use test comes first, so a file that fails both tests gives EBUSY. When a listing is
// required but none was recorded for the file, the result is ESTALE.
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

WriteLease TakeWriteLease(int fd) {
    // A program that opens the file while the lease is held breaks it, and
    // the kernel tells the holder with a signal, SIGIO unless another is set,
    // whose default action would end this process.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return WriteLease::Unavailable;
    }
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        return WriteLease::Granted;
    }
    // EAGAIN: another open file refers to it. EACCES: not this user's own
    // file; EINVAL, ENOLCK: no leases here.
    return errno == EAGAIN ? WriteLease::Refused : WriteLease::Unavailable;
}

} // namespace detail

std::optional<EntryInfo> QueryEntry(const Host& host, std::string_view path) {
    detail::ResolvedEntry entry;
    if (detail::ResolveEntry(host, path, entry) != 0) {
        return std::nullopt;
    }
    if (entry.leaf.empty()) {
        // For a drive root the descriptor is the root itself, and AT_EMPTY_PATH makes statx
        // describe it instead of a name inside it.
        return StatxEntry(entry.parent.get(), "", false, AT_EMPTY_PATH);
    }
    return StatxEntry(entry.parent.get(), entry.leaf.c_str(), IsHiddenName(entry.leaf));
}

EntryQuery::EntryQuery(const Host& host, Batching batching)
    : host_(host), directories_(host), batching_(batching) {}

EntryQuery::~EntryQuery() = default;

// The parent descriptor is borrowed from directories_, which keeps it open for the next path in
// the same directory; it must not be closed here.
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

// The result for paths[i] goes to entries[i], so entries must be at least as long as paths.
void EntryQuery::QueryMany(std::span<const std::string_view> paths,
                           std::span<std::optional<EntryInfo>> entries) {
    if (!ringTried_ && batching_ == Batching::Ring) {
        // Set before the attempt, so a ring that cannot be made is not tried again by later calls.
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
    // Room for a full batch up front keeps push_back from moving the strings, whose character
    // pointers have been handed to the ring.
    requests.reserve(std::min<std::size_t>(paths.size(), ring_->slots()));
    // Resolving a path in another directory would otherwise close the previous one, which queued
    // requests still name by descriptor number.
    directories_.HoldLeft();
    auto answer = [&] {
        const bool answered = ring_->Complete();
        for (std::size_t slot = 0; slot < requests.size(); ++slot) {
            const Request& request = requests[slot];
            const bool hidden = IsHiddenName(request.leaf);
            // A failed completion counts as EIO for every slot, which sends each request to the
            // plain query below.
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
        // This comes after the loop because the plain queries still use the held descriptors. It
        // also ends the holding, so the next batch has to ask for it again.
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
        // With 256 slots, 600 queued requests are answered after 256, after 512 and finally for
        // the last 88. The parent just resolved is the current one, not a left one, so it stays
        // open across the answer.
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
    detail::ResolvedEntry entry;
    if (int error = detail::ResolveEntry(host, path, entry)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EINVAL; // a drive root keeps its permissions
    }
    struct stat st {};
    if (::fstatat(entry.parent.get(), entry.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    // A link is never reported as read-only, so there is nothing to clear.
    if (S_ISLNK(st.st_mode)) {
        return 0;
    }
    if (!detail::IsEntryType(st.st_mode)) {
        return ENOENT;
    }
    if ((st.st_mode & S_IWUSR) != 0) {
        return 0;
    }
    // The mask drops the file type and keeps the special bits; 0444 becomes 0644, as only the
    // owner gains write permission.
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

} // namespace kelvanor::platform
