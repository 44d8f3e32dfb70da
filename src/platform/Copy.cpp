// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemDetail.h"

#include "platform/OpenInPlace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Copies of regular files and symbolic links over a target, one at a time or
// many flushed together: a temporary beside the target, renamed over it when
// complete. A link is copied as a link (its own target text), never followed.
// Also the comparison of two entries and the move of one within a drive.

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

// The target text of the symbolic link `leaf` of `dirFd`.
int ReadLinkText(int dirFd, const char* leaf, std::string& text) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(dirFd, leaf, buffer.data(), buffer.size());
        if (got < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(got) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(got));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Makes a symbolic link with the text of the link `st` describes, under a
// temporary name of the program's form beside `leaf` in `parent`, with the
// link's own times (and owner, where allowed). On failure nothing is left.
int WriteTemporaryLink(const std::string& text, const struct stat& st, int parent,
                       const std::string& leaf, std::string& tempName) {
    struct stat old {};
    if (::fstatat(parent, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
        return EISDIR;
    }
    // The name is taken as a file first, so that it is the program's own and
    // unused; the link then takes its place.
    const int created = detail::CreateTemporaryAt(parent, leaf, 0600, tempName);
    if (created < 0) {
        return -created;
    }
    ::close(created);
    ::unlinkat(parent, tempName.c_str(), 0);
    if (::symlinkat(text.c_str(), parent, tempName.c_str()) != 0) {
        return errno;
    }
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        (void)::fchownat(parent, tempName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(parent, tempName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        ::unlinkat(parent, tempName.c_str(), 0);
        return error;
    }
    return 0;
}

// Looks at the entry a copy starts from: a regular file is opened (`input`),
// a symbolic link's text is read (`linkText`, `isLink`); any other kind of
// entry is refused (EISDIR for a directory, EINVAL for the rest).
int OpenCopyEntry(int parentFd, const char* leaf, UniqueFd& input, struct stat& st, bool& isLink,
                  std::string& linkText) {
    isLink = false;
    if (::fstatat(parentFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        isLink = true;
        if (int error = ReadLinkText(parentFd, leaf, linkText)) {
            return error == EINVAL ? ESTALE : error; // no longer the link looked at
        }
        return 0;
    }
    return OpenCopySource(parentFd, leaf, input, st);
}

} // namespace

namespace {

// Gives the complete copy `tempName` of `dirFd` the name `leaf`, replacing
// only what `replacing` allows there.
int RenameIntoPlace(int dirFd, const std::string& tempName, const std::string& leaf,
                    const TargetCheck& replacing) {
    if (replacing.nothing) {
        if (::renameat2(dirFd, tempName.c_str(), dirFd, leaf.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        // A file system that cannot refuse in the rename itself: looked at
        // just before it.
        struct stat st {};
        if (::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return EEXIST;
        }
        if (errno != ENOENT) {
            return errno;
        }
    } else if (replacing.only) {
        struct stat st {};
        if (::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? ESTALE : errno;
        }
        if (!IdentityOf(st).SameContents(*replacing.only)) {
            return ESTALE; // written to or replaced since it was looked at
        }
    }
    return ::renameat(dirFd, tempName.c_str(), dirFd, leaf.c_str()) == 0 ? 0 : errno;
}

} // namespace

int CopyFile(const Host& host, std::string_view source, std::string_view target,
             const TargetCheck& replacing) {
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
    bool isLink = false;
    std::string linkText;
    if (int error =
            OpenCopyEntry(from.parent.get(), from.leaf.c_str(), input, st, isLink, linkText)) {
        return error;
    }

    // A temporary beside the target is made, completed and flushed, and only
    // then renamed over the target: a full disk or a crash leaves the target as it was.
    std::string tempName;
    int error = 0;
    if (isLink) {
        error = WriteTemporaryLink(linkText, st, to.parent.get(), to.leaf, tempName);
        if (error == 0) {
            // A link has no contents of its own to flush: its directory holds it.
            error = detail::SyncDirectoryAt(to.parent.get());
        }
    } else {
        UniqueFd output;
        error =
            WriteTemporaryCopy(input.get(), st, to.parent.get(), to.leaf, true, output, tempName);
        if (error != 0) {
            return error;
        }
        if (::close(output.Release()) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        error = RenameIntoPlace(to.parent.get(), tempName, to.leaf, replacing);
    }
    if (error != 0) {
        if (!tempName.empty()) {
            ::unlinkat(to.parent.get(), tempName.c_str(), 0);
        }
        return error;
    }
    detail::SyncDirectoryAt(to.parent.get());
    return 0;
}

namespace {

// Whether the two open regular files hold the same bytes.
bool SameBytes(int a, int b) {
    static thread_local std::array<char, 64 * 1024> left;
    static thread_local std::array<char, 64 * 1024> right;
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(a, left.data(), left.size(), at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        std::size_t have = 0;
        while (have < static_cast<std::size_t>(got)) {
            const ssize_t more =
                ::pread(b, right.data() + have, static_cast<std::size_t>(got) - have,
                        at + static_cast<off_t>(have));
            if (more < 0 && errno == EINTR) {
                continue;
            }
            if (more <= 0) {
                return false;
            }
            have += static_cast<std::size_t>(more);
        }
        if (got == 0) {
            // The end of the first: the second ends there too.
            char extra = 0;
            return ::pread(b, &extra, 1, at) == 0;
        }
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0) {
            return false;
        }
        at += got;
    }
}

} // namespace

bool SameContents(const Host& host, std::string_view first, std::string_view second) {
    ResolvedEntry a;
    ResolvedEntry b;
    if (ResolveEntry(host, first, a) != 0 || ResolveEntry(host, second, b) != 0 || a.leaf.empty() ||
        b.leaf.empty()) {
        return false;
    }
    struct stat sa {};
    struct stat sb {};
    if (::fstatat(a.parent.get(), a.leaf.c_str(), &sa, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(b.parent.get(), b.leaf.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISLNK(sa.st_mode) && S_ISLNK(sb.st_mode)) {
        std::string ta;
        std::string tb;
        return ReadLinkText(a.parent.get(), a.leaf.c_str(), ta) == 0 &&
               ReadLinkText(b.parent.get(), b.leaf.c_str(), tb) == 0 && ta == tb;
    }
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) {
        return false;
    }
    UniqueFd fa;
    UniqueFd fb;
    if (detail::OpenRegularFileAt(a.parent.get(), a.leaf.c_str(), O_RDONLY, fa, sa) != 0 ||
        detail::OpenRegularFileAt(b.parent.get(), b.leaf.c_str(), O_RDONLY, fb, sb) != 0) {
        return false;
    }
    return SameBytes(fa.get(), fb.get());
}

int MoveEntry(const Host& host, std::string_view from, std::string_view to) {
    ResolvedEntry source;
    if (int error = ResolveEntry(host, from, source)) {
        return error;
    }
    ResolvedEntry target;
    if (int error = ResolveEntry(host, to, target)) {
        return error;
    }
    if (source.leaf.empty() || target.leaf.empty()) {
        return EISDIR;
    }
    struct stat st {};
    if (::fstatat(source.parent.get(), source.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    struct stat old {};
    if (::fstatat(target.parent.get(), target.leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(old.st_mode)) {
        return EISDIR;
    }
    if (::renameat(source.parent.get(), source.leaf.c_str(), target.parent.get(),
                   target.leaf.c_str()) != 0) {
        return errno;
    }
    (void)detail::SyncDirectoryAt(target.parent.get());
    return detail::SyncDirectoryAt(source.parent.get());
}

CopyBatch::CopyBatch(const Host& host) : host_(host), sources_(host), targets_(host) {}

CopyBatch::~CopyBatch() {
    Discard();
}

void CopyBatch::Discard() {
    for (Entry& entry : entries_) {
        if (entry.output >= 0 || entry.link) {
            if (entry.output >= 0) {
                ::close(entry.output);
            }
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
    bool isLink = false;
    std::string linkText;
    if (int error = OpenCopyEntry(fromFd, fromLeaf.c_str(), input, st, isLink, linkText)) {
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
    if (isLink) {
        if (int error =
                WriteTemporaryLink(linkText, st, directories_[index].fd, toLeaf, entry.tempName)) {
            return error;
        }
        entry.link = true;
    } else {
        UniqueFd output;
        if (int error = WriteTemporaryCopy(input.get(), st, directories_[index].fd, toLeaf, false,
                                           output, entry.tempName)) {
            return error;
        }
        entry.output = output.Release();
        pendingBytes_ += static_cast<std::uint64_t>(st.st_size);
    }
    entry.source = IdentityOf(st);
    entry.directory = index;
    entry.leaf = std::move(toLeaf);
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
        if (entry.output < 0 && !entry.link) {
            continue;
        }
        if (entry.link) {
            // A link has no contents to flush: its directory holds it.
            if (!directories_[entry.directory].flushed) {
                entry.error = detail::SyncDirectoryAt(directories_[entry.directory].fd);
            }
            entry.link = false;
        } else {
            if (!directories_[entry.directory].flushed && ::fsync(entry.output) != 0) {
                entry.error = errno;
            }
            if (::close(entry.output) != 0 && entry.error == 0) {
                entry.error = errno;
            }
            entry.output = -1;
        }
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
