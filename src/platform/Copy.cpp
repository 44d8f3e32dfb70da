// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemDetail.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Copies of regular files over a target, one at a time or many flushed
// together: a temporary beside the target, renamed over it when complete.

namespace kelvanor::platform {

using detail::CheckEntry;
using detail::IdentityOf;
using detail::MountsFor;
using detail::OnCheckedDrive;
using detail::ResolvedEntry;
using detail::ResolveEntry;
using detail::UniqueFd;

namespace {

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
    // A file another program holds, as the file itself tells, is not copied
    // either. The lease is given up at once: a program that opens the file
    // during the copy is not kept waiting (the delete tests it again).
    if (check.inUse != nullptr) {
        const detail::WriteLease lease = detail::TakeWriteLease(input.get());
        if (lease == detail::WriteLease::Granted) {
            (void)::fcntl(input.get(), F_SETLEASE, F_UNLCK);
        } else if (lease == detail::WriteLease::Refused) {
            return EBUSY;
        }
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

} // namespace kelvanor::platform
