// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TreeRemoval.h"

#include "platform/FileSystemDetail.h"
#include "platform/OpenInPlace.h"
#include "platform/Posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvanor::platform {

namespace {

using detail::ForEachHostName;
using detail::IsMountPoint;
using detail::UniqueFd;

// The first error of a removal; later ones do not replace it.
class FirstError {
public:
    void Note(int error) {
        if (error_ == 0) {
            error_ = error;
        }
    }
    int value() const { return error_; }

private:
    int error_ = 0;
};

// What a removal keeps to: the file system of its tree, and never the
// system root (the program's own world, wherever a drive link leads).
struct RemovalBounds {
    dev_t device = 0;
    bool haveSystemRoot = false;
    dev_t systemRootDevice = 0;
    ino_t systemRootInode = 0;

    // A directory the removal leaves standing, with what is in it.
    bool Outside(const struct stat& st) const {
        return st.st_dev != device ||
               (haveSystemRoot && st.st_dev == systemRootDevice && st.st_ino == systemRootInode);
    }
};

// Opens the directory `name` of `parentFd` for listing and removing, when it
// is still the entry `seen` that was looked at, lies within `bounds` and is no
// mount point. A directory that its owner cannot list or change is opened up
// first, through its own descriptor, so a link put in its place meanwhile
// never has its target's permissions changed.
int OpenDirectoryForRemoval(int parentFd, const char* name, const struct stat& seen,
                            const RemovalBounds& bounds, UniqueFd& directory) {
    UniqueFd handle(::openat(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.valid()) {
        return errno;
    }
    struct stat st {};
    if (::fstat(handle.get(), &st) != 0) {
        return errno;
    }
    if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
        return ESTALE; // replaced since it was looked at
    }
    if (bounds.Outside(st) || IsMountPoint(handle.get(), parentFd)) {
        return EXDEV;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU) {
        const std::string byDescriptor = "/proc/self/fd/" + std::to_string(handle.get());
        ::chmod(byDescriptor.c_str(), (st.st_mode & 07777) | S_IRWXU);
    }
    directory.Reset(::openat(handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.valid() ? 0 : errno;
}

// The names in an open directory, "." and ".." left out.
int ReadNames(int dirFd, std::vector<std::string>& names) {
    UniqueFd reading(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reading.valid()) {
        return errno;
    }
    return ForEachHostName(std::move(reading), [&names](int, const char* name, unsigned char) {
        names.emplace_back(name);
        return true;
    });
}

// Removes everything inside an open directory that lies within `bounds`. The
// names are read first and removed after, so the listing is never disturbed
// by its own removals.
int RemoveContents(int dirFd, const RemovalBounds& bounds) {
    FirstError first;
    std::vector<std::string> names;
    first.Note(ReadNames(dirFd, names));
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                first.Note(errno);
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            // Files, links (never their targets) and the odd socket or FIFO.
            if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
                first.Note(errno);
            }
            continue;
        }
        UniqueFd child;
        if (int error = OpenDirectoryForRemoval(dirFd, name.c_str(), st, bounds, child)) {
            first.Note(error);
            continue;
        }
        if (int error = RemoveContents(child.get(), bounds)) {
            first.Note(error);
            continue;
        }
        child.Reset();
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            first.Note(errno);
        }
    }
    return first.value();
}

// Opens the directory that holds the entry a drive path names, reached from
// the drive root without following a link and (with Mounts::Refuse) without
// entering a mount point, and gives the entry's name. A drive root (no entry)
// is EBUSY.
int OpenParentInPlace(const Host& host, std::string_view path, UniqueFd& parent, std::string& name,
                      Mounts mounts = Mounts::Refuse) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(path, letter, components)) {
        return EINVAL;
    }
    if (components.empty()) {
        return EBUSY;
    }
    name.assign(components.back());
    components.pop_back();
    return detail::ResolveDirectory(host, letter, components, parent, O_PATH, mounts);
}

} // namespace

int CheckDirectoryInPlace(const Host& host, std::string_view directory) {
    char letter = 0;
    std::vector<std::string_view> components;
    if (!SplitDrivePath(directory, letter, components)) {
        return EINVAL;
    }
    UniqueFd opened;
    return detail::ResolveDirectory(host, letter, components, opened, O_PATH, Mounts::Refuse);
}

int RemoveTreeInPlace(const Host& host, std::string_view directory) {
    UniqueFd parent;
    std::string name;
    if (int error = OpenParentInPlace(host, directory, parent, name)) {
        return error; // EBUSY: a whole drive is never removed
    }
    struct stat above {};
    if (::fstat(parent.get(), &above) != 0) {
        return errno;
    }
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR; // a link named like the directory is not followed
    }
    // The tree lies on the file system of the directory above it; a
    // directory mounted there belongs to another tree.
    RemovalBounds bounds;
    bounds.device = above.st_dev;
    struct stat systemRoot {};
    if (::stat(host.root().c_str(), &systemRoot) == 0) {
        bounds.haveSystemRoot = true;
        bounds.systemRootDevice = systemRoot.st_dev;
        bounds.systemRootInode = systemRoot.st_ino;
    }
    UniqueFd top;
    if (int error = OpenDirectoryForRemoval(parent.get(), name.c_str(), st, bounds, top)) {
        return error;
    }
    int error = RemoveContents(top.get(), bounds);
    top.Reset();
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) {
        return error != 0 ? error : errno;
    }
    return error;
}

int DeleteMarkedHostFile(const std::string& hostPath, std::string_view markLine) {
    if (hostPath.empty() || hostPath.front() != '/') {
        return EINVAL;
    }
    std::string directory;
    std::string leaf;
    detail::SplitHostPath(hostPath, directory, leaf);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        return EINVAL;
    }
    UniqueFd parent(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) {
        return errno;
    }
    // Looked at before it is opened: a FIFO or a device node standing there
    // is never opened, a link never followed; neither is the installer's file.
    UniqueFd file;
    struct stat st {};
    if (int error = detail::OpenRegularFileAt(parent.get(), leaf.c_str(), O_RDONLY | O_NONBLOCK,
                                              file, st)) {
        return error == ELOOP || error == EINVAL ? EPERM : error;
    }
    // The installer's files are small; anything else is not one of them.
    constexpr off_t kLargestMarkedFile = 1 << 20;
    if (st.st_size > kLargestMarkedFile) {
        return EPERM;
    }
    std::string bytes;
    char chunk[16 * 1024];
    for (;;) {
        ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0 || bytes.size() > static_cast<std::size_t>(kLargestMarkedFile)) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    bool marked = false;
    std::string_view rest(bytes);
    while (!rest.empty() && !marked) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        marked = line == markLine;
    }
    if (!marked) {
        return EPERM;
    }
    struct stat now {};
    if (::fstatat(parent.get(), leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        return ESTALE; // replaced since it was read
    }
    return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errno;
}

std::optional<std::string> ReadRecordLine(const Host& host, std::string_view path) {
    UniqueFd parent;
    std::string name;
    if (OpenParentInPlace(host, path, parent, name, Mounts::Cross) != 0) {
        return std::nullopt;
    }
    UniqueFd file;
    struct stat st {};
    if (detail::OpenRegularFileAt(parent.get(), name.c_str(), O_RDONLY | O_NONBLOCK, file, st) !=
        0) {
        return std::nullopt;
    }
    constexpr std::size_t kLargestRecord = 64 * 1024;
    std::string bytes(kLargestRecord, '\0');
    std::size_t size = 0;
    while (size < bytes.size()) {
        ssize_t got = ::read(file.get(), bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    bytes.resize(std::min(bytes.find_first_of("\r\n"), bytes.size()));
    return bytes;
}

} // namespace kelvanor::platform
