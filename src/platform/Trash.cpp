// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Trash.h"

#include "platform/FileSystemDetail.h"
#include "platform/OpenInPlace.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kelvanor::platform {

using detail::ResolvedEntry;
using detail::ResolveEntry;
using detail::UniqueFd;

namespace {

// The names in an open directory, "." and ".." left out, gathered first so
// that removals never disturb the listing.
int ReadNames(int dirFd, std::vector<std::string>& names) {
    UniqueFd reading(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reading.valid()) {
        return errno;
    }
    return detail::ForEachHostName(std::move(reading),
                                   [&names](int, const char* name, unsigned char) {
                                       names.emplace_back(name);
                                       return true;
                                   });
}

// Opens the folder `name` of `parentFd` when it is a folder of the device
// `device` and no mount point; ENOTEMPTY for anything else that stands there.
int OpenFolder(int parentFd, const std::string& name, dev_t device, UniqueFd& folder) {
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTEMPTY;
    }
    folder.Reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        return errno;
    }
    struct stat opened {};
    if (::fstat(folder.get(), &opened) != 0) {
        return errno;
    }
    if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
        return ENOTEMPTY; // replaced since it was looked at
    }
    if (opened.st_dev != device || detail::IsMountPoint(folder.get(), parentFd)) {
        return EXDEV;
    }
    return 0;
}

// Goes through the folder `name` of `parentFd` and every folder below it:
// 0 when they hold folders only. With `remove` each is removed once the
// folders in it are, the deepest first. Only the folders on the way down are
// open at a time.
int ThroughFolders(int parentFd, const std::string& name, dev_t device, bool remove) {
    UniqueFd folder;
    if (int error = OpenFolder(parentFd, name, device, folder)) {
        return error;
    }
    std::vector<std::string> names;
    if (int error = ReadNames(folder.get(), names)) {
        return error;
    }
    for (const std::string& child : names) {
        if (int error = ThroughFolders(folder.get(), child, device, remove)) {
            return error;
        }
    }
    folder.Reset();
    if (remove && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
        return errno; // an entry came meanwhile: it stays, and the folders above it
    }
    return 0;
}

// A trash's size cache holds a line per trashed folder.
constexpr std::size_t kLargestLinesFile = 16 * 1024 * 1024;

} // namespace

int RemoveEmptyFolders(const Host& host, std::string_view directory) {
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, directory, entry, Mounts::Refuse)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EBUSY; // a drive root stays
    }
    struct stat top {};
    if (::fstatat(entry.parent.get(), entry.leaf.c_str(), &top, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!S_ISDIR(top.st_mode)) {
        return ENOTDIR;
    }
    // First the whole tree is looked through: one entry that is no folder
    // keeps every folder of it. Only then are the folders removed.
    if (int error = ThroughFolders(entry.parent.get(), entry.leaf, top.st_dev, false)) {
        return error;
    }
    return ThroughFolders(entry.parent.get(), entry.leaf, top.st_dev, true);
}

int DropLines(const Host& host, std::string_view path,
              const std::function<bool(std::string_view line)>& keep, const FileCheck& check,
              bool removeWhenEmpty, std::size_t& left) {
    left = 0;
    ResolvedEntry entry;
    if (int error = ResolveEntry(host, path, entry, Mounts::Refuse)) {
        return error;
    }
    if (entry.leaf.empty()) {
        return EISDIR;
    }
    UniqueFd file;
    struct stat st {};
    if (int error =
            detail::OpenRegularFileAt(entry.parent.get(), entry.leaf.c_str(), O_RDONLY, file, st)) {
        return error;
    }
    if (int kept = detail::CheckEntry(check, st)) {
        return kept;
    }
    std::string bytes;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
        if (bytes.size() > kLargestLinesFile) {
            return EFBIG; // no cache of a trash is this large: it stays as it is
        }
    }
    file.Reset();

    std::string kept;
    bool dropped = false;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string_view line = std::string_view(bytes).substr(at, end - at);
        const std::string_view text = line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
        if (keep(text)) {
            kept += line;
            ++left;
        } else {
            dropped = true;
        }
        at = end;
    }
    if (left == 0 && removeWhenEmpty) {
        return ::unlinkat(entry.parent.get(), entry.leaf.c_str(), 0) == 0 ? 0 : errno;
    }
    if (!dropped) {
        return 0;
    }
    return detail::ReplaceAtomicallyAt(entry.parent.get(), entry.leaf, kept, 0600);
}

} // namespace kelvanor::platform
