// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemDetail.h"

#include <cerrno>
#include <fcntl.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Deleting entries of a drive, one at a time or as Clean all deletes them,
// and making and removing single directories.

namespace kelvanor::platform {

using detail::CheckEntry;
using detail::ForEachName;
using detail::IdentityOf;
using detail::IsEntryType;
using detail::IsPlainFile;
using detail::MountsFor;
using detail::OnCheckedDrive;
using detail::ResolvedEntry;
using detail::ResolveEntry;
using detail::UniqueFd;

namespace {

// Holds the regular file `leaf` of `parentFd`, which `st` described a moment
// ago, under a write lease (TakeWriteLease) until `lease` is closed: while it
// is held, nobody else holds the file or can take hold of it, so a delete
// made under it removes a file nobody holds. Returns EBUSY when another
// opener holds the file, ESTALE when the entry is no longer the file `st`
// described, ENOENT when it is gone; 0 with `lease` open when the lease is
// held, and 0 with nothing held when the file cannot tell (not the caller's
// own, a file system without leases, a file the caller cannot open): the
// files in use read from the process folder decide then.
int LeaseForDelete(int parentFd, const char* leaf, const struct stat& st, UniqueFd& lease) {
    // Without blocking: a FIFO put in its place is not waited on, and a lease
    // another program holds answers at once.
    constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd file(::openat(parentFd, leaf, O_RDONLY | kOpen));
    if (!file.valid() && errno == EACCES && (st.st_mode & S_IWUSR) != 0) {
        file.Reset(::openat(parentFd, leaf, O_WRONLY | kOpen)); // a write-only file
    }
    if (!file.valid()) {
        switch (errno) {
        case EWOULDBLOCK: // another program's lease on it
        case ETXTBSY:     // a running program's executable
            return EBUSY;
        case ELOOP: // turned into a link meanwhile
            return ESTALE;
        case ENOENT:
            return ENOENT;
        default:
            return 0;
        }
    }
    struct stat now {};
    if (::fstat(file.get(), &now) != 0) {
        return errno;
    }
    if (!S_ISREG(now.st_mode) || !IdentityOf(now).SameContents(IdentityOf(st))) {
        return ESTALE; // another file, or other contents, since it was looked at
    }
    switch (detail::TakeWriteLease(file.get())) {
    case detail::WriteLease::Granted:
        lease = std::move(file);
        return 0;
    case detail::WriteLease::Refused:
        return EBUSY;
    case detail::WriteLease::Unavailable:
        return 0;
    }
    return 0;
}

} // namespace

int DeleteFile(const Host& host, std::string_view path, Mounts mounts) {
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, path, entry, mounts)) {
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

EntryDeletion::EntryDeletion(const Host& host) : host_(host), directories_(host) {}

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
        return EINVAL; // a socket, FIFO or device: no entry of a drive, and left as it is
    }
    length = static_cast<long long>(st.st_size);
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    if (int kept = CheckEntry(check, st)) {
        return kept;
    }
    if (unchangedSince != nullptr && !IdentityOf(st).SameContents(*unchangedSince)) {
        return ESTALE; // written or replaced since it was copied: kept
    }
    // A file of a command that keeps files in use is tested itself, under a
    // lease held until it is deleted: a program that opened it after the
    // files in use were read, or that the process folder does not show (one
    // of another user, or a mapping), keeps it too. A link is removed as a
    // link: nothing holds a link itself open.
    UniqueFd lease;
    if (check.inUse != nullptr && S_ISREG(st.st_mode)) {
        if (int kept = LeaseForDelete(parentFd, leaf.c_str(), st, lease)) {
            return kept;
        }
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        // Its change time moves here: every comparison with it is made
        // above. Under the lease, the very file tested is changed; else the
        // call never follows links (the entry may have been replaced by one
        // meanwhile), and a failure leaves it as it is.
        const mode_t mode = (st.st_mode & 07777) | S_IWUSR;
        if (lease.valid()) {
            (void)::fchmod(lease.get(), mode);
        } else {
            (void)::fchmodat(parentFd, leaf.c_str(), mode, AT_SYMLINK_NOFOLLOW);
        }
    }
    // The lease, when held, is given up as `lease` closes, after the delete.
    return ::unlinkat(parentFd, leaf.c_str(), 0) == 0 ? 0 : errno;
}

int DeleteFiles(const Host& host, std::string_view pattern, Mounts mounts) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(pattern, letter, components) || components.empty()) {
        return 0;
    }
    std::span<const std::string_view> all(components);
    UniqueFd directory;
    if (detail::ResolveDirectory(host, letter, all.first(all.size() - 1), directory, O_PATH,
                                 mounts) != 0) {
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

int RemoveDirectory(const Host& host, std::string_view path, Mounts mounts) {
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, path, entry, mounts)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EBUSY;
    }
    return ::unlinkat(entry.parent.get(), entry.leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

} // namespace kelvanor::platform
