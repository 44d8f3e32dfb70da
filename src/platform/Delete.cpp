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
    if (unchangedSince != nullptr && IdentityOf(st) != *unchangedSince) {
        return ESTALE; // written or replaced since it was copied: kept
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        // Never retried with a call that follows links: the entry may have
        // been replaced by one meanwhile, and a failure leaves it as it is.
        (void)::fchmodat(parentFd, leaf.c_str(), (st.st_mode & 07777) | S_IWUSR,
                         AT_SYMLINK_NOFOLLOW);
    }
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
